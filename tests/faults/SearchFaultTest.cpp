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
        const FaultedRun unsorted = RunFailingAt(FaultPoint::SearchNames, nth, true, dir.Path());
        EXPECT_TRUE(unsorted.reached);
        ExpectSameWalk(unsorted.result, sorted);
    }
}

}  // namespace
