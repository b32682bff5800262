// A file cut by another process after it was mapped, before its digest: its line would show a
// digest of bytes that never existed. It is reported (EIO) and left out; the other files stay.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "check/Vorcheck.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/Views.h"
#include "support/Report.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

TEST(CutFileTest, AFileCutAfterItWasMappedIsReportedAndLeftOut) {
    // The one-file engine reads through mapped views; the lanes read windows small enough for the
    // POSIX layer to read them into a copy, which no cut can make fault.
    const ScopedEnvironment engine("VORSUM_ENGINE", "scalar");
    TempDir dir;
    dir.Write("a.txt", "abc");
    dir.Write("z.txt", "abc");
    // Large enough to be mapped, not read into a copy; its last page holds 1,696 bytes.
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kSize = kReadLimit + 8 * kPage + 1696;
    // Columns: bytes left: a cut inside the last page, which reads as zeros without a fault; a cut
    // pages earlier, which faults.
    for (std::size_t left : {kSize - 1000, kPage, std::size_t{0}}) {
        SCOPED_TRACE(left);
        const auto cut = dir.Write("m.bin", std::string(kSize, 'm'));
        ClearFaults();
        ActBeforeViewRead([&] { ASSERT_EQ(truncate(cut.c_str(), static_cast<off_t>(left)), 0); });
        const InProcessResult r = RunInProcess({}, dir.Path());
        EXPECT_EQ(ViewReadsSeen(), 1);
        ClearFaults();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(NamesOf(r.out), (std::vector<std::string>{"a.txt", "z.txt"}));
        EXPECT_EQ(r.err, Report(EIO));
        EXPECT_EQ(r.leaked, 0);
    }
}

// vorcheck over the same cut: the file was listed, it is there, and it cannot be read whole now.
TEST(CutFileTest, VorcheckSaysAFileCutWhileReadFailedOpenOrReadAndWhy) {
    // Through mapped views, as above.
    const ScopedEnvironment engine("VORSUM_ENGINE", "scalar");
    TempDir dir;
    dir.Write("a.txt", "abc");
    constexpr std::size_t kSize = kReadLimit + 8 * 4096 + 1696;
    const auto cut = dir.Write("m.bin", std::string(kSize, 'm'));
    ClearFaults();
    TempDir saved;
    const std::string listing = saved.Write("saved.lst", RunInProcess({}, dir.Path()).out).string();
    ActBeforeViewRead([&] { ASSERT_EQ(truncate(cut.c_str(), 4096), 0); });
    const InProcessResult r = RunInProcess({listing}, dir.Path(), -1, RunVorcheck);
    ClearFaults();
    EXPECT_EQ(r.out, "a.txt: OK\nm.bin: FAILED open or read\n");
    EXPECT_EQ(r.err, std::string("vorcheck: m.bin: ") + std::strerror(EIO) + "\nvorcheck: 1 FAILED, 0 MISSING, 0 NEW, 1 OK\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
