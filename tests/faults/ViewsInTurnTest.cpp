// A file larger than the platform's span is read through views in turn, on the same road as a
// file in one view: here natively, with a span small enough for a test (the 32-bit Windows build's
// own span is 64 MiB).
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/Views.h"
#include "support/Listing.h"
#include "support/Names.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"
#include "support/Report.h"
#include "support/TempDir.h"

namespace {

// Two of the layer's read limits: every view but a short last one is mapped, not read into a copy.
constexpr std::size_t kSpan = 2 * kReadLimit;

TEST(ViewsInTurnTest, SizesAtTheSpansEdgesAreListedWithTheirWholeDigest) {
    // Column: size. One view short of a span, one whole span, a second view of one byte (a copy),
    // and a third view of 63 bytes after two whole ones.
    const std::vector<std::size_t> sizes = {kSpan - 1, kSpan, kSpan + 1, 2 * kSpan + 63};
    std::vector<std::string> messages;
    TempDir dir;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        messages.push_back(PseudoRandom(sizes[i], static_cast<std::uint32_t>(i) + 1));
        dir.Write(Numbered("f", i), messages.back());
    }
    std::string why;
    const std::vector<std::string> expected = OpensslDigests(messages, why);
    if (expected.empty()) GTEST_SKIP() << why;

    ClearFaults();
    SetViewSpan(kSpan);
    const InProcessResult r = RunInProcess({}, dir.Path());
    // The mapped views: one, one, one (the byte after it is a copy), two (so is the third).
    EXPECT_EQ(ViewReadsSeen(), 5);
    ClearFaults();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), sizes.size()) << r.out;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(lines[i].name, Numbered("f", i));
        EXPECT_EQ(lines[i].size, sizes[i]) << lines[i].name;
        EXPECT_EQ(lines[i].digest, expected[i]) << lines[i].name;
    }
    EXPECT_EQ(r.leaked, 0);
}

// A file cut by another process while its later views are read: that file is reported (EIO) and
// left out, the others are listed, as for a file in one view.
TEST(ViewsInTurnTest, AFileCutBeforeALaterViewIsReportedAndLeftOut) {
    // Three mapped views: two whole spans, then one that ends 1,000 bytes short of a span.
    constexpr std::size_t kSize = 3 * kSpan - 1000;
    // Columns: the view read at which the file is cut, the bytes left. The third view's pages gone
    // (they fault); cut inside the third view's last page (it reads as zeros without a fault: the
    // check after the view catches it); gone from the second view on.
    const struct {
        long atView;
        std::size_t left;
    } cases[] = {{3, kSpan + 5}, {3, kSize - 300}, {2, 0}};
    TempDir dir;
    dir.Write("a.txt", "abc");
    dir.Write("z.txt", "abc");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut at view " << c.atView << " to " << c.left);
        const auto cut = dir.Write("m.bin", PseudoRandom(kSize, 7));
        ClearFaults();
        SetViewSpan(kSpan);
        ActBeforeViewRead([&] {
            if (ViewReadsSeen() == c.atView) {
                ASSERT_EQ(truncate(cut.c_str(), static_cast<off_t>(c.left)), 0);
            }
        });
        const InProcessResult r = RunInProcess({}, dir.Path());
        EXPECT_EQ(ViewReadsSeen(), c.atView);  // the views after the cut are never read
        ClearFaults();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(NamesOf(r.out), (std::vector<std::string>{"a.txt", "z.txt"}));
        EXPECT_EQ(r.err, Report(EIO));
        EXPECT_EQ(r.leaked, 0);
    }
}

}  // namespace
