/*
 * Exports selections of the recorded ring to WAV files in a throwaway temporary folder, and checks
 * the functions that create those files on their own. The ring is filled with values that encode
 * their own position, the selection is set straight in the editor's fields, and the file is read
 * back through libsndfile and compared bit for bit with the positions it should hold. The usual
 * order is start, record, select, export, each step relying on the state the one before it left.
 * Lack of disk space is imitated by a file size limit in a forked child. TMPDIR belongs to the
 * whole process, so these tests cannot run side by side within one.
 */
#include "EditorFixture.h"

#include "editor/ExclusiveFileOutput.h"
#include "editor/FileDragStarter.h"

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    juce::File fileAt (const fs::path& path) { return juce::File (juce::String (path.string())); }
    std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    /** TMPDIR, which JUCE's temporary folder follows, moved to a new empty folder for
        one test and put back afterwards. Whatever "another user" plants a link to
        lives in a sibling folder, outside the folder the exports go to. */
    class TemporaryFolders
    {
    public:
        // If the folder cannot be made, TMPDIR is left as it was and root stays empty; the
        // fixture's SetUp then stops the test because JUCE's temporary folder is not the expected
        // one.
        TemporaryFolders()
        {
            // Copied into a string because the pointer from getenv may no longer be valid once
            // setenv has changed the variable.
            if (const auto* previous = std::getenv ("TMPDIR"))
                previousTmpDir = std::string (previous);

            // mkdtemp replaces the six X's in place, so it needs a writable string and not a
            // literal. The parent folder comes from the TMPDIR still in force here.
            auto pattern = (fs::temp_directory_path() / "mirrowell-export-XXXXXX").string();

            if (::mkdtemp (pattern.data()) == nullptr)
                return;

            root = pattern;
            fs::create_directory (root / "tmp");
            fs::create_directory (root / "elsewhere");
            ::setenv ("TMPDIR", (root / "tmp").c_str(), 1);
        }

        // Puts TMPDIR back before deleting the folder it pointed to. A variable that was not set
        // is unset again, which is not the same as setting it to an empty text.
        ~TemporaryFolders()
        {
            if (previousTmpDir.has_value())
                ::setenv ("TMPDIR", previousTmpDir->c_str(), 1);
            else
                ::unsetenv ("TMPDIR");

            // The overload with an error code reports a failure instead of throwing, and an
            // exception leaving a destructor would end the program.
            std::error_code ignored;

            if (! root.empty())
                fs::remove_all (root, ignored);
        }

        fs::path exports() const { return root / "tmp"; }
        fs::path elsewhere() const { return root / "elsewhere"; }
        juce::File exportFile (const char* name) const { return fileAt (exports() / name); }
        std::string exportPath (const char* name) const { return (exports() / name).string(); }

        /** Every entry of the export folder, dangling links included. */
        std::vector<std::string> exportNames() const
        {
            std::vector<std::string> names;

            for (const auto& entry : fs::directory_iterator (exports()))
                names.push_back (entry.path().filename().string());

            // Directory iteration has no fixed order, so the names are sorted to compare equal
            // with a literal list.
            std::sort (names.begin(), names.end());
            return names;
        }

        // Removes what is in the two folders but keeps the folders, so TMPDIR stays valid between
        // the cases of one test. remove_all deletes a link itself and not the file it points to.
        void emptyBoth() const
        {
            for (const auto& folder : { exports(), elsewhere() })
                for (const auto& entry : fs::directory_iterator (folder))
                    fs::remove_all (entry.path());
        }

    private:
        fs::path root;
        std::optional<std::string> previousTmpDir;
    };

    void writeText (const fs::path& path, const std::string& text)
    {
        // A failed ASSERT leaves only this helper; the calling test records the failure and
        // carries on.
        ASSERT_TRUE (fileAt (path).replaceWithData (text.data(), text.size()));
    }

    std::string readText (const fs::path& path)
    {
        return fileAt (path).loadFileAsString().toStdString();
    }

    /** A WAV file as libsndfile reads it, so the check never leans on JUCE's own reader. */
    struct ReadBack
    {
        SF_INFO info {};
        std::vector<float> interleaved;

        // Samples lie frame by frame: in a stereo file, frame 2 of channel 1 is at index 2 × 2 + 1
        // = 5.
        float at (int frame, int channel) const { return interleaved[(size_t) frame * (size_t) info.channels + (size_t) channel]; }
    };

    // Gives nothing for a file that does not open and also for one whose header promises more
    // frames than can be read, so a truncated file never passes as a shorter one.
    std::optional<ReadBack> readBack (const juce::File& file)
    {
        ReadBack wav;
        auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &wav.info);

        if (sf == nullptr)
            return std::nullopt;

        wav.interleaved.resize ((size_t) (wav.info.frames * wav.info.channels));
        const auto framesRead = sf_readf_float (sf, wav.interleaved.data(), wav.info.frames);
        sf_close (sf);

        if (framesRead != wav.info.frames)
            return std::nullopt;

        return wav;
    }

    // Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ here, and a NaN equals
    // itself. The memcpy reads the bits without breaking the aliasing rules.
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** Position p of the ring holds these on the left and right, times `sign`: exact in
        single precision and different on every position and channel, so each exported
        sample tells where in the ring it came from. */
    float patternAt (int channel, int position, float sign = 1.0f)
    {
        // Position 0 gives 0 and -0.25, position 4,194,304 gives 0.5 and -0.5. With the plain sign
        // the left is never negative and the right always is, so swapped channels show. The values
        // stay distinct and exact for positions below 2^23 = 8,388,608, which covers the longest
        // ring recorded here, 5,760,000 samples; a longer ring would need a look at these factors.
        const auto p = (float) position;
        return sign * (channel == 0 ? p * 0x1p-23f : -0.25f - p * 0x1p-24f);
    }

    // Consecutive ring positions. A run does not wrap by itself: a selection over the ring's end
    // takes two runs, the second starting at 0, in the order the file holds them.
    struct RingRun { int from, length; };

    std::vector<int> positionsOf (const std::vector<RingRun>& runs)
    {
        std::vector<int> positions;

        for (const auto& run : runs)
            for (int i = 0; i < run.length; ++i)
                positions.push_back (run.from + i);

        return positions;
    }
    /** Every file drag the editor starts while it lives, in place of the system's. */
    class RecordedFileDrags
    {
    public:
        // The hook is saved before the body replaces it, so the destructor can put it back. The
        // files of one drag are joined into one entry, which makes the number of entries the
        // number of drags.
        RecordedFileDrags() : previous (mirrowell::fileDragStarter())
        {
            dragged().clear();
            mirrowell::fileDragStarter() = [] (const juce::StringArray& files, juce::Component&) { dragged().add (files.joinIntoString ("|")); };
        }

        ~RecordedFileDrags() { mirrowell::fileDragStarter() = previous; }

        // A static list, because the replacement starter captures nothing and so has no object to
        // write to. It outlives the recorder, which is why the constructor clears it.
        static juce::StringArray& dragged()
        {
            static juce::StringArray paths;
            return paths;
        }

    private:
        mirrowell::FileDragStarter previous;
    };

    /** What a forked child saw of one drag-out. */
    struct ChildDragOut
    {
        // Sent through a pipe as raw bytes, so it may hold no pointers: the dragged path is a
        // fixed array and not a string. The defaults are the failing answers, so a child that
        // reports nothing cannot look like a success.
        bool reported = false;
        int drags = 0;
        char dragged[1024] {};
        bool armedAfter = true, selectionKept = false;
    };

    /** Runs `body` in a child process that may write files of at most `limit` bytes,
        as on a disk with that much room left, and gives back what it reported. A
        write past the limit fails with EFBIG instead of stopping the child. */
    ChildDragOut inChildWithFileSizeLimit (rlim_t limit, const std::function<ChildDragOut()>& body)
    {
        // The pipe has to exist before the fork so that both processes hold it. Each side then
        // closes the end it does not use; if the parent kept its write end open, its read would
        // wait forever for a child that died without reporting.
        int channel[2];

        if (::pipe (channel) != 0)
            return {};

        const auto pid = ::fork();

        if (pid == 0)
        {
            ::close (channel[0]);
            std::signal (SIGXFSZ, SIG_IGN);

            // Only the soft limit is lowered and the hard one is passed back unchanged. The limit
            // counts for the calling process, so the parent can still write files of any size
            // afterwards.
            rlimit size {};
            ::getrlimit (RLIMIT_FSIZE, &size);
            size.rlim_cur = limit;

            auto outcome = ::setrlimit (RLIMIT_FSIZE, &size) == 0 ? body() : ChildDragOut {};
            // The file size limit does not apply to pipes, so the report gets through even with a
            // limit of 0. The child then leaves by _exit, which runs no destructors or exit
            // handlers; otherwise it would delete the temporary folders the parent is still using.
            outcome.reported = outcome.reported && ::write (channel[1], &outcome, sizeof (outcome)) == (ssize_t) sizeof (outcome);
            ::_exit (outcome.reported ? 0 : 1);
        }

        ::close (channel[1]);
        ChildDragOut outcome;

        // A failed fork or a short read resets the whole outcome, so that a half-filled one is
        // never looked at.
        if (pid < 0 || ::read (channel[0], &outcome, sizeof (outcome)) != (ssize_t) sizeof (outcome))
            outcome = {};

        ::close (channel[0]);

        if (pid > 0)
        {
            // Waiting collects the child's exit status and keeps it from staying behind as a
            // zombie. With a failed fork there is no child to wait for.
            int status = 0;
            ::waitpid (pid, &status, 0);

            // A crash or a non-zero exit withdraws the report, even when its bytes had arrived.
            if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                outcome.reported = false;
        }

        return outcome;
    }
}

