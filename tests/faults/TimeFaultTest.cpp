// A last-write time the calendar conversion refuses ends the listing with -6 at that record, after
// the lines already printed.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "support/Report.h"
#include "support/TempDir.h"

namespace {

TEST(TimeFaultTest, RefusedCalendarTimeEndsTheRunWithMinusSix) {
    TempDir dir;
    dir.Write("a.txt", "abc");
    dir.Write("b.txt", "abc");
    dir.Write("c.txt", "abc");
    // Columns: the conversion that fails, the lines printed before it.
    for (int nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        ClearFaults();
        FailAt(FaultPoint::SystemTime, nth);
        InProcessResult r = RunInProcess({}, dir.Path());
        ClearFaults();
        EXPECT_EQ(r.status, -6);
        const std::vector<std::string> all{"a.txt", "b.txt", "c.txt"};
        EXPECT_EQ(NamesOf(r.out), std::vector<std::string>(all.begin(), all.begin() + (nth - 1)));
        // The system's text for the refusal, its line end, then perror's text for errno 0.
        EXPECT_EQ(r.err, Report(EINVAL));
        EXPECT_EQ(r.leaked, 0);
    }
}

}  // namespace
