#include "EditorFixture.h"

#include "host/XScreen.h"

#include <functional>
#include <vector>

namespace
{
    /** One step of a run: called every 10 ms of the message loop until it says it is done. */
    using Step = std::function<bool()>;

    /** Runs JUCE's message loop, as the program does, through the steps in order.
        JUCE runs its loop once in a process, so a test is one run. */
    void runLoopThrough (std::vector<Step> steps)
    {
        struct Stepper : juce::Timer
        {
            std::vector<Step> steps;
            size_t next = 0;

            void timerCallback() override
            {
                while (next < steps.size() && steps[next]())
                    ++next;

                if (next == steps.size())
                {
                    stopTimer();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                }
            }
        } stepper;

        stepper.steps = std::move (steps);
        stepper.startTimer (10);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    /** The editor in a window of its own on the X server, its timer ticking in JUCE's
        message loop while the test feeds the processor in real time. */
    class OnScreenFrames : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            mirrowell::host::ignoreXErrors();
            prepare (48000.0);
            openEditor();
            ASSERT_FALSE (HasFatalFailure());

            editor->addToDesktop (0);
            editor->setTopLeftPosition (0, 0);
            editor->setVisible (true);
        }

        void TearDown() override
        {
            if (editor != nullptr)
                editor->removeFromDesktop();

            EditorFixture::TearDown();
        }

        static Step once (std::function<void()> action)
        {
            return [action] { action(); return true; };
        }

        static Step waitFor (int milliseconds)
        {
            return [left = milliseconds]() mutable { return (left -= 10) <= 0; };
        }

        /** Noise of this peak level, 10 ms of it at a time. */
        Step liveFor (int milliseconds, float peak)
        {
            return [this, peak, left = milliseconds]() mutable
            {
                feed (480, [&] (int, int) { return peak * (random.nextFloat() * 2.0f - 1.0f); });
                return (left -= 10) <= 0;
            };
        }

        juce::Image screen() const { return mirrowell::host::captureScreen (editor->getScreenBounds()); }

        /** The first pixel at which the two pictures differ, or nothing. */
        static juce::String firstDifference (const juce::Image& onScreen, const juce::Image& whole)
        {
            for (int y = 0; y < onScreen.getHeight(); ++y)
                for (int x = 0; x < onScreen.getWidth(); ++x)
                    if (onScreen.getPixelAt (x, y) != whole.getPixelAt (x, y))
                        return "(" + juce::String (x) + ", " + juce::String (y) + "): "
                               + onScreen.getPixelAt (x, y).toDisplayString (false) + " on screen, "
                               + whole.getPixelAt (x, y).toDisplayString (false) + " painted whole";

            return {};
        }

        juce::Random random { 7 };
    };

    // Loud audio leaves the view while quiet audio follows it in, so the envelope's
    // picture shrinks over frames that repaint only what moved. However it got
    // there, the screen must hold what a paint of the whole window draws.
    TEST_F (OnScreenFrames, HoldWhatAPaintOfTheWholeWindowDraws)
    {
        const struct
        {
            const char* view;
            std::function<void()> choose;
        } views[] = {
            { "L+R", [] {} },
            { "M", [this] { access->midButton().triggerClick(); } },
        };

        struct Pictures
        {
            juce::Image left, whole;
        };

        std::vector<Pictures> pictures (std::size (views));
        std::vector<Step> steps { waitFor (300) };

        for (size_t i = 0; i < std::size (views); ++i)
        {
            steps.push_back (once ([this, &views, i]
            {
                views[i].choose();
                access->zoomSlider().setValue (64.0); // about two seconds in view
                editor->startTimerHz (60);
            }));

            steps.push_back (liveFor (2000, 0.9f));
            steps.push_back (liveFor (2500, 0.05f));

            // The picture the last frames left, then the same state painted whole.
            steps.push_back (once ([this] { editor->stopTimer(); }));
            steps.push_back (waitFor (200));
            steps.push_back (once ([this, &pictures, i] { pictures[i].left = screen(); editor->repaint(); }));
            steps.push_back (waitFor (200));
            steps.push_back (once ([this, &pictures, i] { pictures[i].whole = screen(); }));
        }

        runLoopThrough (std::move (steps));

        for (size_t i = 0; i < std::size (views); ++i)
        {
            SCOPED_TRACE (views[i].view);
            ASSERT_TRUE (pictures[i].left.isValid() && pictures[i].whole.isValid()) << "needs an X server";
            EXPECT_EQ (firstDifference (pictures[i].left, pictures[i].whole), juce::String());
        }
    }
}
