// What one thread's reading stage has read, for the progress line, which reads it from the walk's
// thread: the bytes fed so far, and the file being read.
#pragma once

#include <atomic>
#include <cstdint>

#include "walk/FileJob.h"
#include "walk/ReadStage.h"

// Who draws the progress line from the walk's own thread: told by a stage there of each file it
// starts and of each piece of it read while more follows, and by the committer of each file.
class WalkTick {
public:
    virtual ~WalkTick() = default;
    virtual void Started(const FileJob& job) = 0;
    virtual void Fed(const FileJob& job) = 0;
    virtual void Committed(const FileJob& job) = 0;
    // The walk waits, or has committed jobs.
    virtual void Tick() = 0;
};

class WorkMeter final : public ReadMeter {
public:
    WorkMeter() = default;
    // From now on tick is told of each file started and each piece read.
    void TickTo(WalkTick* to) { tick = to; }

    void Started(FileJob& job) override {
        job.read.store(0, std::memory_order_relaxed);
        current.store(&job, std::memory_order_release);
        if (tick != nullptr) tick->Started(job);
    }
    void Fed(FileJob& job, std::uint64_t bytes) override {
        job.read.store(job.read.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
        read.fetch_add(bytes, std::memory_order_relaxed);
        if (tick != nullptr && job.read.load(std::memory_order_relaxed) < job.outcome.size) tick->Fed(job);
    }
    // job is finished: no longer the one on hand, before it is marked done (its slot may then
    // take a job whose size the progress line would read as this one's).
    void Finished(FileJob& job) {
        FileJob* onHand = &job;
        current.compare_exchange_strong(onHand, nullptr, std::memory_order_acq_rel);
    }

    alignas(64) std::atomic<std::uint64_t> read{0};
    std::atomic<FileJob*> current{nullptr};

private:
    WalkTick* tick = nullptr;
};
