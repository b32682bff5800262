#include "walk/InlineExecutor.h"

#include <new>

#include "walk/WalkPolicy.h"

InlineExecutor::InlineExecutor(JobRing& ring, ReadStage* stage, WorkMeter& meter)
    : ring(ring), stage(stage), meter(meter), queue(new (std::nothrow) JobBatch[static_cast<std::size_t>(ring.Size())]) {
    if (queue == nullptr) {
        delete this->stage;
        this->stage = nullptr;
    }
}

InlineExecutor::~InlineExecutor() {
    delete stage;
    delete[] queue;
}

void InlineExecutor::Finished(FileJob* job) {
    if (job == nullptr) return;
    meter.Finished(*job);
    job->MarkDone();
}

void InlineExecutor::Take(const JobBatch& batch) {
    if (stage != nullptr) {
        queue[queueTail % static_cast<std::uint64_t>(ring.Size())] = batch;
        ++queueTail;
        return;
    }
    // Without a stage, or room to hold what it takes: every file a shortage, done again by the
    // spare (or, being the spare, left out so).
    for (int i = 0; i < batch.count; ++i) {
        FileJob& job = ring.At(batch.first + static_cast<std::uint64_t>(i));
        if (job.IsFile()) {
            HeldReportsScope hold(job.reports);
            ReportNoMemory();
            job.stage = FileJob::Stage::LeftOut;
            job.outcome.shortage = true;
            job.outcome.error = ERROR_NOT_ENOUGH_MEMORY;
        }
        job.MarkDone();
    }
}

void InlineExecutor::Advance() {
    if (queueHead == queueTail || stage->Room() == 0) {
        Finished(stage->Step());
        return;
    }
    const JobBatch& batch = queue[queueHead % static_cast<std::uint64_t>(ring.Size())];
    if (!firstPrepared) {
        // Its files opened together as the first of them is started.
        FileJob* jobs[walkpolicy::kBatchFiles] = {};
        stage->Prepare(jobs, ring.Gather(batch, jobs, walkpolicy::kBatchFiles));
        firstPrepared = true;
    }
    FileJob& job = ring.At(batch.first + static_cast<std::uint64_t>(nextInFirst));
    if (++nextInFirst == batch.count) {
        ++queueHead;
        nextInFirst = 0;
        firstPrepared = false;
    }
    Finished(stage->Start(job));
}

void InlineExecutor::Wait(const FileJob&) {
    if (stage != nullptr && Busy()) Advance();
}

void InlineExecutor::GiveUp() {
    // Its readers, windows and batch go with it: what it held may be what the walk lacked.
    delete stage;
    stage = nullptr;
    queueHead = queueTail;
    nextInFirst = 0;
    firstPrepared = false;
}
