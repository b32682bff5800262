// The executor on the walk's own thread: a reading stage of its own, moved on by the walk each
// time it waits for a job (one file started, or one piece in flight done), so that a walk on one
// thread is the same pipeline as one on many, its files committed one by one as they are
// finished (lanes still used where the engine has them). Starts no thread.
#pragma once

#include "walk/Executor.h"
#include "walk/ReadStage.h"
#include "walk/WorkMeter.h"

class InlineExecutor final : public Executor {
public:
    // Takes stage over (made from the heap; null: every job it takes is left out as a shortage).
    InlineExecutor(JobRing& ring, ReadStage* stage, WorkMeter& meter);
    ~InlineExecutor() override;
    InlineExecutor(const InlineExecutor&) = delete;
    InlineExecutor& operator=(const InlineExecutor&) = delete;

    void Take(const JobBatch& batch) override;
    void Wait(const FileJob& job) override;
    bool Busy() const override { return stage != nullptr && (queueHead != queueTail || stage->Busy()); }
    void GiveUp() override;

private:
    // job is finished.
    void Finished(FileJob* job);
    // Starts the next job taken, when the stage has room; else moves a piece in flight on.
    void Advance();

    JobRing& ring;
    ReadStage* stage;
    WorkMeter& meter;
    // Batches taken, not yet started whole: a ring of as many as the jobs; how far into the
    // first the stage is, and whether its files were prepared.
    JobBatch* queue;
    std::uint64_t queueHead = 0;
    std::uint64_t queueTail = 0;
    int nextInFirst = 0;
    bool firstPrepared = false;
};
