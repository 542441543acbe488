#include "HostTransport.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    using Rect = juce::Rectangle<int>;

    using Transport = HostTransport;

    /** Where the editor places the tip in a window of the given size. */
    Rect tipBounds (int width, int height)
    {
        const auto w = juce::jmin (650, width - 20);
        return { (width - w) / 2, height - 135, w, 95 };
    }

    /** The tip's four lines, with the few pixels they may spill over their area. */
    Rect tipTextBand (Rect tip) { return { tip.getX() + 24, tip.getY() + 12, tip.getWidth() - 48, 71 }; }

    /** A strip of the tip's panel above its first line and clear of its corners. */
    Rect tipPanelStrip (Rect tip) { return { tip.getX() + 24, tip.getY() + 8, tip.getWidth() - 48, 5 }; }

    /** Near-white pixels: the tip's text; nothing else the editor draws there is as light. */
    int lightPixelsIn (const juce::Image& image, Rect area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 170)
                    ++count;
            }

        return count;
    }

    double meanLevel (const juce::Image& image, Rect area)
    {
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                sum += c.getRed() + c.getGreen() + c.getBlue();
            }

        return sum / (3.0 * area.getWidth() * area.getHeight());
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (MIRROWELL_SNAPSHOT_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    //==============================================================================
    /** The built bundle in a window of this host, on the X server, with a
        transport the test moves. JUCE's host tells the plug-in about this
        program through the program's own file name. */
    class HostedTip : public ::testing::Test
    {
    protected:
        struct Screens
        {
            juce::Image stopped, started, reopened;
        };

        void SetUp() override
        {
            mirrowell::host::ignoreXErrors();

            ASSERT_TRUE (bundle.isDirectory())
                << "MIRROWELL_VST3_BUNDLE must name the built Mirrowell.vst3 folder, not '"
                << bundle.getFullPathName() << "'";

            format.findAllTypesForFile (found, bundle.getFullPathName());
            ASSERT_EQ (found.size(), 1);

            juce::String error;
            plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;

            plugin->setPlayHead (&transport);
            plugin->prepareToPlay (48000.0, 512);
        }

        void TearDown() override
        {
            closeEditor();

            if (plugin != nullptr)
            {
                plugin->releaseResources();
                plugin->setPlayHead (nullptr);
            }
        }

        static bool hostNamedReaper()
        {
            return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName().containsIgnoreCase ("reaper");
        }

        /** The editor only exists inside the plug-in once the host's window is on
            screen: then the plug-in attaches it, and its timer ticks in this loop. */
        void openEditor()
        {
            editor.reset (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            editor->addToDesktop (0);
            editor->setTopLeftPosition (0, 0);
            editor->setVisible (true);

            for (int i = 0; i < 100 && ! editorDrawn(); ++i)
                runFor (50);

            ASSERT_TRUE (editorDrawn()) << "the plug-in never drew its editor";
            tip = tipBounds (editor->getWidth(), editor->getHeight());
        }

        void closeEditor()
        {
            editor.reset();
            runFor (100);
        }

        bool editorDrawn() const
        {
            // The window's background, drawn by the plug-in into its own X window.
            const auto corner = mirrowell::host::captureScreen (editor->getScreenBounds().withSize (4, 4));
            return corner.isValid() && corner.getPixelAt (1, 1) == juce::Colour (0xff0d141c);
        }

        juce::Image screen() const { return mirrowell::host::captureScreen (editor->getScreenBounds()); }

        static void runFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

        void runBlock (bool playing)
        {
            transport.playing = playing;
            block.clear();
            plugin->processBlock (block, midi);
            transport.time += block.getNumSamples();
        }

        void startTwice()
        {
            for (const bool playing : { false, true, false, true })
                runBlock (playing);
        }

        /** The window before the transport starts, after it has started twice,
            and a second after a fresh editor has opened on the same instance
            while the transport started twice more. */
        Screens runScenario (const juce::String& name)
        {
            Screens s;
            openEditor();

            if (::testing::Test::HasFatalFailure())
                return s;

            runBlock (false);
            runFor (300);
            s.stopped = screen();

            startTwice();

            // The plug-in's 60 Hz timer may run late on a busy machine: wait for the
            // first sign of the tip, then a second for its fade-in to end.
            for (int i = 0; i < 50 && lightPixelsIn (screen(), tipTextBand (tip)) == 0; ++i)
                runFor (100);

            runFor (1000);
            s.started = screen();

            closeEditor();
            startTwice();
            openEditor();

            if (::testing::Test::HasFatalFailure())
                return s;

            runFor (1000);
            s.reopened = screen();

            save (s.stopped, name + "-stopped.png");
            save (s.started, name + "-started.png");
            save (s.reopened, name + "-reopened.png");
            return s;
        }

        const juce::File bundle { juce::SystemStats::getEnvironmentVariable ("MIRROWELL_VST3_BUNDLE", {}) };
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        Transport transport;
        juce::AudioBuffer<float> block { 2, 512 };
        juce::MidiBuffer midi;
        Rect tip;
    };

    TEST_F (HostedTip, ShownOnceInAHostNamedReaper)
    {
        if (! hostNamedReaper())
            GTEST_SKIP() << "runs as a copy of this host whose name contains \"reaper\"";

        const auto s = runScenario ("host-reaper");
        ASSERT_FALSE (HasFatalFailure());

        EXPECT_EQ (tip, Rect (125, 285, 650, 95)) << "at the default window size";
        EXPECT_EQ (lightPixelsIn (s.stopped, tipTextBand (tip)), 0) << "not before the transport starts";
        EXPECT_GT (lightPixelsIn (s.started, tipTextBand (tip)), 150) << "the tip's text";
        EXPECT_NEAR (meanLevel (s.started, tipPanelStrip (tip)) / meanLevel (s.reopened, tipPanelStrip (tip)), 0.65, 0.05)
            << "its panel, black at 0.35";
        EXPECT_EQ (lightPixelsIn (s.reopened, tipTextBand (tip)), 0) << "once per instance, a new window included";
    }

    TEST_F (HostedTip, NeverShownInAnotherHost)
    {
        if (hostNamedReaper())
            GTEST_SKIP() << "runs under a host name without \"reaper\"";

        const auto s = runScenario ("host-other");
        ASSERT_FALSE (HasFatalFailure());

        for (const auto* image : { &s.stopped, &s.started, &s.reopened })
            EXPECT_EQ (lightPixelsIn (*image, tipTextBand (tip)), 0);

        EXPECT_NEAR (meanLevel (s.started, tipPanelStrip (tip)) / meanLevel (s.reopened, tipPanelStrip (tip)), 1.0, 0.03);
    }
}
