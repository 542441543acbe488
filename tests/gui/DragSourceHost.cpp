// A host for the file-drag test: the real processor and editor in a window of
// their own at a known place on the screen, with a frozen view and a selection
// over a known stretch of a known signal. The test's pointer does the rest.
//
//   mirrowell_drag_source_host INFO_FILE
//
// Once the window is on the screen, INFO_FILE gets "key=value" lines: the
// selected ring positions, the window's place and the screen point to press on.

#include "EditorTestAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int samplesFed = 48000;
    constexpr int firstSelected = 10007;
    constexpr int lastSelected = 33990;
    const juce::Point<int> windowPosition { 40, 100 };

    /** What ring position p holds on each channel: exact in single precision and
        different on every position and channel, so each exported sample tells
        where it came from. The test script computes the same values. */
    float signalAt (int channel, int position)
    {
        const auto p = (float) position;
        return channel == 0 ? p * 0x1p-23f : -0.25f - p * 0x1p-24f;
    }

    class DragSourceHost : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Mirrowell drag source"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            const auto args = getCommandLineParameterArray();

            if (args.size() != 1)
                return fail ("usage: mirrowell_drag_source_host INFO_FILE");

            processor = std::make_unique<MirrowellAudioProcessor>();
            processor->setRateAndBufferSizeDetails (sampleRate, 512);
            processor->prepareToPlay (sampleRate, 512);

            editor.reset (dynamic_cast<MirrowellAudioProcessorEditor*> (processor->createEditor()));

            if (editor == nullptr)
                return fail ("the processor made no Mirrowell editor");

            MirrowellEditorTestAccess access (*editor);
            MirrowellProcessorTestAccess procAccess (*processor);

            // No transport runs here, and nothing but this program may freeze the view.
            processor->setPlaybackCaptureEnabled (false);
            access.playbackCaptureOn() = false;

            // Blocks with a tick after each, as a running window sees them.
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;

            for (int done = 0; done < samplesFed;)
            {
                const auto n = juce::jmin (512, samplesFed - done);
                const auto start = procAccess.writePos();
                block.setSize (2, n, false, false, true);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, signalAt (ch, start + i));

                processor->processBlock (block, midi);
                done += n;
                access.tick();
            }

            if (access.validSamples() != samplesFed)
                return fail ("the mirror holds " + juce::String (access.validSamples()) + " samples, not " + juce::String (samplesFed));

            // A user's freeze, then a selection over a known stretch, placed in the
            // frozen view as the editor places any selection.
            access.applyFreeze (true);
            access.viewStart() = access.computeViewStart (access.visibleSamples());
            access.selStart() = firstSelected;
            access.selEnd() = lastSelected;
            access.selectionWraps() = false;
            access.selectionActive() = true;
            access.updateSelectionPixels();

            const auto area = editor->getWaveformArea();
            const auto spanLeft = area.getX() + access.selPixelX();
            const auto spanWidth = access.selPixelW();

            if (spanWidth < 20)
                return fail ("the selection is only " + juce::String (spanWidth) + " px wide");

            const juce::Point<int> press (spanLeft + spanWidth / 2, area.getCentreY());

            editor->setName ("Mirrowell drag source");
            editor->setTopLeftPosition (windowPosition);
            editor->addToDesktop (0);
            editor->setVisible (true);

            // A press there must reach the editor itself, not a control over it.
            if (editor->getComponentAt (press) != editor.get())
                return fail ("a control lies over the selection at " + press.toString());

            const auto screen = editor->localPointToGlobal (press);
            juce::StringArray info;
            info.add ("first_selected=" + juce::String (firstSelected));
            info.add ("last_selected=" + juce::String (lastSelected));
            info.add ("sample_rate=" + juce::String ((int) sampleRate));
            info.add ("window_x=" + juce::String (editor->getScreenX()));
            info.add ("window_y=" + juce::String (editor->getScreenY()));
            info.add ("window_width=" + juce::String (editor->getWidth()));
            info.add ("window_height=" + juce::String (editor->getHeight()));
            info.add ("press_x=" + juce::String (screen.x));
            info.add ("press_y=" + juce::String (screen.y));

            // Written in one piece, so that the script never reads half of it.
            if (! juce::File (args[0]).replaceWithText (info.joinIntoString ("\n") + "\n", false, false, "\n"))
                return fail ("could not write " + args[0]);
        }

        void shutdown() override
        {
            editor.reset();
            processor.reset();
        }

        void systemRequestedQuit() override { quit(); }
        void anotherInstanceStarted (const juce::String&) override {}

    private:
        void fail (const juce::String& message)
        {
            std::cerr << "mirrowell_drag_source_host: " << message << std::endl;
            setApplicationReturnValue (1);
            quit();
        }

        std::unique_ptr<MirrowellAudioProcessor> processor;
        std::unique_ptr<MirrowellAudioProcessorEditor> editor;
    };

    juce::JUCEApplicationBase* createApplication() { return new DragSourceHost(); }
}

// The shared code is built for a plug-in with a standalone, where
// START_JUCE_APPLICATION is refused; this is what that macro would expand to.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
