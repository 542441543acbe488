#include "RenderWorkers.h"

namespace
{
    // More helpers than this did not make a large frame sooner (measured with eleven),
    // only dearer.
    int helpersFor (int cpus) { return juce::jlimit (0, 7, cpus - 1); }
}

class RenderWorkers::Helper  : public juce::Thread
{
public:
    explicit Helper (RenderWorkers& o) : juce::Thread ("Frame helper"), owner (o) {}

    ~Helper() override { stopThread (10000); }

    void run() override
    {
        for (;;)
        {
            wait (-1);

            if (threadShouldExit())
                return;

            owner.work();

            if (owner.running.fetch_sub (1, std::memory_order_acq_rel) == 1)
                owner.allDone.signal();
        }
    }

private:
    RenderWorkers& owner;
};

RenderWorkers::RenderWorkers()
{
    for (int i = helpersFor (juce::SystemStats::getNumCpus()); --i >= 0;)
    {
        threads.push_back (std::make_unique<Helper> (*this));
        threads.back()->startThread();
    }
}

RenderWorkers::~RenderWorkers()
{
    threads.clear();
}

void RenderWorkers::work()
{
    for (auto i = next.fetch_add (1, std::memory_order_relaxed); i < taskCount; i = next.fetch_add (1, std::memory_order_relaxed))
        (*tasks) (i);
}

void RenderWorkers::run (int count, const std::function<void (int)>& task)
{
    if (count <= 0)
        return;

    const juce::ScopedLock turn (oneCallAtATime);

    // The call's tasks and counters are set before any helper is woken (the wake
    // hands them over), and the call waits for every woken helper to have left them.
    tasks = &task;
    taskCount = count;
    next.store (0, std::memory_order_relaxed);

    const auto woken = juce::jmin (helpers(), count - 1);
    running.store (woken, std::memory_order_relaxed);

    for (int j = 0; j < woken; ++j)
        threads[(size_t) j]->notify();

    work();

    if (woken > 0)
        allDone.wait();
}
