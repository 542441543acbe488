#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** A few threads that help the message thread draw a frame: the tasks of one call
    are shared among them and the calling thread, and the call returns when every
    task has run. One set serves every window of the process (take it through a
    juce::SharedResourcePointer); calls from two threads at once take turns.

    A frame makes several calls one after another, so a call must cost little more
    than its tasks: each helper sleeps on an event of its own and is woken for a
    call, with nothing allocated. Drawing only ever waits here for its own tasks: no
    task waits for anything. */
class RenderWorkers
{
public:
    RenderWorkers();
    ~RenderWorkers();

    /** Runs task (0) … task (count - 1), each once, and returns when all have run. */
    void run (int count, const std::function<void (int)>& task);

    /** The threads that run tasks besides the caller. */
    int helpers() const { return (int) threads.size(); }

private:
    class Helper;

    /** Takes the call's tasks one by one until none is left. */
    void work();

    std::vector<std::unique_ptr<Helper>> threads;
    juce::CriticalSection oneCallAtATime;

    // Of the call in hand: its tasks, the next to take, its helpers still working,
    // and the signal of the last.
    const std::function<void (int)>* tasks = nullptr;
    int taskCount = 0;
    std::atomic<int> next { 0 }, running { 0 };
    juce::WaitableEvent allDone;
};
