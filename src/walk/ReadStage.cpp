#include "walk/ReadStage.h"

#include <cstring>
#include <new>

#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "platform/DeviceHint.h"
#include "platform/ErrnoKeeper.h"
#include "platform/FineClock.h"
#include "platform/ViewSpan.h"
#include "walk/Digester.h"
#include "walk/FileJob.h"
#include "walk/ReadGate.h"
#include "walk/WalkPolicy.h"

namespace {

// Bytes between one lane's window and the next, and before the first.
constexpr std::size_t kWindowSkew = 192;

// Part of the view into the window, under the guard: nothing here needs a destructor.
struct WindowCopy {
    const MappedFile* reader;
    unsigned char* window;
    std::size_t from;
    std::size_t length;
};

void CopyView(void* context) {
    auto* copy = static_cast<WindowCopy*>(context);
    std::memcpy(copy->window, copy->reader->View() + copy->from, copy->length);
}

// The current view into the one-message digester where it lies, piece by piece; under the guard.
struct ViewFeed {
    MappedFile* reader;
    Digester* digester;
    Ripemd160Job* digest;
    ReadMeter* meter;
    FileJob* job;
    std::uint64_t* done;
};

void FeedView(void* context) {
    auto* feed = static_cast<ViewFeed*>(context);
    const unsigned char* bytes = feed->reader->View();
    std::size_t left = feed->reader->ViewSize();
    while (left > 0) {
        const std::size_t piece = left < walkpolicy::kMessagePiece ? left : walkpolicy::kMessagePiece;
        feed->digest->data = bytes;
        feed->digest->length = piece;
        bytes += piece;
        left -= piece;
        // The digest ends with the file's last byte; whether that stands is told after.
        feed->digest->last = left == 0 && !feed->reader->HasNextView();
        feed->digester->Submit(feed->digest);
        *feed->done += piece;
        feed->meter->Fed(*feed->job, piece);
    }
}

}  // namespace

ReadStage::ReadStage(const FileFinder& finder, bool batch, Digester& digester, int most, MappedFile* one,
                     ReadMeter& meter, ReadGate& gate)
    : opener(finder, batch), digester(digester), meter(meter), gate(gate) {
    // A failed allocation leaves errno alone, as the heap does: reports name the run's errno.
    ErrnoKeeper keep;
    if (digester.InPlace()) {
        count = 1;
        lane[0].reader = one != nullptr ? one : new (std::nothrow) MappedFile;
        lane[0].ownReader = one == nullptr;
        if (lane[0].reader == nullptr) return;
    } else {
        count = digester.Lanes() < most ? digester.Lanes() : most;
        // Views of the platform's span for windowed reading, and windows of at most one view (a
        // test build's span may be smaller than both).
        const std::uint64_t span = ViewSpan() < WindowedViewSpan() ? ViewSpan() : WindowedViewSpan();
        windowSize = static_cast<std::size_t>(span < walkpolicy::kLaneWindow ? span : walkpolicy::kLaneWindow);
        // Every lane's window in one block: large enough that the heap maps it apart and gives
        // its address space back with it, to the views of a walk that falls back to one thread.
        // Each window starts a cache line or two past a page, as a window of its own from the
        // heap would: one on a page's start, like the view it is copied from, makes the copy
        // slower (4 KiB aliasing: 32 x 64 MiB on one core, 1.02 x the time).
        const std::size_t stride = windowSize + kWindowSkew;
        windows = new (std::nothrow) unsigned char[stride * static_cast<std::size_t>(count) + kWindowSkew];
        if (windows == nullptr) return;
        for (int i = 0; i < count; ++i) {
            lane[i].reader = new (std::nothrow) MappedFile(span);
            lane[i].window = windows + kWindowSkew + stride * static_cast<std::size_t>(i);
            if (lane[i].reader == nullptr) return;
        }
    }
    for (int i = 0; i < count; ++i) lane[i].digest.owner = &lane[i];
    free = count;
    ready = count > 0;
}

ReadStage::~ReadStage() {
    Drop();
    for (Lane& l : lane) {
        if (l.ownReader) delete l.reader;
    }
    delete[] windows;
}

void ReadStage::TakeReportsShortage(FileJob& job) {
    if (job.reports.shortage || job.reports.overflowed) job.outcome.shortage = true;
}

FileJob* ReadStage::Settle(FileJob& job) {
    job.stage = FileJob::Stage::LeftOut;
    TakeReportsShortage(job);
    return &job;
}

void ReadStage::Open(FileJob& job) {
    if (job.IsFile() && job.stage == FileJob::Stage::Yielded) opener.Open(job);
}

