// A file cut short by a host process while vorsum.com digests it. Windows' share mode keeps the
// program's own writers out, but under Wine a Linux process can truncate the file: the read of the
// lost pages then faults, and the file must be reported and left out while the run goes on.
//
// The cut must fall between the mapping and the read. VORSUM_CUT_BIN names the cut-test build of
// the tool (cmake/Windows.cmake), which before each read waits on a handshake with this test
// (tests/wine/target/CutHandshake.cpp): the test then cuts the file that is about to be read.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "WineTest.h"

#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"
#include "support/ScopedEnvironment.h"
#include "support/Vectors.h"

namespace {

// The host's side of the handshake: for each view about to be read, cuts the file listed for a view
// of that length (when one is) to kCutSize, then lets the read go on.
class Cutter {
public:
    // What the host does to the file of a view about to be read: true when it did it.
    using Act = std::function<bool(const std::filesystem::path&)>;

    Cutter(std::filesystem::path handshake, std::map<std::uintmax_t, std::filesystem::path> bySize,
           Act act = CutShort)
        : note_(std::move(handshake) / "view"),
          bySize_(std::move(bySize)),
          act_(std::move(act)),
          thread_([this] { Run(); }) {}
    ~Cutter() {
        done_ = true;
        thread_.join();
    }
    Cutter(const Cutter&) = delete;
    Cutter& operator=(const Cutter&) = delete;

