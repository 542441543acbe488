/*
 * Runs the processor and its buffer helper out of memory on purpose, in a forked child whose
 * address space is capped a little above what is already mapped. The ring tests prepare a long
 * ring in the parent; the child then works on its own copy of those objects, so neither the cap
 * nor any change reaches the parent. In the child the cap comes first, then the calls under test,
 * with ChildChecks noting the first failure. Its number returns as the exit code, which the parent
 * expects to be 0.
 */
#include "ProcessorTestAccess.h"
#include "processor/BufferAllocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizers reserve terabytes of shadow memory, so a limited address space
// breaks them before it breaks the allocation under test.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define MIRROWELL_SANITIZER_NEEDS_ADDRESS_SPACE 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define MIRROWELL_SANITIZER_NEEDS_ADDRESS_SPACE 1
 #endif
#endif

namespace
{
    constexpr std::size_t megabytes = 1024 * 1024;
    // Samples per channel: 600 s * 44,100. Two channels of 4-byte floats make 211,680,000 bytes,
    // the 212 MB that the headrooms below are measured against.
    constexpr int ringFor600At44k = 26'460'000;

    // The child cannot report through gtest: the first failed check names itself
    // on stderr and becomes the exit code.
    class ChildChecks
    {
    public:
        void check (bool ok, const juce::String& what)
        {
            // Passing checks count too, so the number is the check's place in the order of
            // execution, and a check inside a loop gets a new number on each pass.
            ++count;

            if (! ok && firstFailure == 0)
            {
                firstFailure = count;
                std::fprintf (stderr, "child check %d failed: %s\n", count, what.toRawUTF8());
            }
        }

        // The cap keeps failures clear of 121 (exceptionEscaped) and of 128 + signal. An exit
        // status also carries just 8 bits, so an uncapped 256 would arrive as 0 and look like
        // success.
        int exitCode() const { return juce::jmin (firstFailure, 120); }

    private:
        int count = 0, firstFailure = 0;
    };

    // The first field of statm is the total mapped size in pages, the same quantity that RLIMIT_AS
    // restricts. Gives 0 when it cannot be read, which limitAddressSpace takes as a failure.
    std::size_t mappedBytes()
    {
        unsigned long pages = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%lu", &pages) != 1)
                pages = 0;

            std::fclose (statm);
        }

        return (std::size_t) pages * (std::size_t) sysconf (_SC_PAGESIZE);
    }

    // Lets the process map only `headroom` more bytes than it has mapped now.
    bool limitAddressSpace (std::size_t headroom)
    {
        const auto mapped = mappedBytes();

        rlimit limit {};

        if (mapped == 0 || getrlimit (RLIMIT_AS, &limit) != 0)
            return false;

        // Lowers the soft limit and leaves rlim_max alone, so that liftAddressSpaceLimit can raise
        // it again without privileges.
        limit.rlim_cur = (rlim_t) (mapped + headroom);
        return setrlimit (RLIMIT_AS, &limit) == 0;
    }

    bool liftAddressSpaceLimit()
    {
        rlimit limit {};

        if (getrlimit (RLIMIT_AS, &limit) != 0)
            return false;

        // The hard limit is the highest value an unprivileged process may set.
        limit.rlim_cur = limit.rlim_max;
        return setrlimit (RLIMIT_AS, &limit) == 0;
    }

    constexpr int exceptionEscaped = 121;

    constexpr const char* childFailureHelp =
        "1-120: the child's check of that number failed (named above), 121: an exception escaped, "
        "134: the program was terminated";

    // Runs body in a forked child and gives its exit code, or 128 + the signal
    // that ended it (134: the program was terminated).
    int runInChild (const std::function<int()>& body)
    {
        // Text still buffered at the fork would be copied into the child, which could then print
        // it a second time.
        std::fflush (nullptr);
        const auto pid = fork();

        if (pid == 0)
        {
            // Stays in place if body throws before it returns a code.
            int code = exceptionEscaped;

            try
            {
                code = body();
            }
            catch (...)
            {
                std::fprintf (stderr, "child: an exception escaped\n");
            }

            // Neither the parent's objects nor JUCE's shutdown belong to the child.
            std::_Exit (code);
        }

        // -1 means that the child could not be started or waited for, a value no exit code or
        // signal can produce.
        if (pid < 0)
            return -1;

        int status = 0;

        if (waitpid (pid, &status, 0) != pid)
            return -1;

        if (WIFEXITED (status))
            return WEXITSTATUS (status);

        // SIGABRT is 6, so a child ended by std::terminate, for example through an exception
        // leaving a noexcept function, gives 134.
        return WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    }

    // Channel 1 runs at twice the frequency of channel 0, so swapped channels would show, and i +
    // 1 keeps the first sample off zero.
    juce::AudioBuffer<float> testBlock (int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (i + 1) * (float) (ch + 1)));

        return block;
    }

    // Compares exactly, without tolerance. aStart shifts a alone, and both buffers must have two
    // channels and enough samples: nothing here checks the range, so callers test the size first
    // where it may be 0.
    bool sameSamples (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b, int numSamples)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (a.getSample (ch, aStart + i) != b.getSample (ch, i))
                    return false;

        return true;
    }
}

