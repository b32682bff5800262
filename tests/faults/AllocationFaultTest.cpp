// Allocation failures at every point where the run allocates: main gives up with its status, a
// file is left out, or the run goes on; nothing leaks and nothing crashes.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "check/Vorcheck.h"
#include "collections/FileList.h"
#include "support/Listing.h"
#include "support/Report.h"
#include "support/TempDir.h"

namespace {

// A usage screen begins with two empty lines.
bool IsUsage(const std::string& out) { return out.rfind("\n\n-*-   RIPEMD-160 ", 0) == 0; }

// What a run reports for the files it leaves out for want of memory: one report each.
std::string NoMemoryReports(int files) {
    std::string reports;
    for (int i = 0; i < files; ++i) reports += Report(ENOMEM);
    return reports;
}

class AllocationFaultTest : public testing::Test {
protected:
    void SetUp() override {
        dir.Write("a.txt", "abc");
        dir.Write("b.txt", "message digest");
    }
    void TearDown() override { ClearFaults(); }

    InProcessResult RunFailing(long nth, bool persistent, const std::vector<std::string>& args = {}) {
        ClearFaults();
        FailAt(FaultPoint::Allocation, nth, persistent);
        InProcessResult r = RunInProcess(args, dir.Path());
        ClearFaults();
        EXPECT_EQ(r.leaked, 0) << "allocation " << nth;
        return r;
    }

    TempDir dir;
};

// The allocations of a run over two files, in the order the run makes them: the list, its 2048
// initial slots, the finder, the reader, the engine, then one record per file.
struct Case {
    const char* what;
    long nth;
    bool persistent;
    int status;
    int lines;  // -1: the usage screen
    int reports = 0;  // files left out for want of memory, each reported
};

TEST_F(AllocationFaultTest, EachPointEndsAsSpecified) {
    const Case cases[] = {
        {"the list", 1, false, -1, 0},
        {"the list's initial slots: it grows on its first Add", 2, false, 0, 2},
        {"the finder", 3, false, -2, 0},
        {"the reader", 4, false, -3, 0},
        {"the engine", 5, false, -4, 0},
        {"the first record: that file is reported and left out", 6, false, -8, 1, 1},
        {"the second record: that file is reported and left out", 7, false, -8, 1, 1},
        {"nothing: every allocation succeeds", 8, false, 0, 2},
        {"the list and everything after", 1, true, -1, 0},
        {"the slots and everything after: the finder fails", 2, true, -2, 0},
        {"the reader and everything after", 4, true, -3, 0},
        {"the engine and everything after", 5, true, -4, 0},
        {"every record: an empty listing, both files reported", 6, true, -8, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InProcessResult r = RunFailing(c.nth, c.persistent);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(static_cast<int>(NamesOf(r.out).size()), c.lines) << r.out;
        EXPECT_EQ(r.err, NoMemoryReports(c.reports));
    }
}

TEST_F(AllocationFaultTest, HelpSwitchComesAfterTheListAndTheFinder) {
    const Case cases[] = {
        {"the list: no usage screen", 1, false, -1, 0},
        {"the slots: unnoticed", 2, false, 0, -1},
        {"the finder: no usage screen", 3, false, -2, 0},
        {"the reader, never asked for", 4, false, 0, -1},
    };
    for (const char* help : {"-h", "/H", "-?"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(help) + ", " + c.what);
            InProcessResult r = RunFailing(c.nth, c.persistent, {help});
            EXPECT_EQ(r.status, c.status);
            if (c.lines < 0) {
                EXPECT_TRUE(IsUsage(r.out)) << r.out;
            } else {
                EXPECT_EQ(r.out, "");
            }
            EXPECT_EQ(r.err, "");
        }
    }
}

// Every allocation of the run, failed alone and failed with all that follow: the run ends with one
// of main's statuses or lists what it could, loses at most the files whose records failed, reports
// each of those and then ends with -8, and leaks nothing.
TEST_F(AllocationFaultTest, EveryAllocationCanFail) {
    dir.Write("c.bin", std::string(1000, 'x'));
    ClearFaults();
    const InProcessResult whole = RunInProcess({}, dir.Path());
    const long allocations = CallsOf(FaultPoint::Allocation);
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(NamesOf(whole.out), (std::vector<std::string>{"a.txt", "b.txt", "c.bin"}));

    int injected = 0;
    for (bool persistent : {false, true}) {
        for (long nth = 1; nth <= allocations; ++nth) {
            SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(nth));
            InProcessResult r = RunFailing(nth, persistent);
            ++injected;
            EXPECT_TRUE(r.status == 0 || r.status == -8 || (r.status <= -1 && r.status >= -4)) << r.status;
            if (r.status != 0 && r.status != -8) {
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, "");
                continue;
            }
            const int missing = 3 - static_cast<int>(NamesOf(r.out).size());
            EXPECT_EQ(r.err, NoMemoryReports(missing));
            EXPECT_EQ(r.status, missing == 0 ? 0 : -8);
            // Whatever is listed is listed exactly as in the whole run.
            for (const ListingLine& line : ParseListing(r.out, "\n")) {
                EXPECT_NE(whole.out.find(line.text + "\n"), std::string::npos) << line.text;
            }
            if (!persistent) {
                EXPECT_GE(NamesOf(r.out).size(), 2u);
            }
        }
    }
    RecordProperty("faults_injected", injected);
}