    static constexpr std::uintmax_t kCutSize = 4096;
    static bool CutShort(const std::filesystem::path& file) {
        std::error_code ec;
        std::filesystem::resize_file(file, kCutSize, ec);
        return !ec;
    }
    int Cuts() const { return cuts_; }

private:
    void Run() {
        while (!done_) {
            std::error_code ec;
            if (!std::filesystem::exists(note_, ec)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::uintmax_t length = 0;
            std::ifstream(note_) >> length;
            const auto file = bySize_.find(length);
            if (file != bySize_.end() && act_(file->second)) ++cuts_;
            std::filesystem::remove(note_, ec);
        }
    }

    std::filesystem::path note_;
    std::map<std::uintmax_t, std::filesystem::path> bySize_;
    Act act_;
    std::atomic<bool> done_{false};
    std::atomic<int> cuts_{0};
    std::thread thread_;
};

const char kA[] = "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE";

class WineCutTest : public WineTest {
protected:
    struct CutRun {
        ToolResult result{"", "", -1};
        int acts = 0;  // what the host did to the files, as Cutter counts it
    };
    // The cut build of vorsum.com over dir with the one-file engine, the host acting on the file of
    // each view of bySize just before it is read.
    CutRun RunWhileCut(const char* cutBuild, std::map<std::uintmax_t, std::filesystem::path> bySize,
                       Cutter::Act act = Cutter::CutShort) {
        TempDir handshake;
        ScopedEnvironment build("VORSUM_BIN", cutBuild);
        // The one-file engine reads the cut build's 1 MiB views; the lanes read 64 KiB windows.
        ScopedEnvironment engine("VORSUM_ENGINE", "scalar");
        ScopedEnvironment watched("VORSUM_CUT_HANDSHAKE", handshake.Path().string().c_str());
        CutRun run;
        Cutter cutter(handshake.Path(), std::move(bySize), std::move(act));
        run.result = RunTool({}, dir.Path());
        run.acts = cutter.Cuts();
        return run;
    }
};

TEST_F(WineCutTest, FilesCutWhileDigestedAreReportedAndTheRunGoesOn) {
    const char* cutBuild = std::getenv("VORSUM_CUT_BIN");
    if (cutBuild == nullptr || *cutBuild == '\0')
        GTEST_SKIP() << "VORSUM_CUT_BIN does not name the cut-test build of vorsum.com";

    // Two files cut, so that the second fault is caught too; the whole ones stand before, between
    // and after them in the listing, whatever order the walk takes. The cut build reads 1 MiB views:
    // f.bin is one view of 768 KiB, cut before it is read; s.bin is two whole views and a third of
    // 512 KiB and 5 bytes, cut before that third one. The lengths of the views to be cut tell them
    // apart; their bytes (sparse zeros) are never listed.
    dir.Write("a.txt", "abc");
    dir.Write("m.txt", "a");
    dir.Write("z.txt", "abc");
    std::map<std::uintmax_t, std::filesystem::path> cut;
    for (const auto& [name, size, cutView] :
         {std::tuple{"f.bin", std::uintmax_t{768} << 10, std::uintmax_t{768} << 10},
          std::tuple{"s.bin", (std::uintmax_t{5} << 19) + 5, (std::uintmax_t{1} << 19) + 5}}) {
        const auto path = dir.Write(name, "");
        std::filesystem::resize_file(path, size);
        cut[cutView] = path;
    }
    for (const char* name : {"a.txt", "m.txt", "z.txt"}) dir.SetWriteTime(name, 1700000000);

    const CutRun run = RunWhileCut(cutBuild, cut);
    const ToolResult& r = run.result;
    EXPECT_EQ(run.acts, 2) << "the host cut both files before their reads";
    const std::string stamp = "  2023-11-14  22:13:20  ";
    EXPECT_EQ(r.out, "           3" + stamp + kDigestOfAbc + "  a.txt\r\n" +  //
                         "           1" + stamp + kA + "  m.txt\r\n" +  //
                         "           3" + stamp + kDigestOfAbc + "  z.txt\r\n");
    // Wine raises an access violation for a page of a file cut by the host; it names no failed
    // read, so the report is ERROR_READ_FAULT's text ("The system cannot read from the specified
    // device." in Microsoft's words).
    EXPECT_EQ(r.err, WineReport("Read fault.") + WineReport("Read fault."));
    EXPECT_EQ(r.status, 0);
}

// Files rewritten by a host process while vorsum.com reads them, their size kept: the last-write
// time of the open handle tells. f.bin is rewritten before every read of its one view, so it
// changes again when read once more: reported as a cut file ("Read fault.") and left out. s.bin is
// rewritten once, before its last view: read once more, it is listed with its new bytes.
TEST_F(WineCutTest, FilesRewrittenWhileDigestedAreReadAgainOrLeftOut) {
    const char* cutBuild = std::getenv("VORSUM_CUT_BIN");
    if (cutBuild == nullptr || *cutBuild == '\0')
        GTEST_SKIP() << "VORSUM_CUT_BIN does not name the cut-test build of vorsum.com";
    dir.Write("a.txt", "abc");
    dir.SetWriteTime("a.txt", 1700000000);
    const std::uintmax_t fSize = std::uintmax_t{768} << 10;
    const std::uintmax_t sSize = (std::uintmax_t{5} << 19) + 5;
    const auto f = dir.Write("f.bin", PseudoRandom(fSize, 1));
    const auto s = dir.Write("s.bin", PseudoRandom(sSize, 2));
    std::map<std::uintmax_t, std::filesystem::path> views{{fSize, f}, {(std::uintmax_t{1} << 19) + 5, s}};
    std::atomic<int> sRewrites{0};
    std::atomic<std::uint32_t> seed{10};
    const auto rewrite = [&](const std::filesystem::path& file) {
        if (file == s && sRewrites++ > 0) return false;
        const std::string bytes = PseudoRandom(std::filesystem::file_size(file), seed++);
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out.flush());
    };

    const CutRun run = RunWhileCut(cutBuild, views, rewrite);
    const ToolResult& r = run.result;
    EXPECT_EQ(run.acts, 3) << "f.bin before both of its reads, s.bin once";
    const std::optional<std::string> sDigest = OpensslDigestOfFile(s.string());
    ASSERT_TRUE(sDigest.has_value());
    const std::vector<ListingLine> lines = ParseListing(r.out, "\r\n");
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].text, "           3  2023-11-14  22:13:20  " + std::string(kDigestOfAbc) + "  a.txt");
    EXPECT_EQ(lines[1].name, "s.bin");
    EXPECT_EQ(lines[1].size, sSize);
    EXPECT_EQ(lines[1].digest, *sDigest);
    EXPECT_EQ(r.err, WineReport("Read fault."));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