//==============================================================================
class AllocationFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
       #ifdef MIRROWELL_SANITIZER_NEEDS_ADDRESS_SPACE
        GTEST_SKIP() << "needs a limited address space, which the sanitizer cannot run in";
       #endif

        ASSERT_TRUE (home().isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
        settingsFolder().deleteRecursively();
    }

    // Tests elsewhere expect a first run.
    void TearDown() override { settingsFolder().deleteRecursively(); }

    static juce::File home()           { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }
    static juce::File settingsFolder() { return home().getChildFile (".config/Tervanek Audio"); }

    // A 10 minute ring at 44.1 kHz, prepared in the parent so that the child only
    // makes the calls under test.
    static void prepareLongRing (MirrowellAudioProcessor& p)
    {
        p.setPlaybackCaptureEnabled (false);
        p.setBufferSeconds (600.0);
        // No prepareToPlay has run yet, so this also pins the 44.1 kHz that applies until then. A
        // failed ASSERT leaves just this helper, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ (p.getCapacity(), ringFor600At44k);
    }
};

TEST_F (AllocationFailureTest, RingThatCannotBeAllocatedFallsBackToEmptyAndRecovers)
{
    MirrowellAudioProcessor p;
    MirrowellProcessorTestAccess t (p);
    ASSERT_NO_FATAL_FAILURE (prepareLongRing (p));

    const auto code = runInChild ([&p, &t]
    {
        ChildChecks c;
        // Even with the old ring's 212 MB given back, about 480 MB is free, against 922 MB for the
        // ring at 192 kHz. The 38 MB ring at 8 kHz and its copy in mirror fit later on.
        c.check (limitAddressSpace (256 * megabytes), "address space limited");

        // 2 x 115,200,000 floats: far beyond the limit, even with the old ring freed.
        p.prepareToPlay (192000.0, 512);

        c.check (p.getBufferSeconds() == 600.0, "the chosen length is kept");
        c.check (p.getCapacity() == 0, "capacity 0, is " + juce::String (p.getCapacity()));
        c.check (t.ring().getNumChannels() == 2, "ring keeps 2 channels");
        c.check (t.ring().getNumSamples() == 0, "ring holds no samples");

        juce::AudioBuffer<float> mirror;
        // None of these is a value copyRecent should report, so the 0 checked below must have been
        // written by the call.
        int capacity = -1, valid = -1, channels = -1, position = -1;
        c.check (! p.copyRecent (mirror, capacity, valid, channels, position), "copyRecent gives false");
        c.check (capacity == 0, "copyRecent reports capacity 0");

        const auto input = testBlock (512);
        auto block = input;
        juce::MidiBuffer midi;

        // The same block goes through four times without being refilled, so a change made in any
        // pass would still show in the comparison with input.
        for (int i = 0; i < 4; ++i)
            p.processBlock (block, midi);

        c.check (sameSamples (block, 0, input, 512), "output equals input");
        c.check (p.getWritePos() == 0, "nothing is written");

        p.setFrozen (true);
        c.check (p.snapshotRing().getNumSamples() == 0, "snapshot of the empty ring is empty");
        // A frozen processor drops its blocks, so the recovery below needs recording switched on
        // again.
        p.setFrozen (false);

        // A ring that fits is allocated again by the next prepare.
        p.prepareToPlay (8000.0, 512);
        // 4,800,000 samples: the 600 s survived the failed allocation and were applied to the new
        // rate.
        c.check (p.getCapacity() == 600 * 8000, "ring back at 8 kHz, is " + juce::String (p.getCapacity()));

        p.processBlock (block, midi);
        c.check (p.copyRecent (mirror, capacity, valid, channels, position), "copyRecent after recovery");
        // The new ring starts at position 0, so one block of 512 leaves both the position and the
        // valid count at 512.
        c.check (position == 512 && valid == 512, "one block published");
        c.check (mirror.getNumSamples() == 600 * 8000 && sameSamples (mirror, 0, input, 512), "the block is in the ring");

        return c.exitCode();
    });

    EXPECT_EQ (code, 0) << childFailureHelp;
}

