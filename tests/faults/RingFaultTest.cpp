// The ring fails where it submits, at the first submission or one well into the walk: the walk
// goes on one file at a time and lists exactly what it lists without the ring, and no descriptor
// stays behind, the ring's or a file's. Skipped where there is no ring to fail.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/UringBatch.h"
#include "support/OpenDescriptors.h"
#include "support/PseudoRandom.h"
#include "support/TempDir.h"

namespace {

TEST(RingFaultTest, ARingThatFailsAtAnySubmissionGivesTheSameWalkAndLeavesNothingOpen) {
    {
        UringBatch probe;
        if (!probe.Start(kReadLimit)) GTEST_SKIP() << "no io_uring in this build or on this machine";
    }
    TempDir dir;
    // Three batches and a bit; one file past the read limit, which the ring opens but never reads.
    constexpr int kFiles = 3 * UringBatch::kSize + 5;
    for (int i = 0; i < kFiles; ++i) {
        const std::size_t size = i == 40 ? kReadLimit + 3 : 1 + static_cast<std::size_t>(i) * 97 % 5000;
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", i);
        dir.Write(name, PseudoRandom(size, static_cast<unsigned>(i)));
    }
    ClearFaults();
    const InProcessResult whole = RunInProcess({}, dir.Path());
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(NamesOf(whole.out).size(), static_cast<std::size_t>(kFiles));
    const long submissions = CallsOf(FaultPoint::RingSubmission);
    ASSERT_GE(submissions, 6) << "the walk went through the ring";
    const std::size_t before = OpenDescriptors();
    // Columns: which submission fails: the very first (the first opens), the first reads, one in
    // the middle, the last one (the closes when the search ends).
    for (long nth : {1L, 2L, 3L, submissions / 2, submissions}) {
        SCOPED_TRACE(nth);
        const FaultedRun failed = RunFailingAt(FaultPoint::RingSubmission, nth, false, dir.Path());
        EXPECT_TRUE(failed.reached);
        ExpectSameWalk(failed.result, whole);
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

}  // namespace
