/*
 * Pins down what the processor tells a host before any audio runs: the bus layouts it accepts, its
 * constant answers, its state after construction and the host name it detects. Layouts and host
 * names are checked by tables, one row per case, while the rest is read from new processors. No
 * test here calls prepareToPlay, so the values seen come from the constructor.
 */
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // An empty list leaves that direction without any bus. This differs from a disabled bus, which
    // is present but has no channels; the table has a row for each.
    juce::AudioProcessor::BusesLayout layout (std::vector<Set> inputs, std::vector<Set> outputs)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.addArray (inputs.data(), (int) inputs.size());
        l.outputBuses.addArray (outputs.data(), (int) outputs.size());
        return l;
    }
}

TEST (FixedAnswers, OnlyStereoInWithStereoOutIsAccepted)
{
    MirrowellAudioProcessor p;

    struct Case { const char* name; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // Only the first bus of each direction decides: the last row passes although a mono bus
    // follows on both sides. Stereo on one side does not make up for another format on the other.
    const Case cases[] = {
        { "stereo/stereo",       layout ({ Set::stereo() }, { Set::stereo() }),                  true },
        { "mono in",             layout ({ Set::mono() }, { Set::stereo() }),                    false },
        { "mono out",            layout ({ Set::stereo() }, { Set::mono() }),                    false },
        { "5.1 in",              layout ({ Set::create5point1() }, { Set::stereo() }),           false },
        { "5.1 out",             layout ({ Set::stereo() }, { Set::create5point1() }),           false },
        { "disabled in",         layout ({ Set::disabled() }, { Set::stereo() }),                false },
        { "disabled out",        layout ({ Set::stereo() }, { Set::disabled() }),                false },
        { "no input bus",        layout ({}, { Set::stereo() }),                                 false },
        { "no output bus",       layout ({ Set::stereo() }, {}),                                 false },
        { "extra buses ignored", layout ({ Set::stereo(), Set::mono() }, { Set::stereo(), Set::mono() }), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (FixedAnswers, OverridesGiveTheirFixedValues)
{
    MirrowellAudioProcessor p;

    EXPECT_EQ (p.getName(), "Mirrowell");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Index 0 is the sole program; an index on either side of it gives an empty name instead of a
    // failure.
    EXPECT_EQ (p.getProgramName (1), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    // Both calls are accepted and ignored, so a host that selects program 3 still reads back 0.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");

    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // The flag is true for inputs and false for outputs, so these two lines refuse an extra input
    // and the removal of the output.
    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (false));
}

TEST (FixedAnswers, FreshProcessorStartsEmptyLiveAndCapturing)
{
    MirrowellAudioProcessor p;
    MirrowellProcessorTestAccess t (p);

    EXPECT_EQ (t.ring().getNumChannels(), 2);
    // The ring exists before the first prepareToPlay, sized for 44,100 Hz and 120 s: 44,100 x 120
    // = 5,292,000.
    EXPECT_EQ (t.ring().getNumSamples(), 5'292'000);
    EXPECT_EQ (t.ringCapacity(), 5'292'000);
    EXPECT_EQ (p.getCapacity(), 5'292'000);
    EXPECT_EQ (t.writePos(), 0);
    EXPECT_FALSE (t.ringFull());
    EXPECT_TRUE (p.isPlaybackCaptureEnabled());
    EXPECT_FALSE (p.isFrozen());
    EXPECT_EQ (p.zoomFactor.load(), 1.0f);
    EXPECT_EQ (p.ampScale.load(), 1.0f);

    const auto& ring = t.ring();
    // Steps of 997 check 5,308 positions per channel, which still span the whole ring without
    // testing millions of samples.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ring.getNumSamples(); i += 997)
            ASSERT_EQ (ring.getSample (ch, i), 0.0f);
}

TEST (HostDetection, ReaperIsFoundByNameWhereJuceDoesNotKnowIt)
{
    struct Case { const char* juceDescription; const char* executable; const char* expected; };
    // The executable is consulted only when JUCE answers "Unknown", and upper or lower case does
    // not matter. The fourth row has "reaper" in its path but keeps "Ardour", because a host that
    // JUCE knows wins.
    const Case cases[] = {
        { "Unknown", "/opt/REAPER/reaper",          "Reaper" },
        { "Unknown", "/usr/bin/my-Reaper-host",     "Reaper" },
        { "Unknown", "/usr/bin/ardour8",            "Unknown" },
        { "Ardour",  "/usr/bin/reaper-like-ardour", "Ardour" },
        { "Reaper",  "/whatever",                   "Reaper" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mirrowell::describeHost (c.juceDescription, juce::File (c.executable)), c.expected)
            << c.executable;
}

TEST (HostDetection, TheTestProgramIsNoReaper)
{
    MirrowellAudioProcessor p;
    MirrowellProcessorTestAccess t (p);

    // The processor takes its answer from the running test program, which neither JUCE nor the
    // name search recognises.
    EXPECT_EQ (t.hostDescription(), "Unknown");
    EXPECT_FALSE (t.hostIsReaper());
}
