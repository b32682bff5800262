// The layer from eight threads at once, as the walk on every core will use it: each thread walks
// its own files of one directory (its own search, its own read-ahead) or opens them by path,
// maps each through views in turn, digests it with its own engine and closes it; some files are
// cut while they are read. Every digest is openssl's, every cut file is left out with EIO, and
// no descriptor is left. Run under ThreadSanitizer in CI (.ci/tsan.sh).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "digest/Ripemd160.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "platform/posix/FileIo.h"
#include "platform/win32.h"
#include "support/OpenDescriptors.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"
#include "support/TempDir.h"

namespace {

constexpr int kThreads = 8;
constexpr int kFilesPerThread = 12;
// Views of 32 pages: the larger files are mapped in several views, the last part of some read
// into a copy.
constexpr std::uint64_t kSpan = 32 * 4096;

struct Planned {
    std::string name;
    std::string bytes;
    bool cut;  // truncated to its first kCutTo bytes once it is open
};
constexpr std::size_t kCutTo = 25 * 4096;

// File j of thread t: small ones read ahead or copied, one at the read limit, large ones mapped
// through views in turn; every fourth large one cut.
Planned Plan(int t, int j) {
    char name[32];
    std::snprintf(name, sizeof name, "t%d-%02d", t, j);
    std::size_t size = 0;
    switch (j % 4) {
        case 0: size = 1 + static_cast<std::size_t>(t * 131 + j * 17) % 4000; break;
        case 1: size = kReadLimit - static_cast<std::size_t>(j); break;
        default: size = 3 * kSpan + static_cast<std::size_t>(t * 1009 + j * 4099) % kSpan; break;
    }
    const bool cut = j % 4 == 3 && (t + j) % 2 == 0;
    return {name, PseudoRandom(size, static_cast<unsigned>(t * 100 + j)), cut};
}

struct Feed {
    Ripemd160* engine;
    MappedFile* file;
};
void FeedView(void* context) {
    auto* feed = static_cast<Feed*>(context);
    feed->engine->Feed(feed->file->View(), feed->file->ViewSize());
}

// Opens path, cuts it when asked, digests it view by view: its text, or "" when it was left out,
// with the last error in error.
std::string Digest(MappedFile& file, Ripemd160& engine, const std::string& path, bool cut, DWORD& error) {
    error = 0;
    if (!file.Open(path.c_str())) {
        error = GetLastError();
        return "";
    }
    if (cut && truncate(path.c_str(), static_cast<off_t>(kCutTo)) != 0) return "truncate failed";
    engine.Begin();
    Feed feed{&engine, &file};
    bool whole = file.ReadView(FeedView, &feed);
    while (whole && file.HasNextView()) whole = file.NextView() && file.ReadView(FeedView, &feed);
    if (!whole) error = GetLastError();
    if (!file.Close()) return "close failed";
    if (!whole) return "";
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    engine.End(digest, text);
    return text;
}

TEST(ThreadedLayerTest, EightThreadsOpenMapDigestAndCloseTheirOwnFilesAtOnce) {
    TempDir dir;
    std::vector<std::vector<Planned>> plans(kThreads);
    std::vector<std::string> messages;
    for (int t = 0; t < kThreads; ++t) {
        for (int j = 0; j < kFilesPerThread; ++j) {
            plans[t].push_back(Plan(t, j));
            dir.Write(plans[t].back().name, plans[t].back().bytes);
            messages.push_back(plans[t].back().bytes);
        }
    }
    std::string why;
    const std::vector<std::string> expected = OpensslDigests(messages, why);
    if (expected.empty()) GTEST_SKIP() << why;
    const std::size_t before = OpenDescriptors();

    // What each thread saw of each of its files: the digest text, or "" with the error.
    std::vector<std::vector<std::string>> texts(kThreads, std::vector<std::string>(kFilesPerThread));
    std::vector<std::vector<DWORD>> errors(kThreads, std::vector<DWORD>(kFilesPerThread));
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kFilesPerThread));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            MappedFile file(kSpan);
            Ripemd160 engine;
            const std::string folder = dir.Path().string() + "/";
            if (t % 2 == 0) {
                // By the tool's road: a search of its own, each entry opened as it is yielded.
                FileFinder finder;
                const std::string pattern = folder + "t" + std::to_string(t) + "-*";
                finder.SetPattern(pattern.c_str());
                for (int j = 0; finder.Next(); ++j) {
                    if (j >= kFilesPerThread || plans[t][j].name != finder.Entry().cFileName) {
                        ++seen[t][0];  // an entry out of place fails the count below
                        continue;
                    }
                    ++seen[t][j];
                    texts[t][j] = Digest(file, engine, finder.Path(), plans[t][j].cut, errors[t][j]);
                }
                finder.Close();
            } else {
                // By path, one file after the other.
                for (int j = 0; j < kFilesPerThread; ++j) {
                    ++seen[t][j];
                    texts[t][j] = Digest(file, engine, folder + plans[t][j].name, plans[t][j].cut, errors[t][j]);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    int cut = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int j = 0; j < kFilesPerThread; ++j) {
            const Planned& planned = plans[t][j];
            SCOPED_TRACE(planned.name);
            EXPECT_EQ(seen[t][j], 1);
            if (planned.cut) {
                ++cut;
                EXPECT_EQ(texts[t][j], "") << "a file cut while it was read is left out";
                EXPECT_EQ(errors[t][j], static_cast<DWORD>(EIO));
            } else {
                EXPECT_EQ(texts[t][j], expected[t * kFilesPerThread + j]);
                EXPECT_EQ(errors[t][j], 0u);
            }
        }
    }
    EXPECT_GE(cut, kThreads / 2);
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
