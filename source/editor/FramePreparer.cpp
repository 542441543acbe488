/*
 * Runs one job at a time on a thread that lives as long as the object. One condition variable
 * signals both a job posted and a job done, so each wait tests its own predicate under the mutex.
 */
#include "FramePreparer.h"

FramePreparer::FramePreparer()  : juce::Thread ("Frame preparer")
{
    startThread();
}

FramePreparer::~FramePreparer()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quitting = true;
    }

    changed.notify_all();
    // No time limit: a job in progress ends before the members are destroyed.
    stopThread (-1);
}

void FramePreparer::start (std::function<void()> newJob)
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return ! running; });
    job = std::move (newJob);
    running = true;
    lock.unlock();
    changed.notify_all();
}

void FramePreparer::finish()
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return ! running; });
}

void FramePreparer::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        changed.wait (lock, [this] { return running || quitting; });

        if (quitting)
            return;

        // The job runs unlocked: the thread that handed it over only waits for it.
        lock.unlock();
        job();
        lock.lock();

        // Cleared before the lock is released, so the job's captures are gone when finish()
        // returns.
        job = nullptr;
        running = false;
        changed.notify_all();
    }
}
