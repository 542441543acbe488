/*
 * Plays scripted blocks of sound, silence and transport changes, and checks which span of the ring
 * becomes a capture. A loud sample starts a free-running capture that silence ends; a transport
 * start begins one that the stop ends. A finished capture waits until consumeNewCapture takes it,
 * and a separate done flag holds a frozen ring still. Positions count from the last prepare, so
 * each expected span is the sum of the blocks run since then.
 */
#include "ProcessorFixture.h"

/** Playback Capture on (as every new processor has it), 48 kHz, 120 s ring. */
class PlaybackCapture : public ProcessorFixture
{
protected:
    // Tests that need a small ring prepare again, which clears this one and restarts positions at
    // 0.
    void SetUp() override { prepare (48000.0); }

    void startTransport() { playHead.playing = true; }
    void stopTransport() { playHead.playing = false; }

    std::pair<int, int> takeCapture()
    {
        int start = -1, end = -1;
        // EXPECT is used because ASSERT needs a function that returns void. Taking is one-time, so
        // a second call needs a new capture.
        EXPECT_TRUE (proc.consumeNewCapture (start, end));
        return { start, end };
    }
};

TEST_F (PlaybackCapture, AClickRecordsFromItsFirstToPastItsLastLoudSample)
{
    runSilence (1000);
    // Negative samples on one channel are enough: loudness goes by magnitude on either channel.
    runBlock (512, [] (int ch, int i) { return (ch == 1 && (i == 100 || i == 300)) ? -0.5f : 0.0f; });

    EXPECT_TRUE (access.capturing());
    EXPECT_TRUE (access.freeRunCapture());

    // The silence limit is 4800 samples at 48 kHz, counted in whole blocks.
    for (int i = 0; i < 9; ++i)
        runSilence (512);

    // The clicking block has 211 silent samples after its last click. Together with 4608 they
    // would pass 4800, so this also shows that a block with sound adds nothing to the silence.
    EXPECT_TRUE (access.capturing()) << "4608 silent samples are not yet 100 ms";
    runSilence (512);
    EXPECT_FALSE (access.capturing());
    EXPECT_TRUE (access.captureDone());

    // The span runs from 1000 + 100 to one past 1000 + 300; the end is exclusive.
    EXPECT_EQ (takeCapture(), std::make_pair (1100, 1301));
    EXPECT_EQ (access.finalCapturedLength(), 0) << "a free-running capture counts no length";

    int start, end;
    EXPECT_FALSE (proc.consumeNewCapture (start, end)) << "taken once";
}

TEST_F (PlaybackCapture, SoundOnTheLastRingPositionEndsTheCaptureAtTheWritePosition)
{
    access.setBufferSecondsField (120.0);
    prepare (10.0); // 1,200 samples; the silence limit is one sample
    runSilence (1100);
    runClick (100, 99, 0.5f); // the click lands on position 1,199

    // One past position 1,199 wraps to 0, the same value as when no sound was heard. The end
    // therefore falls back to the write position, 50.
    EXPECT_EQ (access.lastSoundEnd(), 0);
    runSilence (50);

    EXPECT_EQ (takeCapture(), std::make_pair (1199, 50));
}

TEST_F (PlaybackCapture, TheTransportRecordsFromStartToStop)
{
    runSilence (700);
    startTransport();
    for (int i = 0; i < 4; ++i)
        runSilence (512);

    EXPECT_TRUE (proc.consumeTransportStarted());
    EXPECT_FALSE (proc.consumeTransportStarted());
    // The start is the write position before the first playing block, so that block is part of the
    // capture.
    EXPECT_EQ (access.captureStart(), 700);

    stopTransport();
    runSilence (512);

    EXPECT_EQ (access.finalCapturedLength(), 4 * 512) << "the stop block is not counted";
    // The silent stop block is still in the span, which ends at 700 + 2560 = 3260, although the
    // counted length leaves it out.
    EXPECT_EQ (takeCapture(), std::make_pair (700, 700 + 5 * 512));
}