bool ReadStage::Busy() const { return free < count || reserved != kNoJob || finishedCount > 0; }

void ReadStage::Prepare(FileJob* const* jobs, int count) {
    preparedCount = count < walkpolicy::kBatchFiles ? count : walkpolicy::kBatchFiles;
    preparedNext = 0;
    for (int i = 0; i < preparedCount; ++i) prepared[i] = jobs[i];
    // Where reading waits its turn, the batch reads only what the cache holds: the rest is read by
    // the file's own reads, under a place.
    opener.Prepare(jobs, count, !gate.Unbounded());
}

void ReadStage::PassOver(std::uint32_t handedBack) {
    for (int i = 0; i < preparedCount; ++i) {
        if ((handedBack >> i & 1) != 0) prepared[i] = nullptr;
    }
    opener.PassOver(handedBack);
}

ReadStage::Reader ReadStage::NextReader() const {
    Reader next{kNoJob, 0};
    const auto consider = [&](std::uint64_t sequence, std::uint64_t order) {
        if (next.sequence == kNoJob || gate.Sooner(sequence, order, next.sequence, next.order)) next = Reader{sequence, order};
    };
    for (int i = 0; i < count; ++i) {
        if (lane[i].job != nullptr && lane[i].waiting) consider(lane[i].job->sequence, lane[i].order);
    }
    for (int i = preparedNext; i < preparedCount; ++i) {
        if (prepared[i] == nullptr) continue;
        const FileJob& job = *prepared[i];
        if (!job.IsFile() || (job.stage != FileJob::Stage::Yielded && job.stage != FileJob::Stage::Opened)) continue;
        // Not opened yet: where it lies is not known, and it comes next in walk order.
        consider(job.sequence, job.file != INVALID_HANDLE_VALUE ? FileOrderOnDevice(job.file) : 0);
        break;
    }
    return next;
}

void ReadStage::PassPlace(std::uint64_t sequence) {
    const Reader next = NextReader();
    if (gate.Leave(sequence, next.sequence, next.order)) reserved = next.sequence;
}

ReadStage::Lane* ReadStage::SoonestWaiting() {
    Lane* soonest = nullptr;
    for (int i = 0; i < count; ++i) {
        if (lane[i].job == nullptr || !lane[i].waiting) continue;
        if (soonest == nullptr ||
            gate.Sooner(lane[i].job->sequence, lane[i].order, soonest->job->sequence, soonest->order)) {
            soonest = &lane[i];
        }
    }
    return soonest;
}

bool ReadStage::TakePlace(Lane& l) {
    if (placed == &l) return true;
    if (placed != nullptr) return false;
    if (reserved != kNoJob) {
        // Passed to this job, or to one this stage did not start (it went to another worker): this
        // job's now, unless an earlier one waits.
        const bool ours = reserved == l.job->sequence || gate.Leave(reserved, l.job->sequence, l.order);
        reserved = kNoJob;
        if (!ours) return false;
    } else if (!gate.TryEnter(l.job->sequence, l.order)) {
        return false;
    }
    placed = &l;
    return true;
}

void ReadStage::LeavePlace() {
    if (placed == nullptr) return;
    const std::uint64_t held = placed->job->sequence;
    placed = nullptr;
    PassPlace(held);
}

void ReadStage::Timed(const Lane& l, std::uint64_t bytes, std::uint64_t from) {
    if (l.cold) gate.Read(bytes, MonotonicMicroseconds() - from);
}

FileJob* ReadStage::Start(FileJob& job) {
    // What is no file is the committer's alone: a directory, or the search's reports.
    if (!job.IsFile()) return &job;
    for (int i = preparedNext; i < preparedCount; ++i) {
        if (prepared[i] == &job) {
            preparedNext = i + 1;
            break;
        }
    }
    Open(job);
    if (job.stage != FileJob::Stage::Opened) {
        // A place passed to it goes on to the next.
        if (reserved == job.sequence) {
            reserved = kNoJob;
            PassPlace(job.sequence);
            ResumePlaced();
        }
        return Settle(job);
    }
    int i = 0;
    while (lane[i].job != nullptr) ++i;
    Lane& l = lane[i];
    l.job = &job;
    l.done = 0;
    l.viewDone = 0;
    l.adopted = false;
    l.waiting = false;
    --free;
    // Bytes the cache holds are read at once, whatever the device; the rest waits its turn.
    l.cold = !gate.Unbounded() && !FileBytesCached(job.file, 0, job.WalkedSize());
    l.order = l.cold ? FileOrderOnDevice(job.file) : 0;
    if (!l.cold && reserved == job.sequence) {
        reserved = kNoJob;
        PassPlace(job.sequence);
    }
    if (l.cold && !TakePlace(l)) {
        l.waiting = true;
        ResumePlaced();
        return finishedCount > 0 ? finished[--finishedCount] : nullptr;
    }
    FileJob* done = Begin(l);
    ResumePlaced();
    if (done == nullptr && finishedCount > 0) done = finished[--finishedCount];
    return done;
}