//==============================================================================
class DragOutExport : public EditorFixture
{
protected:
    // The folders member is built before this runs. If JUCE did not follow TMPDIR, the exports
    // would land in the real temporary folder, so a mismatch here keeps the test body from running
    // at all.
    void SetUp() override
    {
        ASSERT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString(),
                   folders.exports().string());
    }

    /** A processor at this rate and ring length with its editor open. Playback capture
        is off, so that nothing freezes the view or writes into a frozen ring unasked. */
    void start (double rate, double seconds)
    {
        // The ring is set up before the editor opens on it. Playback capture is switched off twice
        // because the processor and the editor each keep a flag of their own.
        prepare (rate, seconds);
        openEditor();
        proc.setPlaybackCaptureEnabled (false);
        access->playbackCaptureOn() = false;
    }

    /** Writes the pattern through processBlock at the ring's own positions. */
    void fillRing (int numSamples, float sign = 1.0f)
    {
        // May write more than the ring holds: 5,772,345 samples go in as 88 full blocks and one of
        // 5,177, and the last 12,345 samples overwrite the ring's start.
        const auto capacity = proc.getCapacity();
        juce::AudioBuffer<float> block (2, 65'536);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples;)
        {
            const auto n = juce::jmin (65'536, numSamples - done);
            // Asked for again before each block, so the pattern follows the ring's real position
            // wherever writing began. The modulo carries a block over the end: the sample after
            // the last position gets the value for position 0.
            const auto blockStart = procAccess.writePos();
            // The last argument keeps the memory already allocated when the final block is
            // shorter.
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.getWritePointer (ch)[i] = patternAt (ch, (blockStart + i) % capacity, sign);

            proc.processBlock (block, midi);
            done += n;
        }
    }

    /** A cleared ring holding `numSamples` of the pattern, seen by one live tick. */
    void record (int numSamples, bool freeze)
    {
        // The order matters: the ring is unfrozen so that it takes audio, cleared so that nothing
        // of the previous case remains, and ticked while still live so that the editor picks up
        // the new sample count. Freezing comes last because a frozen editor would keep the old
        // count.
        access->applyFreeze (false);
        proc.clearRing();
        fillRing (numSamples);
        access->tick();

        if (freeze)
            access->applyFreeze (true);
    }

    // Both ends are inclusive: 1,000 to 1,999 selects 1,000 samples. A start behind the end is
    // meaningful only with `wraps`, where the selection runs on from the ring's end to position 0.
    // The pixel rectangle is not updated.
    void select (std::int64_t start, std::int64_t end, bool wraps)
    {
        access->selectionActive() = true;
        access->selStart() = start;
        access->selEnd() = end;
        access->selectionWraps() = wraps;
    }

    /** The file against the ring positions it must hold in a view mode: L+R bit for bit,
        M one channel of (L + R) × 0.5, S (L − R) × 0.5 on both channels. */
    static void expectFileHolds (const juce::File& file, const std::vector<int>& positions, int mode, int rate,
                                 float sign = 1.0f)
    {
        // The channel and frame counts are asserted before the samples are compared, because a
        // wrong count would make the indexing below read outside the data.
        const auto wav = readBack (file);
        ASSERT_TRUE (wav.has_value()) << file.getFullPathName();

        EXPECT_EQ (wav->info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ (wav->info.samplerate, rate);
        ASSERT_EQ (wav->info.channels, mode == 1 ? 1 : 2);
        ASSERT_EQ (wav->info.frames, (sf_count_t) positions.size());

        int mismatches = 0;
        std::string first;

        for (int i = 0; i < (int) positions.size(); ++i)
        {
            const auto l = patternAt (0, positions[(size_t) i], sign);
            const auto r = patternAt (1, positions[(size_t) i], sign);
            // One row for each view mode, one column for each channel. The 0 in the second row is
            // never compared, as that file has one channel. The sums are written as
            // single-precision expressions like these so that any rounding matches the exported
            // value too.
            const float expected[3][2] = { { l, r }, { (l + r) * 0.5f, 0.0f }, { (l - r) * 0.5f, (l - r) * 0.5f } };

            for (int ch = 0; ch < wav->info.channels; ++ch)
            {
                if (bitsOf (wav->at (i, ch)) == bitsOf (expected[mode][ch]))
                    continue;

                // Only the first wrong sample is described and the rest are counted; a shifted
                // export would otherwise print thousands of lines.
                if (mismatches++ == 0)
                    first = "frame " + std::to_string (i) + " channel " + std::to_string (ch) + " (ring position "
                            + std::to_string (positions[(size_t) i]) + "): " + std::to_string (wav->at (i, ch))
                            + " instead of " + std::to_string (expected[mode][ch]);
            }
        }

        EXPECT_EQ (mismatches, 0) << "first at " << first;
    }

    // Built before SetUp and destroyed after TearDown, so TMPDIR stays moved for the whole test.
    TemporaryFolders folders;
};

TEST_F (DragOutExport, TheSelectionIsCopiedFromItsRingPositionsInEveryViewMode)
{
    // 48 kHz and 120 s: a ring of 5,760,000 samples.
    start (48'000.0, 120.0);

    // `runs` is what the file must hold after limiting. In the third case the end 12,000 becomes
    // 9,999, leaving 9,000 to 9,999; in the fourth both ends become 9,999, leaving a single frame.
    // The wrapping case takes 100 samples up to 5,759,999 and 100 more from 0 to 99.
    struct Case { int recorded, valid; std::int64_t selStart, selEnd; bool wraps; std::vector<RingRun> runs; };
    const Case cases[] = {
        { 48'000, 48'000, 1'000, 1'999, false, { { 1'000, 1'000 } } },
        // Full and written past its end: the selection runs over the seam.
        { 5'760'000 + 12'345, 5'760'000, 5'759'900, 99, true, { { 5'759'900, 100 }, { 0, 100 } } },
        // Not full: positions past the valid samples are limited to the last of them.
        { 10'000, 10'000, 9'000, 12'000, false, { { 9'000, 1'000 } } },
        { 10'000, 10'000, 20'000, 30'000, false, { { 9'999, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.selStart) + " … " + std::to_string (c.selEnd));

        record (c.recorded, true);
        ASSERT_EQ (access->validSamples(), c.valid);

        for (const auto mode : { 0, 1, 2 })
        {
            SCOPED_TRACE ("view mode " + std::to_string (mode));

            access->viewMode() = mode;
            select (c.selStart, c.selEnd, c.wraps);

            ASSERT_TRUE (access->exportSelection());
            EXPECT_EQ (pathOf (access->lastExportFile()), folders.exportPath ("MirrowellExport.wav"));
            expectFileHolds (access->lastExportFile(), positionsOf (c.runs), mode, 48'000);

            // The next export may take the same name again.
            ASSERT_TRUE (access->lastExportFile().deleteFile());
        }
    }
}

TEST_F (DragOutExport, TheHeaderCarriesTheProcessorsRateOr44100)
{
    start (48'000.0, 120.0);
    record (2'000, true);

    struct Case { double reported; int header; };
    const Case cases[] = { { 96'000.0, 96'000 }, { 0.0, 44'100 }, { -1.0, 44'100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reported);

        // Changes the rate the processor reports without preparing it again, so the recorded ring
        // stays and only the header should differ. A rate of zero or below has to fall back to
        // 44,100.
        proc.setRateAndBufferSizeDetails (c.reported, 512);
        select (500, 1'499, false);

        ASSERT_TRUE (access->exportSelection());
        expectFileHolds (access->lastExportFile(), positionsOf ({ { 500, 1'000 } }), 0, c.header);
        ASSERT_TRUE (access->lastExportFile().deleteFile());
    }
}

TEST_F (DragOutExport, RefusedExportsLeaveNoFileAndKeepTheLastName)
{
    start (48'000.0, 120.0);

    struct Case { const char* what; int recorded; bool freeze; std::int64_t selStart, selEnd; bool wraps; };
    const Case cases[] = {
        { "a live view without a finished capture", 10'000, false, 0, 999, false },
        { "a frozen view of an empty ring", 0, true, 0, 999, false },
        { "an end before the start, not wrapping", 10'000, true, 2'000, 1'000, false },
    };

    // A name no export would choose. It is put back before each attempt, so a refusal that still
    // touched the remembered file would show.
    const auto unchanged = juce::File ("/nowhere/EarlierExport.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // With 0 samples the fill loop never runs, which leaves a frozen view of a cleared ring.
        record (c.recorded, c.freeze);
        select (c.selStart, c.selEnd, c.wraps);
        access->lastExportFile() = unchanged;

        EXPECT_FALSE (access->exportSelection());
        EXPECT_EQ (pathOf (access->lastExportFile()), pathOf (unchanged));
        EXPECT_TRUE (folders.exportNames().empty());
    }

    // The writer refuses a buffer with nothing in it before it chooses a name.
    for (const auto& empty : { juce::AudioBuffer<float> (2, 0), juce::AudioBuffer<float> (0, 16) })
    {
        // One buffer has channels but no samples, the other samples but no channels. Calling the
        // writer directly gets past the selection checks, which would refuse first.
        EXPECT_FALSE (access->writeWavToTemp (empty));
        EXPECT_EQ (pathOf (access->lastExportFile()), pathOf (unchanged));
        EXPECT_TRUE (folders.exportNames().empty());
    }
}

TEST_F (DragOutExport, ARingResetShorterWhileFrozenIsReadOnlyWithinTheRing)
{
    // 400 Hz: 300 s make a ring of 120,000 samples, and either reset leaves 48,000.
    struct Case
    {
        const char* what;
        std::function<void (MirrowellAudioProcessor&)> reset;
        std::int64_t selStart, selEnd;
        bool wraps;
        std::vector<RingRun> runs;
    };

    // The second case keeps the 300 s: 160 × 300 = 48,000. Its start of 100,000 is limited to the
    // last position, 47,999, which gives one sample before the 1,000 from the ring's start. The
    // first case limits its end instead: 40,000 to 47,999 is 8,000 samples.
    const Case cases[] = {
        { "a shorter buffer length", [] (MirrowellAudioProcessor& p) { p.setBufferSeconds (120.0); },
          40'000, 100'000, false, { { 40'000, 8'000 } } },
        { "a lower rate from the host", [] (MirrowellAudioProcessor& p) { p.prepareToPlay (160.0, 512); },
          100'000, 999, true, { { 47'999, 1 }, { 0, 1'000 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        start (400.0, 300.0);
        record (120'000, true);
        ASSERT_EQ (access->validSamples(), 120'000);

        c.reset (proc);
        ASSERT_EQ (proc.getCapacity(), 48'000);

        // New audio in the shorter ring, as a playback capture forces it into a frozen
        // one; the negated pattern proves the file comes from this ring.
        proc.setFrozen (false);
        // Exactly one ring length, so every position is overwritten wherever the writing starts
        // and no sample of the first recording is left to be exported.
        fillRing (48'000, -1.0f);
        proc.setFrozen (true);

        // No live tick since: the editor still believes in the longer ring.
        ASSERT_EQ (access->validSamples(), 120'000);

        select (c.selStart, c.selEnd, c.wraps);
        ASSERT_TRUE (access->exportSelection());
        // The header stays at 400 in both cases: calling prepareToPlay directly does not change
        // the rate that JUCE reports for the processor.
        expectFileHolds (access->lastExportFile(), positionsOf (c.runs), 0, 400, -1.0f);

        // The access object refers to the editor, so it goes first. The next case starts again
        // with a fresh 120,000-sample ring.
        access.reset();
        editor.reset();
        folders.emptyBoth();
    }
}

TEST_F (DragOutExport, EachExportTakesTheFirstFreeName)
{
    start (48'000.0, 120.0);
    record (5'000, true);
    select (1'000, 1'999, false);

    // The first name has no number and counting begins at 2.
    for (const auto* name : { "MirrowellExport.wav", "MirrowellExport2.wav", "MirrowellExport3.wav" })
    {
        ASSERT_TRUE (access->exportSelection());
        EXPECT_EQ (pathOf (access->lastExportFile()), folders.exportPath (name));
    }

    // A later export writes a new file and leaves the earlier ones whole.
    for (const auto* name : { "MirrowellExport.wav", "MirrowellExport2.wav", "MirrowellExport3.wav" })
        expectFileHolds (folders.exportFile (name), positionsOf ({ { 1'000, 1'000 } }), 0, 48'000);

    // The search starts from the plain name for each export, so a freed first name is taken again
    // even though the names with 2 and 3 are still in use.
    ASSERT_TRUE (folders.exportFile ("MirrowellExport.wav").deleteFile());
    ASSERT_TRUE (access->exportSelection());
    EXPECT_EQ (pathOf (access->lastExportFile()), folders.exportPath ("MirrowellExport.wav"));
}

TEST_F (DragOutExport, ANamePlantedByAnotherUserIsSkippedAndLeftAlone)
{
    start (48'000.0, 120.0);
    record (5'000, true);

    const std::string theirs = "another user's file\n";
    // The name the export tries first. `victim` and `missing` are where a link planted there
    // leads, so writing through the link would change or create one of them.
    const auto planted = folders.exports() / "MirrowellExport.wav";
    const auto victim = folders.elsewhere() / "victim.wav";
    const auto missing = folders.elsewhere() / "missing.wav";

    // The dangling link is the hard case: a check that follows links finds nothing there and calls
    // the name free, and an ordinary open would then create the file it points to.
    enum class Plant { regularFile, danglingLink, linkToFile };

    for (const auto plant : { Plant::regularFile, Plant::danglingLink, Plant::linkToFile })
    {
        SCOPED_TRACE ((int) plant);
        folders.emptyBoth();

        switch (plant)
        {
            case Plant::regularFile:  writeText (planted, theirs); break;
            case Plant::danglingLink: fs::create_symlink (missing, planted); break;
            case Plant::linkToFile:   writeText (victim, theirs); fs::create_symlink (victim, planted); break;
        }

        select (1'000, 1'999, false);
        ASSERT_TRUE (access->exportSelection());
        EXPECT_EQ (pathOf (access->lastExportFile()), folders.exportPath ("MirrowellExport2.wav"));
        expectFileHolds (access->lastExportFile(), positionsOf ({ { 1'000, 1'000 } }), 0, 48'000);

        if (plant == Plant::regularFile)
        {
            // symlink_status looks at the entry itself; the plain status function would follow a
            // link and describe its target.
            EXPECT_FALSE (fs::is_symlink (fs::symlink_status (planted)));
            EXPECT_EQ (readText (planted), theirs);
        }
        else
        {
            // Has to stop the test on failure, because read_symlink throws when the entry is no
            // longer a link.
            ASSERT_TRUE (fs::is_symlink (fs::symlink_status (planted)));
            EXPECT_EQ (fs::read_symlink (planted).string(), (plant == Plant::linkToFile ? victim : missing).string());
        }

        if (plant == Plant::linkToFile)
            EXPECT_EQ (readText (victim), theirs);

        EXPECT_FALSE (fs::exists (fs::symlink_status (missing)));
    }
}

TEST_F (DragOutExport, ATemporaryFolderThatIsGoneGivesNoFile)
{
    start (48'000.0, 120.0);
    record (5'000, true);
    select (1'000, 1'999, false);

    // Set only after recording, so the export alone meets the missing folder. The destructor of
    // `folders` restores the variable.
    const auto gone = folders.exports() / "gone";
    ::setenv ("TMPDIR", gone.c_str(), 1);

    // The name is chosen before the open fails, and it is what the editor remembers.
    EXPECT_FALSE (access->exportSelection());
    EXPECT_EQ (pathOf (access->lastExportFile()), (gone / "MirrowellExport.wav").string());
    EXPECT_FALSE (fs::exists (gone));
}

TEST_F (DragOutExport, AReadOfTheRingInStretchesEndsAtTheNextReset)
{
    start (48'000.0, 120.0);

    struct Case
    {
        // `between` runs after the readout has begun and before the stretch is read. Preparing
        // again at the same rate leaves the ring's size as it was, so comparing sizes would not be
        // enough to notice that reset.
        const char* what;
        std::function<void (MirrowellAudioProcessor&)> between;
        int start, count;
        bool read;
    };

    const Case cases[] = {
        { "nothing in between", [] (MirrowellAudioProcessor&) {}, 1'000, 4'096, true },
        { "nothing in between, up to the ring's end", [] (MirrowellAudioProcessor&) {}, 5'760'000 - 100, 100, true },
        { "a stretch past the ring's end", [] (MirrowellAudioProcessor&) {}, 5'760'000 - 100, 101, false },
        { "a stretch before the ring's start", [] (MirrowellAudioProcessor&) {}, -1, 10, false },
        { "a host preparing again at the same rate", [] (MirrowellAudioProcessor& p) { p.prepareToPlay (48'000.0, 512); }, 1'000, 4'096, false },
        { "Refresh", [] (MirrowellAudioProcessor& p) { p.clearRing(); }, 1'000, 4'096, false },
        { "a new buffer length", [] (MirrowellAudioProcessor& p) { p.setBufferSeconds (300.0); }, 1'000, 4'096, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The last case leaves a 300 s ring behind, so the length is set again for each case.
        proc.setBufferSeconds (120.0);
        record (30'000, true);

        const auto readout = proc.beginRingReadout();
        ASSERT_EQ (readout.numChannels, 2);
        ASSERT_EQ (readout.numSamples, 5'760'000);

        c.between (proc);

        juce::AudioBuffer<float> stretch (2, juce::jmax (1, c.count));
        stretch.clear();
        // A stretch is refused whole and not shortened: 5,759,900 + 101 ends one sample past the
        // ring, while 100 samples from the same start just fit.
        ASSERT_EQ (proc.readRingStretch (readout, c.start, c.count, stretch.getArrayOfWritePointers(), 2), c.read);

        for (int i = 0; c.read && i < c.count; ++i)
        {
            const auto p = c.start + i;
            // Only the first 30,000 positions were written since the ring was cleared. The rest
            // must read as silence, as the stretch at the ring's end does throughout.
            const auto written = p < 30'000;
            ASSERT_EQ (stretch.getSample (0, i), written ? patternAt (0, p) : 0.0f) << p;
            ASSERT_EQ (stretch.getSample (1, i), written ? patternAt (1, p) : 0.0f) << p;
        }
    }

    // A live view without a finished capture gives nothing to read at all.
    record (30'000, false);
    EXPECT_EQ (proc.beginRingReadout().numSamples, 0);
}

TEST_F (DragOutExport, AFolderThatCannotHoldTheFileStartsNoDragAndKeepsNoPartOfIt)
{
    // The selection of a failure first seen with a 64 KiB temporary folder: 10,812
    // stereo frames, 86,496 bytes of samples behind the header.
    start (48'000.0, 120.0);
    record (20'000, true);

    const auto firstSelected = 1'000, frames = 10'812;
    // Installed before any fork, so the children inherit the recording starter and no real system
    // drag begins.
    const RecordedFileDrags drags;

    // Makes one complete drag-out and notes what came of it. It runs both in this process, to
    // measure the files, and in the limited children, so it returns plain data and asserts
    // nothing.
    const auto dragOut = [&] (int mode)
    {
        access->viewMode() = mode;
        select (firstSelected, firstSelected + frames - 1, false);
        // The rectangle is set by hand, as `select` leaves it alone. It spans 100 to 299, so the
        // press at 150 falls inside the selection.
        access->selPixelX() = 100;
        access->selPixelW() = 200;

        // A press on the selection and the first drag of it, as the mouse sends them.
        const auto at = editor->getWaveformArea().getPosition() + juce::Point<int> (150, 100);
        const juce::ModifierKeys button (juce::ModifierKeys::leftButtonModifier);
        // Both events carry the same press position; only the current one moves, by 10 pixels,
        // which makes the second a drag.
        const auto event = [&] (juce::Point<int> p, bool dragged)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), button,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(),
                                     juce::Time::getCurrentTime(), at.toFloat(), juce::Time::getCurrentTime(), 1, dragged);
        };

        RecordedFileDrags::dragged().clear();
        editor->mouseDown (event (at, false));
        editor->mouseDrag (event (at + juce::Point<int> (10, 0), true));

        ChildDragOut seen;
        seen.reported = true;
        seen.drags = RecordedFileDrags::dragged().size();
        // Cuts a path that is too long to the array's size and always ends it with a zero.
        RecordedFileDrags::dragged().joinIntoString ("\n").copyToUTF8 (seen.dragged, sizeof (seen.dragged));
        seen.armedAfter = access->dragOutArmed();
        seen.selectionKept = access->selectionActive() && access->selStart() == firstSelected
                             && access->selEnd() == firstSelected + frames - 1 && ! access->selectionWraps();
        return seen;
    };

    // The size of each file when nothing is in the way.
    std::int64_t whole[2] {};

    for (const auto mode : { 0, 1 })
    {
        const auto seen = dragOut (mode);
        ASSERT_EQ (seen.drags, 1);
        whole[mode] = access->lastExportFile().getSize();
        // The file has to be larger than its samples alone: 86,496 bytes in stereo and 43,248 in
        // mono. The exact size is measured and not assumed, because the header's length is the WAV
        // writer's affair.
        ASSERT_GT (whole[mode], (std::int64_t) frames * (mode == 1 ? 4 : 8));
        ASSERT_TRUE (access->lastExportFile().deleteFile());
    }

    struct Case { const char* what; int mode; std::int64_t room; };
    // The limits close in on the boundary from both sides: one byte less than the measured size
    // must fail and the exact size must succeed. That catches an error that only appears when the
    // last buffered bytes are flushed or the header is rewritten.
    const Case cases[] = {
        { "no room at all", 0, 0 },
        { "room for part of the header", 0, 40 },
        { "room for the stream's first buffer", 0, 32'768 },
        { "a 64 KiB folder", 0, 65'536 },
        { "all but the last byte", 0, whole[0] - 1 },
        { "all but the last byte, mono", 1, whole[1] - 1 },
        { "room for exactly the file", 0, whole[0] },
        { "room for exactly the file, mono", 1, whole[1] },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folders.emptyBoth();

        // The child works on a copy of the editor and the ring, so nothing it does changes the
        // state the next case starts from. Only the files are shared, and the parent checks those
        // itself.
        const auto seen = inChildWithFileSizeLimit ((rlim_t) c.room, [&] { return dragOut (c.mode); });
        ASSERT_TRUE (seen.reported);

        // Whether or not the file fits, the drag-out must be disarmed and the selection kept, so
        // the user can try again.
        EXPECT_FALSE (seen.armedAfter);
        EXPECT_TRUE (seen.selectionKept);

        const auto fits = c.room >= whole[c.mode];

        if (! fits)
        {
            EXPECT_EQ (seen.drags, 0) << seen.dragged;
            EXPECT_TRUE (folders.exportNames().empty());
            continue;
        }

        // The drag hands over the one file, and it holds every selected frame.
        ASSERT_EQ (seen.drags, 1);
        EXPECT_EQ (std::string (seen.dragged), folders.exportPath ("MirrowellExport.wav"));
        EXPECT_EQ (folders.exportNames(), std::vector<std::string> { "MirrowellExport.wav" });
        EXPECT_EQ (folders.exportFile ("MirrowellExport.wav").getSize(), whole[c.mode]);
        expectFileHolds (folders.exportFile ("MirrowellExport.wav"), positionsOf ({ { firstSelected, frames } }), c.mode, 48'000);
    }
}

//==============================================================================
TEST (ExclusiveFileCreation, TakenNamesAndFailuresAreToldApart)
{
    const TemporaryFolders folders;
    const std::string theirs = "another user's file\n";
    const auto name = folders.exports() / "Exclusive.wav";
    const auto victim = folders.elsewhere() / "victim.wav";

    // `created` and `taken` are separate because a failure has two kinds: a taken name is worth
    // trying again under another name, a missing folder is not.
    struct Case
    {
        const char* what;
        std::function<void()> plant;
        fs::path path;
        bool created, taken;
    };

    const Case cases[] = {
        { "a free name", [] {}, name, true, false },
        { "a regular file", [&] { writeText (name, theirs); }, name, false, true },
        { "a dangling link", [&] { fs::create_symlink (folders.elsewhere() / "missing.wav", name); }, name, false, true },
        { "a link to a file", [&] { writeText (victim, theirs); fs::create_symlink (victim, name); }, name, false, true },
        { "a folder", [&] { fs::create_directory (name); }, name, false, true },
        { "a folder that does not exist", [] {}, folders.exports() / "gone" / "Exclusive.wav", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folders.emptyBoth();
        c.plant();

        // Starts as the opposite of the expected answer, so the function has to set it in each
        // case, whether it creates the file or not.
        bool taken = ! c.taken;
        auto stream = mirrowell::createFileExclusively (fileAt (c.path), taken);

        EXPECT_EQ (stream != nullptr, c.created);
        EXPECT_EQ (taken, c.taken);

        if (stream != nullptr)
        {
            EXPECT_TRUE (stream->writeText ("ours", false, false, nullptr));
            // Destroying the stream writes out its buffer and closes the file; read before that,
            // the text could still be missing.
            stream.reset();
            EXPECT_EQ (readText (c.path), "ours");
        }

        // Looks at the entry without following links, so it covers just the cases with a regular
        // file: a new one holds our text, an existing one still holds theirs.
        if (fs::is_regular_file (fs::symlink_status (name)))
            EXPECT_EQ (readText (name), c.created ? "ours" : theirs);

        if (fs::exists (victim))
            EXPECT_EQ (readText (victim), theirs);

        EXPECT_FALSE (fs::exists (folders.elsewhere() / "missing.wav"));
    }
}

TEST (ExclusiveFileCreation, TheFirstFreeNameSkipsFilesAndLinks)
{
    const TemporaryFolders folders;
    const auto folder = fileAt (folders.exports());

    // The first name is a file and the second a dangling link, so the search has to pass over two
    // kinds of taken name before it reaches Take3.wav.
    writeText (folders.exports() / "Take.wav", "taken");
    fs::create_symlink (folders.elsewhere() / "missing.wav", folders.exports() / "Take2.wav");

    juce::File chosen;
    auto stream = mirrowell::createFirstFreeFile (folder, "Take", ".wav", chosen);

    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (pathOf (chosen), pathOf (folder.getChildFile ("Take3.wav")));
    stream.reset();
    EXPECT_TRUE (chosen.existsAsFile());
    EXPECT_FALSE (fs::exists (folders.elsewhere() / "missing.wav"));
    EXPECT_EQ (readText (folders.exports() / "Take.wav"), "taken");

    // A folder that cannot take a file at all stops at the first name.
    const auto gone = folder.getChildFile ("gone");
    // With the folder missing, every further name would fail in the same way, so a search that
    // went on after such a failure would never end. `chosen` still receives the name that was
    // tried.
    EXPECT_EQ (mirrowell::createFirstFreeFile (gone, "Take", ".wav", chosen), nullptr);
    EXPECT_EQ (pathOf (chosen), pathOf (gone.getChildFile ("Take.wav")));
    EXPECT_FALSE (gone.exists());
}

TEST (ExclusiveFileCreation, TheStreamWritesAndSeeksThroughItsBuffer)
{
    const TemporaryFolders folders;
    const auto path = folders.exports() / "Seek.bin";

    // Writes of an odd size that cross the 32,768-byte buffer, one larger than the
    // buffer that goes past it, then a seek back into written data and one to the
    // end, as the WAV writer does for its header.
    std::vector<char> expected (150'000);

    // The second term shifts the repeating pattern, so data misplaced by a whole buffer shows:
    // byte 0 is 0, while byte 32,768 has the value 130.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = (char) (i * 7 + i / 251);

    bool taken = true;
    auto stream = mirrowell::createFileExclusively (fileAt (path), taken);
    ASSERT_NE (stream, nullptr);

    for (size_t done = 0; done < expected.size();)
    {
        // Five writes of 7,777 reach 38,885, the fifth crossing 32,768. The 70,001 bytes then lead
        // to 108,886, five more small writes to 147,771, and the last one is cut to 2,229 to end
        // at 150,000.
        const auto n = std::min<size_t> (done == 7'777 * 5 ? 70'001 : 7'777, expected.size() - done);
        ASSERT_TRUE (stream->write (expected.data() + done, n));
        done += n;
    }

    EXPECT_EQ (stream->getPosition(), 150'000);

    // Position 40,000 lies inside the large write, so the four bytes must replace data that was
    // already written without moving the end of the file.
    ASSERT_TRUE (stream->setPosition (40'000));
    ASSERT_TRUE (stream->write ("HEAD", 4));
    EXPECT_EQ (stream->getPosition(), 40'004);
    std::memcpy (expected.data() + 40'000, "HEAD", 4);

    // Back to the end: one byte more makes the file 150,001 long, which shows that the earlier
    // seek neither cut it short nor left a gap.
    ASSERT_TRUE (stream->setPosition (150'000));
    ASSERT_TRUE (stream->write ("!", 1));
    expected.push_back ('!');
    // The first close reports whether everything reached the file. After it the stream accepts
    // nothing, and a second close fails instead of repeating the success.
    EXPECT_TRUE (stream->close());
    EXPECT_FALSE (stream->write ("?", 1));
    EXPECT_FALSE (stream->close());
    stream.reset();

    juce::MemoryBlock written;
    ASSERT_TRUE (fileAt (path).loadFileAsData (written));
    ASSERT_EQ (written.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (written.getData(), expected.data(), expected.size()), 0);
}
