#include "RenderWorkers.h"

namespace
{
    // A frame has at most five shapes to make, and its colouring is split as many ways.
    int helpersFor (int cpus) { return juce::jlimit (0, 4, cpus - 1); }
}

RenderWorkers::RenderWorkers()
    : numHelpers (helpersFor (juce::SystemStats::getNumCpus())),
      pool (juce::jmax (1, numHelpers))
{
}

RenderWorkers::~RenderWorkers()
{
    pool.removeAllJobs (true, 10000);
}

void RenderWorkers::run (int count, const std::function<void (int)>& task)
{
    if (count <= 0)
        return;

    const juce::ScopedLock turn (oneCallAtATime);

    std::atomic<int> next { 0 };
    const auto work = [&]
    {
        for (auto i = next.fetch_add (1); i < count; i = next.fetch_add (1))
            task (i);
    };

    // Each helper's job ends by saying so: the tasks and their counter live on this
    // stack, so the call waits for every job to have left them, not only for the tasks.
    const auto jobs = juce::jmin (numHelpers, count - 1);
    running.store (jobs, std::memory_order_relaxed);

    for (int j = 0; j < jobs; ++j)
        pool.addJob ([this, &work]
        {
            work();

            if (running.fetch_sub (1, std::memory_order_acq_rel) == 1)
                allDone.signal();
        });

    work();

    if (jobs > 0)
        allDone.wait();
}