FileJob* ReadStage::Begin(Lane& l) {
    FileJob& job = *l.job;
    const HANDLE file = job.file;
    job.file = INVALID_HANDLE_VALUE;
    HeldReportsScope hold(job.reports);
    // Only a read under a place is timed: no clock on the way of a file read at once.
    const std::uint64_t from = l.cold ? MonotonicMicroseconds() : 0;
    l.adopted = true;
    if (!l.reader->Adopt(file)) {
        job.outcome.shortage = l.reader->ShortOfResources();
        job.outcome.error = l.reader->Error();
        l.reader->Close();
        l.adopted = false;
        if (placed == &l) LeavePlace();
        l.job = nullptr;
        ++free;
        return Settle(job);
    }
    job.outcome.size = l.reader->Size();
    l.digest.Begin();
    meter.Started(job);
    if (digester.InPlace()) {
        const bool read = ReadWhole(l);
        Timed(l, l.done, from);
        End(l, read);
        return finished[--finishedCount];
    }
    const bool fed = Feed(l);
    Timed(l, l.done, from);
    if (!fed) {
        End(l, false);
        return finished[--finishedCount];
    }
    return nullptr;
}

void ReadStage::ResumePlaced() {
    for (;;) {
        if (gate.Unbounded()) {
            // No bound any more: every waiting lane reads on as it comes.
            for (int i = 0; i < count; ++i) {
                if (lane[i].job != nullptr && lane[i].waiting) {
                    lane[i].cold = false;
                    Resume(lane[i]);
                }
            }
            return;
        }
        if (placed != nullptr) {
            if (!placed->waiting) return;
            Resume(*placed);
            continue;
        }
        // The place passed to a lane already waiting here.
        Lane* next = nullptr;
        for (int i = 0; i < count; ++i) {
            if (lane[i].job != nullptr && lane[i].waiting && lane[i].job->sequence == reserved) next = &lane[i];
        }
        if (next == nullptr) return;
        reserved = kNoJob;
        placed = next;
    }
}

void ReadStage::Resume(Lane& l) {
    l.waiting = false;
    if (!l.adopted) {
        if (FileJob* done = Begin(l)) finished[finishedCount++] = done;
        return;
    }
    HeldReportsScope hold(l.job->reports);
    if (!Continue(l)) End(l, false);
}

bool ReadStage::ReadWhole(Lane& l) {
    // Each view in turn into the engine; once more from the start when the file changed while it
    // was read.
    for (;;) {
        ViewFeed feed{l.reader, &digester, &l.digest, &meter, l.job, &l.done};
        bool read = l.reader->ReadView(FeedView, &feed);
        while (read && l.reader->HasNextView()) read = l.reader->NextView() && l.reader->ReadView(FeedView, &feed);
        if (!read) return false;
        switch (l.reader->FinishRead()) {
        case MappedFile::Verdict::Unchanged:
            return true;
        case MappedFile::Verdict::Failed:
            return false;
        case MappedFile::Verdict::ReadAgain:
            break;
        }
        l.done = 0;
        l.job->outcome.size = l.reader->Size();
        l.digest.Begin();
        meter.Started(*l.job);
    }
}

bool ReadStage::Feed(Lane& l) {
    const std::size_t left = l.reader->ViewSize() - l.viewDone;
    const std::size_t length = left < windowSize ? left : windowSize;
    WindowCopy copy{l.reader, l.window, l.viewDone, length};
    if (!l.reader->ReadView(CopyView, &copy)) return false;
    l.viewDone += length;
    l.done += length;
    meter.Fed(*l.job, length);
    l.digest.data = l.window;
    l.digest.length = length;
    l.digest.last = l.viewDone == l.reader->ViewSize() && !l.reader->HasNextView();
    if (l.digest.last) {
        // Its last bytes are copied: they stand only if the file did not change meanwhile. A
        // change is read once more from the start, on the digest begun anew (the engine holds
        // none of this file's pieces while one is being fed).
        const MappedFile::Verdict verdict = l.reader->FinishRead();
        if (verdict == MappedFile::Verdict::Failed) return false;
        if (verdict == MappedFile::Verdict::ReadAgain) {
            l.done = 0;
            l.viewDone = 0;
            l.job->outcome.size = l.reader->Size();
            l.digest.Begin();
            meter.Started(*l.job);
            return Feed(l);
        }
        // The file, and the read-ahead bytes a view of it holds, are let go now rather than when
        // the lanes are done with it, so that the next files can be read ahead together; its
        // place goes on to the next file while its last piece is digested.
        l.reader->Close();
        if (placed == &l) LeavePlace();
    }
    if (Ripemd160Job* back = digester.Submit(&l.digest)) handed[handedCount++] = back;
    return true;
}

