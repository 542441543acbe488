#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>

/** A thread that makes a frame's picture while the message thread goes on: the tick
    hands it the frame it has just asked to be painted, and the paint, which comes a
    few milliseconds later, finds it made. One job runs at a time. */
class FramePreparer  : private juce::Thread
{
public:
    FramePreparer();
    ~FramePreparer() override;

    /** Runs the job on the thread; a job still running is waited for first. */
    void start (std::function<void()> job);

    /** Returns once no job is running. */
    void finish();

private:
    void run() override;

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool running = false, quitting = false;
};
