// The executor on the walk's own thread: a reading stage of its own, stepped by the walk as it
// waits, so that a walk on one thread is the same pipeline as one on many (lanes still used where
// the engine has them). Starts no thread.
#pragma once

#include "walk/Executor.h"
#include "walk/ReadStage.h"
#include "walk/WorkMeter.h"

class InlineExecutor final : public Executor {
public:
    // Takes stage over (made from the heap; null: every job it takes is left out as a shortage).
    InlineExecutor(JobRing& ring, ReadStage* stage, WorkMeter& meter) : ring(ring), stage(stage), meter(meter) {}
    ~InlineExecutor() override { delete stage; }
    InlineExecutor(const InlineExecutor&) = delete;
    InlineExecutor& operator=(const InlineExecutor&) = delete;

    void Take(const JobBatch& batch) override;
    void Wait(const FileJob& job) override;
    bool Busy() const override { return stage != nullptr && stage->Busy(); }
    void GiveUp() override;

private:
    // job is finished.
    void Finished(FileJob* job);
    // One piece in flight on; a file finished then is done.
    void Step();

    JobRing& ring;
    ReadStage* stage;
    WorkMeter& meter;
};