FileJob* ReadStage::Step() {
    if (finishedCount == 0) {
        Ripemd160Job* back = handedCount > 0 ? handed[--handedCount] : digester.Flush();
        if (back != nullptr) {
            Advance(back);
        } else {
            // Nothing of this stage moves: a place passed to a job it will not start is let go,
            // and a waiting lane waits for one, holding none.
            Lane* earliest = SoonestWaiting();
            if (reserved != kNoJob && (earliest == nullptr || reserved != earliest->job->sequence)) {
                gate.Leave(reserved, kNoJob, 0);
                reserved = kNoJob;
            }
            if (earliest != nullptr && placed == nullptr) {
                if (reserved == kNoJob) gate.Enter(earliest->job->sequence, earliest->order);
                reserved = kNoJob;
                placed = earliest;
            }
            ResumePlaced();
        }
    }
    return finishedCount > 0 ? finished[--finishedCount] : nullptr;
}

void ReadStage::Advance(Ripemd160Job* back) {
    Lane& l = *static_cast<Lane*>(back->owner);
    if (back->done) {
        End(l, true);
        return;
    }
    if (l.cold) {
        // A lane that lost its place (the bound fell) or never had it waits before it reads on.
        if (placed == &l && !gate.MayGoOn(l.job->sequence)) LeavePlace();
        if (!TakePlace(l)) {
            l.waiting = true;
            ResumePlaced();
            return;
        }
    }
    bool fed = true;
    {
        HeldReportsScope hold(l.job->reports);
        fed = Continue(l);
    }
    if (!fed) End(l, false);
    ResumePlaced();
}

bool ReadStage::Continue(Lane& l) {
    // Only a read under a place is timed: no clock on the way of a file read at once.
    const std::uint64_t from = l.cold ? MonotonicMicroseconds() : 0;
    const std::uint64_t before = l.done;
    // The rest of the view first, then the next one.
    bool fed = true;
    if (l.viewDone == l.reader->ViewSize()) {
        fed = l.reader->NextView();
        l.viewDone = 0;
    }
    fed = fed && Feed(l);
    Timed(l, l.done - before, from);
    return fed;
}

void ReadStage::End(Lane& l, bool digested) {
    FileJob& job = *l.job;
    if (!digested) {
        job.outcome.shortage = l.reader->ShortOfResources();
        job.outcome.error = l.reader->Error();
    }
    {
        HeldReportsScope hold(job.reports);
        l.reader->Close();
    }
    if (placed == &l) LeavePlace();
    l.adopted = false;
    l.waiting = false;
    if (digested) {
        std::memcpy(job.outcome.digestText, l.digest.text, sizeof job.outcome.digestText);
        job.stage = FileJob::Stage::Digested;
        TakeReportsShortage(job);
    } else {
        Settle(job);
    }
    l.job = nullptr;
    ++free;
    finished[finishedCount++] = &job;
}

void ReadStage::Drop() {
    // The digester may still hold their pieces: flushed out, their digests dropped.
    if (!Busy()) return;
    if (placed != nullptr) gate.Leave(placed->job->sequence, kNoJob, 0);
    if (reserved != kNoJob) gate.Leave(reserved, kNoJob, 0);
    placed = nullptr;
    reserved = kNoJob;
    preparedCount = 0;
    preparedNext = 0;
    for (int i = 0; i < count; ++i) {
        if (lane[i].job == nullptr) continue;
        {
            HeldReportsScope hold(lane[i].job->reports);
            if (lane[i].adopted) {
                lane[i].reader->Close();
            } else if (lane[i].job->file != INVALID_HANDLE_VALUE) {
                CloseHandle(lane[i].job->file);
                lane[i].job->file = INVALID_HANDLE_VALUE;
            }
        }
        lane[i].job = nullptr;
        lane[i].waiting = false;
        lane[i].adopted = false;
    }
    free = count;
    handedCount = 0;
    finishedCount = 0;
    while (digester.Flush() != nullptr) {
    }
}
