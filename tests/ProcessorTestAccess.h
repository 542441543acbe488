/*
 * Lets tests look into the processor and steer it without a host. Most getters load an atomic, so
 * each returns one moment's value, and two called in a row may belong to different moments while
 * an audio thread runs. A few setters force states that are hard to reach at a chosen time. The
 * play head below stands in for the host's transport: a test changes its flags, and whoever asks
 * for the position gets them.
 */
#pragma once

#include "processor/PluginProcessor.h"
#include "processor/HostDetection.h"

#include <atomic>

/** Reaches the processor's private state, for tests only. */
struct MirrowellProcessorTestAccess
{
    explicit MirrowellProcessorTestAccess (MirrowellAudioProcessor& p) : proc (p) {}

    // The live buffer, not a copy, and without any lock, so look at it only while no other thread
    // is writing to it.
    juce::AudioBuffer<float>& ring() { return proc.ring; }
    int writePos() const { return proc.writePos.load(); }
    int samplesWritten() const { return proc.samplesWritten.load(); }
    int publishedWritePos() const { return proc.publishedWritePos.load(); }
    int publishedSamplesWritten() const { return proc.publishedSamplesWritten.load(); }
    bool ringFull() const { return proc.ringFull.load(); }
    bool audioSeen() const { return proc.audioSeen.load(); }
    void setRingBusy (bool busy) { proc.ringBusy.store (busy); }
    int ringCapacity() const { return proc.ringCapacity.load(); }
    double sampleRate() const { return proc.sampleRate.load(); }
    double bufferSeconds() const { return proc.bufferSeconds.load(); }
    // Changes only the stored number: the ring keeps its size, so the two disagree until something
    // reallocates it.
    void setBufferSecondsField (double s) { proc.bufferSeconds.store (s); }

    bool capturing() const { return proc.capturing.load(); }
    bool captureDone() const { return proc.captureDone.load(); }
    bool newCaptureReady() const { return proc.newCaptureReady.load(); }
    bool transportStarted() const { return proc.transportStarted.load(); }
    int captureStart() const { return proc.captureStart.load(); }
    int captureEnd() const { return proc.captureEnd.load(); }
    std::int64_t capturedLength() const { return proc.capturedLength.load(); }
    std::int64_t finalCapturedLength() const { return proc.finalCapturedLength.load(); }
    bool freeRunCapture() const { return proc.freeRunCapture; }
    int silenceRun() const { return proc.silenceRun; }
    int lastSoundEnd() const { return proc.lastSoundEnd; }
    bool reaperHintPending() const { return proc.reaperHintPending.load(); }
    void setHostIsReaper (bool isReaper) { proc.hostIsReaper = isReaper; }
    bool hostIsReaper() const { return proc.hostIsReaper; }
    const juce::String& hostDescription() const { return proc.hostDescription; }
    juce::PropertiesFile* settings() { return proc.settings.get(); }

    void setCaptureState (int start, int end, std::int64_t finalLength)
    {
        proc.captureStart.store (start);
        proc.captureEnd.store (end);
        proc.finalCapturedLength.store (finalLength);
        // Raised last, so that a thread which sees the flag also finds the three values stored
        // before it.
        proc.newCaptureReady.store (true);
    }

    MirrowellAudioProcessor& proc;
};

/** A play head whose transport the test moves. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // With no position to give, an empty Optional is returned, which is a different answer
        // from a stopped transport.
        if (! hasPosition.load())
            return {};

        PositionInfo info;
        info.setIsPlaying (playing.load());
        info.setIsRecording (recording.load());
        return info;
    }

    // Atomic: the stress test moves the transport while the audio thread reads it.
    std::atomic<bool> hasPosition { true };
    std::atomic<bool> playing { false };
    std::atomic<bool> recording { false };
};