TEST_F (PlaybackCapture, AStopOnABlockWithSoundEndsPastItsLastLoudSample)
{
    startTransport();
    runConstant (512, 0.5f);
    stopTransport();
    runClick (512, 40, 0.5f);

    // Sound in the stop block sets the end: 512 + 40 + 1 = 553 instead of the block's end at 1024.
    EXPECT_EQ (takeCapture(), std::make_pair (0, 512 + 41));
}

TEST_F (PlaybackCapture, RecordingCountsAsPlaying)
{
    playHead.recording = true;
    runSilence (512);
    playHead.recording = false;
    runSilence (512);

    EXPECT_EQ (takeCapture(), std::make_pair (0, 1024));
}

TEST_F (PlaybackCapture, ATransportStartGivesUpAWaitingCapture)
{
    runClick (512, 10, 0.5f);
    for (int i = 0; i < 10; ++i)
        runSilence (512);
    // Ten silent blocks make 5120 samples, enough to pass the limit of 4800.
    ASSERT_TRUE (access.newCaptureReady());

    startTransport();
    runSilence (512);

    EXPECT_FALSE (access.newCaptureReady());
    EXPECT_FALSE (access.captureDone());
    EXPECT_TRUE (access.capturing());
    // The new start lies after the one click block and the ten silent ones: 11 x 512 = 5632.
    EXPECT_EQ (access.captureStart(), 11 * 512);
}

TEST_F (PlaybackCapture, ATransportStartDuringAFreeRunningCaptureKeepsItFree)
{
    runClick (512, 10, 0.5f);
    startTransport();
    runConstant (512, 0.5f);

    // The start moves from the click at 10 to the block where the transport started, yet the
    // capture still ends by silence.
    EXPECT_EQ (access.captureStart(), 512);
    EXPECT_TRUE (access.freeRunCapture());

    for (int i = 0; i < 10; ++i)
        runSilence (512);

    EXPECT_FALSE (access.capturing()) << "silence ends it although the transport plays";
    EXPECT_EQ (takeCapture(), std::make_pair (512, 1024));
}

TEST_F (PlaybackCapture, AFrozenViewTakesBlocksOnlyForARunningCapture)
{
    runSilence (100);
    proc.setFrozen (true);

    runSilence (100);
    EXPECT_EQ (access.publishedWritePos(), 100) << "silence with the transport stopped is dropped";

    startTransport();
    runConstant (100, 0.25f);
    EXPECT_EQ (access.publishedWritePos(), 200) << "the transport forces blocks in";

    // A silent stop block is dropped, so the capture goes on.
    stopTransport();
    // The drop is decided before the stop takes effect, so the capture does not see this block at
    // all.
    runSilence (100);
    EXPECT_EQ (access.publishedWritePos(), 200);
    EXPECT_TRUE (access.capturing());
    EXPECT_FALSE (access.newCaptureReady());
}

TEST_F (PlaybackCapture, AHeldCaptureKeepsAFrozenRingStill)
{
    startTransport();
    runConstant (512, 0.5f);
    stopTransport();
    runSilence (512);
    ASSERT_TRUE (access.captureDone());
    proc.setFrozen (true);

    // This block is loud but is dropped, because the finished capture holds the frozen ring.
    runConstant (512, 0.5f);
    startTransport(); // the arm releases the hold, so this block is forced in
    runConstant (512, 0.5f);

    EXPECT_EQ (access.publishedWritePos(), 3 * 512);
}

