#include "walk/InlineExecutor.h"

#include "walk/WalkPolicy.h"

void InlineExecutor::Finished(FileJob* job) {
    if (job == nullptr) return;
    meter.Finished(*job);
    job->MarkDone();
}

void InlineExecutor::Step() { Finished(stage->Step()); }

void InlineExecutor::Take(const JobBatch& batch) {
    if (stage == nullptr) {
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
        return;
    }
    FileJob* jobs[walkpolicy::kBatchFiles] = {};
    const int count = batch.count < walkpolicy::kBatchFiles ? batch.count : walkpolicy::kBatchFiles;
    for (int i = 0; i < count; ++i) jobs[i] = &ring.At(batch.first + static_cast<std::uint64_t>(i));
    stage->Prepare(jobs, count);
    for (int i = 0; i < batch.count; ++i) {
        while (stage->Room() == 0) Step();
        Finished(stage->Start(ring.At(batch.first + static_cast<std::uint64_t>(i))));
    }
}

void InlineExecutor::Wait(const FileJob&) {
    if (Busy()) Step();
}

void InlineExecutor::GiveUp() {
    if (stage != nullptr) stage->Drop();
}
