#include "walk/LaneFeed.h"

#include <cstring>
#include <new>

#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "platform/ErrnoKeeper.h"
#include "platform/ViewSpan.h"
#include "walk/FileWorkers.h"

namespace {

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

}  // namespace

LaneFeed::LaneFeed(EnginePath path, int most, std::atomic<std::uint64_t>* read) : read(read) {
    // A failed allocation leaves errno alone, as the heap does: reports name the run's errno.
    ErrnoKeeper keep;
    lanes = Ripemd160Lanes::Create(path);
    if (lanes == nullptr) return;
    count = lanes->Lanes() < most ? lanes->Lanes() : most;
    // Views of the platform's span for windowed reading, and windows of at most one view (a
    // test build's span may be smaller than both).
    const std::uint64_t span = ViewSpan() < WindowedViewSpan() ? ViewSpan() : WindowedViewSpan();
    windowSize = static_cast<std::size_t>(span < kWindow ? span : kWindow);
    for (int i = 0; i < count; ++i) {
        lane[i].reader = new (std::nothrow) MappedFile(span);
        lane[i].window = new (std::nothrow) unsigned char[windowSize];
        if (lane[i].reader == nullptr || lane[i].window == nullptr) return;
        lane[i].digest.owner = &lane[i];
    }
    free = count;
    ready = count > 0;
}

LaneFeed::~LaneFeed() {
    Drop();
    for (Lane& l : lane) {
        delete l.reader;
        delete[] l.window;
    }
    delete lanes;
}

WalkJob* LaneFeed::Start(WalkJob& job) {
    // Not opened on the walk's thread: its outcome and reports are there already.
    if (job.file == INVALID_HANDLE_VALUE) return &job;
    int i = 0;
    while (lane[i].job != nullptr) ++i;
    Lane& l = lane[i];
    const HANDLE file = job.file;
    job.file = INVALID_HANDLE_VALUE;
    HoldReports(&job.reports);
    if (!l.reader->Adopt(file)) {
        job.outcome.kind = l.reader->ShortOfResources() ? FileOutcome::Kind::ShortOpened : FileOutcome::Kind::LeftOut;
        job.outcome.error = l.reader->Error();
        l.reader->Close();
        HoldReports(nullptr);
        return &job;
    }
    l.job = &job;
    l.done = 0;
    l.viewDone = 0;
    --free;
    job.outcome.size = l.reader->Size();
    l.digest.Begin();
    const bool fed = Feed(l);
    HoldReports(nullptr);
    if (!fed) {
        End(l, false);
        return finished[--finishedCount];
    }
    return nullptr;
}

bool LaneFeed::Feed(Lane& lane) {
    const std::size_t left = lane.reader->ViewSize() - lane.viewDone;
    const std::size_t length = left < windowSize ? left : windowSize;
    WindowCopy copy{lane.reader, lane.window, lane.viewDone, length};
    if (!lane.reader->ReadView(CopyView, &copy)) return false;
    lane.viewDone += length;
    lane.done += length;
    if (read != nullptr) read->fetch_add(length, std::memory_order_relaxed);
    lane.job->read.store(lane.done, std::memory_order_relaxed);
    lane.digest.data = lane.window;
    lane.digest.length = length;
    lane.digest.last = lane.viewDone == lane.reader->ViewSize() && !lane.reader->HasNextView();
    if (lane.digest.last) {
        // Its last bytes are copied: they stand only if the file did not change meanwhile. A
        // change is read once more from the start, on the digest begun anew (the engine holds
        // none of this file's pieces while one is being fed).
        const MappedFile::Verdict verdict = lane.reader->FinishRead();
        if (verdict == MappedFile::Verdict::Failed) return false;
        if (verdict == MappedFile::Verdict::ReadAgain) {
            lane.done = 0;
            lane.viewDone = 0;
            lane.job->outcome.size = lane.reader->Size();
            lane.digest.Begin();
            return Feed(lane);
        }
    }
    // Its last bytes are in the window: the file, and the read-ahead bytes a view of it holds,
    // are let go now rather than when the lanes are done with it, so that the next files can be
    // read ahead together.
    if (lane.digest.last) lane.reader->Close();
    if (Ripemd160Job* back = lanes->Submit(&lane.digest)) handed[handedCount++] = back;
    return true;
}

WalkJob* LaneFeed::Step() {
    if (finishedCount == 0) {
        Ripemd160Job* back = handedCount > 0 ? handed[--handedCount] : lanes->Flush();
        if (back != nullptr) Advance(back);
    }
    return finishedCount > 0 ? finished[--finishedCount] : nullptr;
}

void LaneFeed::Advance(Ripemd160Job* back) {
    Lane& l = *static_cast<Lane*>(back->owner);
    if (back->done) {
        End(l, true);
        return;
    }
    HoldReports(&l.job->reports);
    // The rest of the view first, then the next one.
    bool fed = true;
    if (l.viewDone == l.reader->ViewSize()) {
        fed = l.reader->NextView();
        l.viewDone = 0;
    }
    fed = fed && Feed(l);
    HoldReports(nullptr);
    if (!fed) End(l, false);
}

void LaneFeed::End(Lane& lane, bool digested) {
    WalkJob& job = *lane.job;
    const bool shortOfResources = lane.reader->ShortOfResources();
    if (!digested) job.outcome.error = lane.reader->Error();
    HoldReports(&job.reports);
    lane.reader->Close();
    HoldReports(nullptr);
    if (digested) {
        std::memcpy(job.outcome.digestText, lane.digest.text, sizeof job.outcome.digestText);
        job.outcome.kind = FileOutcome::Kind::Digested;
    } else {
        job.outcome.kind = shortOfResources ? FileOutcome::Kind::ShortOpened : FileOutcome::Kind::LeftOut;
    }
    lane.job = nullptr;
    ++free;
    finished[finishedCount++] = &job;
}

void LaneFeed::Drop() {
    // The engine may still hold their pieces: flushed out, their digests dropped.
    if (!Busy() || lanes == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (lane[i].job == nullptr) continue;
        HoldReports(&lane[i].job->reports);
        lane[i].reader->Close();
        HoldReports(nullptr);
        lane[i].job = nullptr;
    }
    free = count;
    handedCount = 0;
    finishedCount = 0;
    while (lanes->Flush() != nullptr) {
    }
}
