// A window that takes file drops, for the file-drag test: it stands where a
// host's track or the desktop would be. A drag entering it creates ENTER_FILE;
// the first drop writes the paths it carried to DROP_FILE, one a line, and ends
// the program.
//
//   mirrowell_drop_target DROP_FILE ENTER_FILE X Y WIDTH HEIGHT

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    class DropArea : public juce::Component,
                     public juce::FileDragAndDropTarget
    {
    public:
        DropArea (juce::File drop, juce::File enter) : dropFile (std::move (drop)), enterFile (std::move (enter)) {}

        bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }

        void fileDragEnter (const juce::StringArray&, int, int) override
        {
            // By now this window has told the source it takes the drop, so a
            // release from here on drops.
            enterFile.create();
            hovering = true;
            repaint();
        }

        void fileDragExit (const juce::StringArray&) override
        {
            hovering = false;
            repaint();
        }

        void filesDropped (const juce::StringArray& files, int, int) override
        {
            // Written in one piece, so that the script never reads half of it.
            const auto written = dropFile.replaceWithText (files.joinIntoString ("\n") + "\n", false, false, "\n");

            if (! written)
                std::cerr << "mirrowell_drop_target: could not write " << dropFile.getFullPathName() << std::endl;

            juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (written ? 0 : 1);
            juce::JUCEApplicationBase::quit();
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (hovering ? juce::Colours::darkgreen : juce::Colours::darkslategrey);
        }

    private:
        juce::File dropFile;
        juce::File enterFile;
        bool hovering = false;
    };

    class DropTargetApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Mirrowell drop target"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            const auto args = getCommandLineParameterArray();

            if (args.size() != 6)
            {
                std::cerr << "usage: mirrowell_drop_target DROP_FILE ENTER_FILE X Y WIDTH HEIGHT" << std::endl;
                setApplicationReturnValue (2);
                quit();
                return;
            }

            area = std::make_unique<DropArea> (juce::File (args[0]), juce::File (args[1]));
            area->setName ("Mirrowell drop target");
            area->setBounds (args[2].getIntValue(), args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue());
            area->addToDesktop (0);
            area->setVisible (true);
        }

        void shutdown() override { area.reset(); }
        void systemRequestedQuit() override { quit(); }
        void anotherInstanceStarted (const juce::String&) override {}

    private:
        std::unique_ptr<DropArea> area;
    };

    juce::JUCEApplicationBase* createApplication() { return new DropTargetApplication(); }
}

// Built on the shared code's JUCE, where START_JUCE_APPLICATION is refused;
// this is what that macro would expand to.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