TEST_F (AllocationFailureTest, SnapshotThatCannotBeAllocatedIsEmptyAndLeavesTheRing)
{
    MirrowellAudioProcessor p;
    MirrowellProcessorTestAccess t (p);
    ASSERT_NO_FATAL_FAILURE (prepareLongRing (p));

    const auto code = runInChild ([&p, &t]
    {
        ChildChecks c;
        // Enough for the small blocks and strings of this test, but well under the 212 MB of a
        // snapshot.
        c.check (limitAddressSpace (64 * megabytes), "address space limited");

        // A copy of the 212 MB ring does not fit.
        p.setFrozen (true);
        const auto snapshot = p.snapshotRing();
        c.check (snapshot.getNumSamples() == 0, "snapshot is empty, holds " + juce::String (snapshot.getNumSamples()));

        c.check (p.getCapacity() == ringFor600At44k, "capacity kept");
        c.check (t.ring().getNumChannels() == 2 && t.ring().getNumSamples() == ringFor600At44k, "ring kept");

        p.setFrozen (false);
        const auto input = testBlock (512);
        auto block = input;
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        // Recording resumes at position 0 of the old ring, so the failed snapshot neither moved
        // the position nor damaged the storage.
        c.check (p.getWritePos() == 512 && sameSamples (t.ring(), 0, input, 512), "the ring still records");

        // With room again the same snapshot succeeds.
        c.check (liftAddressSpaceLimit(), "limit lifted");
        p.setFrozen (true);
        const auto full = p.snapshotRing();
        c.check (full.getNumChannels() == 2 && full.getNumSamples() == ringFor600At44k, "full snapshot");
        // The size is tested first so that an empty snapshot fails the check instead of being read
        // out of range.
        c.check (full.getNumSamples() == ringFor600At44k && sameSamples (full, 0, input, 512), "snapshot holds the block");

        return c.exitCode();
    });

    EXPECT_EQ (code, 0) << childFailureHelp;
}

TEST_F (AllocationFailureTest, ResizeOrEmptyLeavesAnEmptyUsableBuffer)
{
    const auto code = runInChild ([]
    {
        ChildChecks c;
        c.check (limitAddressSpace (256 * megabytes), "address space limited");

        struct Case { const char* name; int channels; int samples; bool avoidReallocating; };
        // The starting shapes cover no storage, a small block, a 32 MB one that still fits under
        // the limit, and a channel count that has to change.
        const Case cases[] = {
            { "from empty",           0, 0,         false },
            { "from small",           2, 4096,      false },
            { "from large",           2, 4'000'000, false },
            { "from mono",            1, 4096,      false },
            { "avoiding reallocation", 2, 4096,     true },
        };

        // Six checks run per case after the one above, so the second case starts at check 8; the
        // name in the message tells the cases apart.
        for (const auto& k : cases)
        {
            const juce::String name (k.name);
            juce::AudioBuffer<float> buffer (k.channels, k.samples);
            buffer.clear();

            // 2 x 2^30 floats: 8 GB.
            c.check (! mirrowell::resizeOrEmpty (buffer, 2, 1 << 30, k.avoidReallocating), name + ": gives false");
            c.check (buffer.getNumChannels() == 2, name + ": 2 channels");
            c.check (buffer.getNumSamples() == 0, name + ": no samples");
            // The emptied buffer must still take ordinary calls.
            buffer.clear();

            // Reuses the buffer that has just failed, to show that a failure does not spoil it for
            // later requests.
            c.check (mirrowell::resizeOrEmpty (buffer, 2, 4096), name + ": a request that fits succeeds");
            c.check (buffer.getNumChannels() == 2 && buffer.getNumSamples() == 4096, name + ": shape after success");

            const auto input = testBlock (4096);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, 4096);

            c.check (sameSamples (buffer, 0, input, 4096), name + ": holds what was written");
        }

        return c.exitCode();
    });

    EXPECT_EQ (code, 0) << childFailureHelp;
}