// One file more than the list's first slots: the last record finds them full, the growth fails,
// and that file is reported and left out.
TEST_F(AllocationFaultTest, FailedGrowthReleasesTheRecord) {
    TempDir many;
    const int files = kFileListInitialCapacity + 1;
    for (int i = 0; i < files; ++i) many.Write(std::to_string(i) + ".f", std::to_string(i));
    // The record of the last file finds the slots full: the list's growth is the run's last
    // allocation.
    ClearFaults();
    const InProcessResult whole = RunInProcess({}, many.Path());
    const long growth = CallsOf(FaultPoint::Allocation);
    EXPECT_EQ(NamesOf(whole.out).size(), static_cast<std::size_t>(files));
    EXPECT_EQ(whole.leaked, 0);
    ClearFaults();
    FailAt(FaultPoint::Allocation, growth);
    InProcessResult r = RunInProcess({}, many.Path());
    EXPECT_EQ(CallsOf(FaultPoint::Allocation), growth);
    ClearFaults();
    EXPECT_EQ(r.status, -8);
    EXPECT_EQ(NamesOf(r.out).size(), static_cast<std::size_t>(files - 1));
    EXPECT_EQ(r.err, NoMemoryReports(1));
    EXPECT_EQ(r.leaked, 0);
}

// vorcheck's run over the same walk: every allocation failed alone and with all that follow. The
// check either passes as the whole run does, or ends with 2 after reporting the want of memory
// (a working object, or a file left out, which is then FAILED open or read, or not checked at all
// when not even that could be kept), in vorcheck's form; nothing leaks.
TEST_F(AllocationFaultTest, VorcheckEndsWithTwoWheneverAnAllocationFails) {
    TempDir saved;
    const std::string listing = saved.Write("saved.lst", RunInProcess({}, dir.Path()).out).string();
    ClearFaults();
    const InProcessResult whole = RunInProcess({listing}, dir.Path(), -1, RunVorcheck);
    const long allocations = CallsOf(FaultPoint::Allocation);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(whole.out, "a.txt: OK\nb.txt: OK\n");

    for (bool persistent : {false, true}) {
        for (long nth = 1; nth <= allocations; ++nth) {
            SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(nth));
            ClearFaults();
            FailAt(FaultPoint::Allocation, nth, persistent);
            const InProcessResult r = RunInProcess({listing}, dir.Path(), -1, RunVorcheck);
            ClearFaults();
            EXPECT_EQ(r.leaked, 0);
            if (r.status == 0) {
                // Only the list's first slots can fail unnoticed: it grows on its first Add.
                EXPECT_EQ(r.out, whole.out);
                EXPECT_EQ(r.err, "");
                continue;
            }
            EXPECT_EQ(r.status, 2);
            // Every report names vorcheck, the walk's own too.
            EXPECT_EQ(r.err.rfind(std::string("vorcheck: ") + std::strerror(ENOMEM) + "\n", 0), 0u) << r.err;
            const std::string allowed = "a.txt: OK\nb.txt: OK\na.txt: FAILED open or read\nb.txt: FAILED open or read\n";
            std::size_t at = 0;
            for (std::size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
                EXPECT_NE(allowed.find(r.out.substr(at, end + 1 - at)), std::string::npos) << r.out;
            EXPECT_EQ(at, r.out.size()) << r.out;
        }
    }
}

}  // namespace
