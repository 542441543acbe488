// The yardstick for the live window's cost: a plain JUCE window of a given
// size, framed as the standalone program frames its editor, that repaints its
// whole content from a timer at 60 Hz by drawing one full-size image. What it
// costs is what JUCE, the X server and the image's trip there cost per frame,
// with no drawing of its own.
//
//   mirrowell_plain_window WIDTH HEIGHT

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    class PlainContent : public juce::Component,
                         private juce::Timer
    {
    public:
        PlainContent (int width, int height)
            : picture (juce::Image::RGB, width, height, false)
        {
            // A picture with something on every row and column, drawn once.
            juce::Graphics g (picture);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d141c), 0.0f, 0.0f,
                                                     juce::Colour (0xff66ccff), (float) width, (float) height, false));
            g.fillAll();

            setOpaque (true);
            setSize (width, height);
            startTimerHz (60);
        }

        void paint (juce::Graphics& g) override
        {
            g.drawImageAt (picture, 0, 0);
        }

    private:
        void timerCallback() override
        {
            repaint();
        }

        juce::Image picture;
    };

    class PlainWindow : public juce::DocumentWindow
    {
    public:
        PlainWindow (int width, int height)
            : juce::DocumentWindow ("Mirrowell plain window", juce::Colours::black,
                                    juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
        {
            // The standalone's frame: JUCE's own title bar and a resizable border.
            setUsingNativeTitleBar (false);
            setContentOwned (new PlainContent (width, height), true);
            setResizable (true, false);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplicationBase::quit();
        }
    };

    class PlainWindowApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Mirrowell plain window"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            const auto args = getCommandLineParameterArray();
            const auto width = args.size() == 2 ? args[0].getIntValue() : 0;
            const auto height = args.size() == 2 ? args[1].getIntValue() : 0;

            if (width <= 0 || height <= 0)
            {
                std::cerr << "usage: mirrowell_plain_window WIDTH HEIGHT" << std::endl;
                setApplicationReturnValue (2);
                quit();
                return;
            }

            window = std::make_unique<PlainWindow> (width, height);
        }

        void shutdown() override { window.reset(); }
        void systemRequestedQuit() override { quit(); }
        void anotherInstanceStarted (const juce::String&) override {}

    private:
        std::unique_ptr<PlainWindow> window;
    };

    juce::JUCEApplicationBase* createApplication() { return new PlainWindowApplication(); }
}

// Built on the shared code's JUCE, where START_JUCE_APPLICATION is refused;
// this is what that macro would expand to.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
