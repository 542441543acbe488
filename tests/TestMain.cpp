#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // Every test runs with HOME in a folder of its own, so the settings file it
    // reads and writes is never the user's.
    class TemporaryHome : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            home = juce::File::createTempFile ("mirrowell-test-home");
            home.createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override { home.deleteRecursively(); }

    private:
        juce::File home;
    };

    // Each test starts without a settings file, whatever the one before it saved.
    class FreshSettingsPerTest : public ::testing::EmptyTestEventListener
    {
        void OnTestStart (const ::testing::TestInfo&) override
        {
            juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                .getChildFile ("Tervanek Audio")
                .deleteRecursively();
        }
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TemporaryHome());
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshSettingsPerTest());

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
