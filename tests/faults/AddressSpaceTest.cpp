// A view that cannot be mapped for want of address space is tried again smaller, so the file is
// still listed whole; only a file that cannot have even the smallest view is left out, as a
// shortage: vorsum -8, vorcheck 2. Here with a span small enough for a test and the view's
// mapping refused on demand (FaultPoint::MapView); tests/hostile/LimitsTest.cpp does it under a
// real `ulimit -v`.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "check/Vorcheck.h"
#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"
#include "support/Report.h"
#include "support/TempDir.h"

namespace {

// Four views of 512 KiB: each can be halved three times before it reaches the smallest, 64 KiB.
constexpr std::size_t kSpan = 512 * 1024;

class AddressSpaceTest : public testing::Test {
protected:
    void SetUp() override {
        message = PseudoRandom(4 * kSpan + 100, 7);
        dir.Write("big", message);
        std::string why;
        const std::vector<std::string> digests = OpensslDigests({message}, why);
        if (digests.empty()) GTEST_SKIP() << why;
        digest = digests[0];
    }
    void TearDown() override { ClearFaults(); }

    // vorsum in process, views of kSpan, the nth mapping of a view refused (and every later one
    // with persistent).
    InProcessResult Run(long nth, bool persistent, const std::vector<std::string>& args = {},
                        ProgramRun program = nullptr) {
        ClearFaults();
        SetViewSpan(kSpan);
        FailAt(FaultPoint::MapView, nth, persistent);
        return RunInProcess(args, dir.Path(), -1, program);
    }

    TempDir dir;
    std::string message;
    std::string digest;
};

TEST_F(AddressSpaceTest, AViewRefusedIsTriedAgainSmallerAndTheFileListedWhole) {
    // The first view, a later one, and the retry itself refused too.
    for (long nth : {1L, 3L, 2L}) {
        for (long times : {1L, 2L}) {
            SCOPED_TRACE("from mapping " + std::to_string(nth) + ", " + std::to_string(times) + " refused");
            ClearFaults();
            SetViewSpan(kSpan);
            // Two refusals in a row: the second is the smaller view's first try.
            FailAt(FaultPoint::MapView, nth);
            if (times == 2) FailAt(FaultPoint::MapView, nth + 1);
            const InProcessResult r = RunInProcess({}, dir.Path());
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            const auto files = ParseListing(r.out);
            ASSERT_EQ(files.size(), 1u) << r.out;
            EXPECT_EQ(files[0].name, "big");
            EXPECT_EQ(files[0].size, message.size());
            EXPECT_EQ(files[0].digest, digest);
            EXPECT_EQ(r.leaked, 0);
        }
    }
}

TEST_F(AddressSpaceTest, AFileThatCannotHaveEvenTheSmallestViewIsAShortage) {
    const InProcessResult r = Run(1, true);
    EXPECT_EQ(r.err, Report(ENOMEM));
    EXPECT_EQ(r.status, -8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.leaked, 0);
}

TEST_F(AddressSpaceTest, VorcheckNamesTheFileAndEndsWithTwo) {
    ClearFaults();
    const std::string listed = RunInProcess({}, dir.Path()).out;
    TempDir saved;
    const std::string listing = saved.Write("saved.lst", listed).string();
    const InProcessResult r = Run(1, true, {listing}, RunVorcheck);
    EXPECT_EQ(r.out, "big: FAILED open or read\n");
    EXPECT_EQ(r.err, std::string("vorcheck: big: ") + std::strerror(ENOMEM) +
                         "\nvorcheck: 1 FAILED, 0 MISSING, 0 NEW, 0 OK\n");
    EXPECT_EQ(r.status, 2);
    // Refused once only: tried again smaller, and all is well.
    const InProcessResult once = Run(1, false, {listing}, RunVorcheck);
    EXPECT_EQ(once.out, "big: OK\n");
    EXPECT_EQ(once.status, 0);
}

}  // namespace
