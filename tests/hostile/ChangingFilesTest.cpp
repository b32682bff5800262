// Files cut and written back by another thread while the tool reads them, run after run, on each
// road (one thread and eight workers; the one-file engine through its views, and the lanes). Every
// state such a file has is a prefix of its bytes, never bytes and zeros: each listed line must be
// one of those states, its digest the oracle's for that prefix. A file caught changing is read
// again or reported (EIO) and left out; no other line is lost.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostileTest.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"
#include "support/Report.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

// A file and the length it is cut to before its bytes are written back.
struct Cut {
    const char* name;
    std::size_t size;
    std::size_t left;
};

// Read into memory (12,000 bytes: cut inside its last page, or pages earlier), and mapped or read
// window by window (over 64 KiB: the same two cuts).
constexpr std::size_t kMapped = 64 * 1024 + 8 * 4096 + 1696;
constexpr Cut kCuts[] = {
    {"c1.bin", 12000, 11999},
    {"c2.bin", 12000, 2560},
    {"c3.bin", 12000, 11999},
    {"c4.bin", 12000, 2560},
    {"m1.bin", kMapped, kMapped - 1000},
    {"m2.bin", kMapped, 4096},
};

// Cuts and writes back each file in turn until stopped.
class Writer {
public:
    Writer(const TempDir& dir, const std::map<std::string, std::string>& bytes) {
        for (const Cut& cut : kCuts) {
            const int fd = open((dir.Path() / cut.name).c_str(), O_WRONLY);
            EXPECT_GE(fd, 0);
            files.push_back({fd, cut.left, &bytes.at(cut.name)});
        }
        thread = std::thread([this] { Run(); });
    }
    ~Writer() {
        stop = true;
        thread.join();
        for (const File& file : files) close(file.fd);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    long Rounds() const { return rounds; }

private:
    struct File {
        int fd;
        std::size_t left;
        const std::string* bytes;
    };
    void Run() {
        while (!stop) {
            for (const File& file : files) {
                if (ftruncate(file.fd, static_cast<off_t>(file.left)) != 0) return;
                const std::size_t rest = file.bytes->size() - file.left;
                if (pwrite(file.fd, file.bytes->data() + file.left, rest, static_cast<off_t>(file.left)) !=
                    static_cast<ssize_t>(rest))
                    return;
            }
            ++rounds;
        }
    }

    std::vector<File> files;
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::thread thread;
};

class ChangingFilesTest : public HostileTest {};

TEST_F(ChangingFilesTest, EveryListedLineIsAStateTheFileHad) {
    constexpr int kRuns = 100;
    TempDir dir;
    std::map<std::string, std::string> bytes;
    std::uint32_t seed = 1;
    for (const Cut& cut : kCuts) {
        bytes[cut.name] = PseudoRandom(cut.size, seed++);
        dir.Write(cut.name, bytes[cut.name]);
    }
    dir.Write("still.txt", "abc");
    // Every (name, listed size) seen, each to be checked against the oracle's digest of that
    // prefix, and the digests listed for it.
    std::map<std::pair<std::string, std::uint64_t>, std::set<std::string>> listed;
    int reported = 0;
    std::vector<const char*> engines = {"scalar"};
    if (__builtin_cpu_supports("avx2")) engines.push_back("avx2");
    for (const char* engine : engines) {
        for (const char* threads : {"1", "8"}) {
            SCOPED_TRACE(std::string(engine) + " threads=" + threads);
            const ScopedEnvironment engineSetting("VORSUM_ENGINE", engine);
            const ScopedEnvironment threadSetting("VORSUM_THREADS", threads);
            Writer writer(dir, bytes);
            for (int run = 0; run < kRuns; ++run) {
                const ToolResult r = Run({}, dir.Path());
                ASSERT_EQ(r.status, 0) << r.err;
                const std::vector<ListingLine> lines = ParseListing(r.out, "\n");
                // Left out only with the cut file's report, one each.
                const std::string report = Report(EIO);
                ASSERT_EQ(r.err.size() % report.size(), 0u) << r.err;
                const std::size_t reports = r.err.size() / report.size();
                for (std::size_t i = 0; i < reports; ++i) ASSERT_EQ(r.err.substr(i * report.size(), report.size()), report);
                ASSERT_EQ(lines.size() + reports, std::size(kCuts) + 1) << r.out << r.err;
                reported += static_cast<int>(reports);
                for (const ListingLine& line : lines) {
                    if (line.name == "still.txt") {
                        EXPECT_EQ(line.digest, kDigestOfAbc);
                        continue;
                    }
                    listed[{line.name, line.size}].insert(line.digest);
                }
            }
            EXPECT_GT(writer.Rounds(), 0);
        }
    }
    std::vector<std::string> prefixes;
    std::vector<std::pair<std::string, std::uint64_t>> keys;
    for (const auto& [key, digests] : listed) {
        const std::string& whole = bytes.at(key.first);
        ASSERT_LE(key.second, whole.size()) << key.first;
        keys.push_back(key);
        prefixes.push_back(whole.substr(0, static_cast<std::size_t>(key.second)));
    }
    std::string why;
    const std::vector<std::string> oracle = OpensslDigests(prefixes, why);
    ASSERT_EQ(oracle.size(), prefixes.size()) << why;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].first + " listed at " + std::to_string(keys[i].second) + " bytes");
        EXPECT_EQ(listed[keys[i]], std::set<std::string>{oracle[i]});
    }
    RecordProperty("reported", reported);
}

}  // namespace
