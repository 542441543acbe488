#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
    // The plug-in reads and writes its settings file under HOME as soon as it is
    // created: each run gets a home of its own, never the user's.
    class TemporaryHome : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            home = juce::File::createTempFile ("mirrowell-host-home");
            ASSERT_TRUE (home.createDirectory().wasOk());
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override { home.deleteRecursively(); }

    private:
        juce::File home;
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TemporaryHome());

    // The VST3 calls that must come from the message thread come from this one.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