TEST_F (PlaybackCapture, AShortSpanTakesItsStartFromTheCountedLength)
{
    access.setBufferSecondsField (120.0);
    prepare (400.0); // 48,000 samples

    struct Case { int start, end; std::int64_t length; int expectedStart; };
    // A start less than 256 positions before the end is replaced by end minus length, wrapped into
    // the ring, if a length was counted. Row one: 1100 - 48,050 = -46,950, plus 48,000 gives 1050.
    // Last row: 5,000,000 leaves 8,000 after 104 rings, and 10 - 8,000 wraps to 40,010.
    const Case cases[] = {
        { 1000,   1100, 48'050, 1050 },   // the capture went round the ring
        { 1000,   1100, 0,      1000 },   // no length counted
        { 1000,   1256, 5000,   1000 },   // 256 apart: the start stands
        { 1000,   1255, 5000,   44'255 },
        { 47'900, 10,   500,    47'510 }, // a span across the end of the ring
        { 47'900, 10,   5'000'000, 40'010 }, // a length of many rings
    };

    for (const auto& c : cases)
    {
        access.setCaptureState (c.start, c.end, c.length);
        EXPECT_EQ (takeCapture(), std::make_pair (c.expectedStart, c.end)) << c.start << "…" << c.end;
    }
}

TEST_F (PlaybackCapture, ACaptureOnAnEmptyRingIsLost)
{
    proc.prepareToPlay (0.0, 512);
    access.setCaptureState (10, 20, 0);
    int start = -1, end = -1;

    EXPECT_FALSE (proc.consumeNewCapture (start, end));
    EXPECT_EQ (start, -1);
    // The refusal also drops the waiting capture, so it will not turn up later on a new ring.
    EXPECT_FALSE (access.newCaptureReady());
}

TEST_F (PlaybackCapture, OnlyUnfreezingReleasesTheHold)
{
    runClick (512, 10, 0.5f);
    for (int i = 0; i < 10; ++i)
        runSilence (512);
    ASSERT_TRUE (access.captureDone());

    proc.setFrozen (true);
    EXPECT_TRUE (access.captureDone());
    EXPECT_TRUE (access.newCaptureReady());

    // Unfreezing lets go of the ring but not of the capture, which can still be taken.
    proc.setFrozen (false);
    EXPECT_FALSE (access.captureDone());
    EXPECT_TRUE (access.newCaptureReady());

    runClick (512, 10, 0.5f);
    for (int i = 0; i < 10; ++i)
        runSilence (512);
    proc.clearCaptureDone();
    EXPECT_FALSE (access.captureDone());
}

TEST_F (PlaybackCapture, SwitchingOffClearsEverythingAndOnArmsNothing)
{
    startTransport();
    runClick (512, 10, 0.5f);
    stopTransport();
    runSilence (512);
    startTransport();
    runClick (512, 10, 0.5f);
    // At this point a capture is running and its length is being counted, so the resets below have
    // something to clear.
    ASSERT_TRUE (access.capturing());

    proc.setPlaybackCaptureEnabled (false);

    EXPECT_FALSE (access.capturing());
    EXPECT_FALSE (access.captureDone());
    EXPECT_FALSE (access.newCaptureReady());
    EXPECT_FALSE (access.transportStarted());
    EXPECT_EQ (access.captureStart(), 0);
    EXPECT_EQ (access.captureEnd(), 0);
    EXPECT_EQ (access.capturedLength(), 0);
    EXPECT_EQ (access.finalCapturedLength(), 0);

    proc.setPlaybackCaptureEnabled (true);
    // The play head still says playing. Only a change from stopped to playing arms a capture, and
    // switching on must not look like one.
    runSilence (512);

    EXPECT_FALSE (access.capturing()) << "a transport that already plays arms nothing";
    EXPECT_FALSE (proc.consumeTransportStarted());
}

TEST_F (PlaybackCapture, SwitchingOffEndsAFreeRunningCaptureForGood)
{
    runClick (512, 10, 0.5f);
    ASSERT_TRUE (access.freeRunCapture());

    proc.setPlaybackCaptureEnabled (false);
    proc.setPlaybackCaptureEnabled (true);
    runSilence (512);

    EXPECT_FALSE (access.freeRunCapture());
    EXPECT_EQ (access.silenceRun(), 0);
    EXPECT_EQ (access.lastSoundEnd(), 0);

    // A stop with no capture running still hands one over, ending at the stop.
    startTransport();
    runSilence (512);
    proc.setPlaybackCaptureEnabled (false);
    proc.setPlaybackCaptureEnabled (true);
    stopTransport();
    runSilence (512);

    // Four blocks have been written since the prepare. Switching off put the start back to 0, so
    // the span covers all of them.
    EXPECT_EQ (takeCapture(), std::make_pair (0, 4 * 512));
}
