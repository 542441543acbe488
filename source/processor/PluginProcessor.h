#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <mutex>

struct MirrowellProcessorTestAccess;

/** Stereo pass-through that keeps the newest 2, 5 or 10 minutes of its input in a
    capture ring and records playback captures for the editor.

    Threads: the host's audio thread runs processBlock only. The message thread runs
    the editor and every operation it calls. prepareToPlay and the state calls come
    on threads of the host's choosing. The audio thread never locks, waits or
    allocates: a ring reset waits for the block in flight instead (see
    runExclusiveRingReset).
*/
class MirrowellAudioProcessor : public juce::AudioProcessor
{
public:
    MirrowellAudioProcessor();
    ~MirrowellAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //============================================================================== capture ring, message thread
    void setBufferSeconds (double seconds);
    void clearRing();
    static double snapBufferSeconds (double seconds);

    /** Refreshes the newest (at most 4096) positions of a mirror of the ring's shape.
        Lock-free; gives false while the ring is being reset. */
    bool copyRecent (juce::AudioBuffer<float>& mirror, int& capacity, int& validSamples,
                     int& channels, int& writePosOut);

    /** Copies the ring positions start … start + count - 1 (wrapping) into a mirror
        of the ring's shape, so that a capture is whole even where the ticks' copies missed it. */
    bool copyRange (juce::AudioBuffer<float>& mirror, int start, int count);

    /** A full copy of the ring for an export, or an empty buffer when the view is
        live without a finished capture, a reset holds the ring, or memory is short. */
    juce::AudioBuffer<float> snapshotRing();

    /** What an export reading the ring a stretch at a time needs to know of it: its
        shape, and which reset it belongs to. Empty when the view is live without a
        finished capture, or a reset holds the ring. */
    struct RingReadout
    {
        int numChannels = 0, numSamples = 0;
        std::uint64_t resetCount = 0;
    };

    RingReadout beginRingReadout();

    /** Copies ring positions start … start + count - 1 (not wrapping) into the first
        numChannels channels of dest, as snapshotRing would have held them, while
        the ring is still the one the readout describes. False when a reset came
        in between or holds the ring now, or the stretch is not inside the ring. */
    bool readRingStretch (const RingReadout& readout, int start, int count, float* const* dest, int numChannels);

    int getCapacity() const;
    double getBufferSeconds() const;
    float getRmsLevel() const;
    int getWritePos() const;

    //============================================================================== playback capture, message thread
    bool consumeNewCapture (int& start, int& end);
    bool consumeTransportStarted();
    bool consumeReaperHint();
    void clearCaptureDone();
    void setFrozen (bool shouldFreeze);
    bool isFrozen() const;
    void setPlaybackCaptureEnabled (bool enabled);
    bool isPlaybackCaptureEnabled() const;
    void resetPlaybackCapture();

    //============================================================================== settings, message thread
    void setHueAndGrid (float hue, bool grid);
    void setEditorSize (int width, int height);

    //============================================================================== view settings
    // Read by the editor when it is built and written by it (zoom, amplitude)
    // on the message thread, while the host's state calls may run on another
    // thread: atomics keep those overlaps free of data races.
    std::atomic<float> zoomFactor { 1.0f };
    std::atomic<float> ampScale { 1.0f };
    std::atomic<float> hueOffset { 0.0f };
    std::atomic<bool> showGrid { false };
    std::atomic<int> editorWidth { 900 };
    std::atomic<int> editorHeight { 420 };

private:
    friend struct MirrowellProcessorTestAccess;

    void resetRingFor (double rate);
    void restartPositions();
    template <typename ResetSteps>
    void runExclusiveRingReset (ResetSteps&& steps);
    bool beginRingUse() noexcept;
    void endRingUse() noexcept;

    void armCaptureAtTransportStart (int blockStart);
    void updateCapture (int blockStart, int numSamples, bool playing, bool justStopped,
                        bool hasSound, int firstLoud, int lastLoud, double blockRate,
                        int capacity, int newWritePos);
    void finishCapture (int end);

    void readSettings();

    //==============================================================================
    bool wasPlaying = false;                               // audio thread
    std::atomic<bool> newCaptureReady { false };           // any thread
    std::atomic<bool> transportStarted { false };          // any thread
    std::atomic<int> captureStart { 0 };                   // any thread
    std::atomic<std::int64_t> capturedLength { 0 };        // any thread
    std::atomic<bool> capturing { false };                 // any thread
    std::atomic<int> captureEnd { 0 };                     // any thread
    std::atomic<bool> playbackCaptureEnabled { true };     // any thread
    std::atomic<bool> captureDone { false };               // any thread
    std::atomic<int> publishedWritePos { 0 };              // any thread
    std::atomic<int> publishedSamplesWritten { 0 };        // any thread
    bool freeRunCapture = false;                           // audio thread
    int silenceRun = 0;                                    // audio thread
    int lastSoundEnd = 0;                                  // audio thread
    std::atomic<bool> ringBusy { false };                  // any thread
    std::atomic<int> ringCapacity { 0 };                   // any thread
    std::atomic<std::int64_t> finalCapturedLength { 0 };   // any thread
    std::atomic<double> bufferSeconds { 120.0 };           // any thread
    juce::AudioBuffer<float> ring;                         // samples: audio thread writes, readers use atomic refs; shape: resets only
    std::atomic<int> writePos { 0 };                       // audio thread, reset by the resets; relaxed
    std::atomic<double> sampleRate { 44100.0 };            // any thread
    std::mutex ringLock;                                   // resets, snapshotRing and readRingStretch
    std::uint64_t ringResets = 0;                          // guarded by ringLock
    std::atomic<bool> frozen { false };                    // any thread
    std::atomic<int> samplesWritten { 0 };                 // audio thread, reset by the resets
    std::atomic<bool> ringFull { false };                  // audio thread, reset by the resets
    std::atomic<float> rmsLevel { 0.0f };                  // any thread
    std::atomic<bool> audioSeen { false };                 // any thread
    std::unique_ptr<juce::PropertiesFile> settings;        // any thread (guarded by its own lock)
    juce::String hostDescription;                          // set once by the constructor
    bool hostIsReaper = false;                             // set once by the constructor
    std::atomic<bool> reaperHintPending { false };         // any thread
    std::atomic<bool> reaperHintArmedOnce { false };       // audio thread

    // Blocks and copies that are inside the ring right now; a reset waits for
    // this to reach zero before it touches the ring's memory.
    std::atomic<int> ringUsers { 0 };
    // The message thread cannot clear the audio thread's plain capture fields
    // without racing a block in flight, so it asks the next block to.
    std::atomic<bool> captureResetRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirrowellAudioProcessor)
};
