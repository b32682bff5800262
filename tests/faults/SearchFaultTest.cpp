// With no memory for a directory's names, the search yields them in the directory's own order:
// the run is slower, the listing the same.
#include <string>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "support/TempDir.h"

namespace {

TEST(SearchFaultTest, NoRoomForTheNamesStillListsEveryFile) {
    TempDir dir;
    for (int i = 0; i < 300; ++i) dir.Write(std::to_string(i * 7919 % 1000) + ".f", std::to_string(i));
    ClearFaults();
    const InProcessResult sorted = RunInProcess({}, dir.Path());
    ASSERT_EQ(sorted.status, 0);
    ASSERT_EQ(NamesOf(sorted.out).size(), 300u);
    // Columns: which request for room fails (the first, or one well into the directory).
    for (long nth : {1L, 20L}) {
        SCOPED_TRACE(nth);
        ClearFaults();
        FailAt(FaultPoint::SearchNames, nth, true);
        const InProcessResult unsorted = RunInProcess({}, dir.Path());
        EXPECT_GE(CallsOf(FaultPoint::SearchNames), nth);
        ClearFaults();
        EXPECT_EQ(unsorted.status, 0);
        EXPECT_EQ(unsorted.out, sorted.out);
        EXPECT_EQ(unsorted.err, "");
        EXPECT_EQ(unsorted.leaked, 0);
    }
}

}  // namespace
