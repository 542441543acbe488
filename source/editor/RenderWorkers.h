#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** A few threads that help the message thread draw a frame: the tasks of one call
    are shared among them and the calling thread, and the call returns when every
    task has run. One set serves every window of the process (take it through a
    juce::SharedResourcePointer); calls from two threads at once take turns.

    Drawing only ever waits here for its own tasks: no task waits for anything. */
class RenderWorkers
{
public:
    RenderWorkers();
    ~RenderWorkers();

    /** Runs task (0) … task (count - 1), each once, and returns when all have run. */
    void run (int count, const std::function<void (int)>& task);

    /** The threads that run tasks besides the caller. */
    int helpers() const { return numHelpers; }

private:
    const int numHelpers;
    juce::ThreadPool pool;
    juce::CriticalSection oneCallAtATime;

    // Of the call in hand: its helpers still running, and the signal of the last.
    std::atomic<int> running { 0 };
    juce::WaitableEvent allDone;
};
