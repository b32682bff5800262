// With one thread asked for, the walk starts none: the threads of the process, counted each time
// the walk tells of a directory it passes (on the walk's own thread, while its executors stand),
// are only the ones it had before. Linux only: the threads are counted in /proc/self/task.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "walk/FileWalk.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

int ThreadsNow() {
    int threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
    return threads;
}

// Counts the threads as each entry left out is told.
class ThreadCounter final : public WalkObserver {
public:
    bool LeftOut(const WIN32_FIND_DATAA&, DWORD) override {
        const int now = ThreadsNow();
        if (now > most) most = now;
        ++told;
        return true;
    }

    int most = 0;
    int told = 0;
};

TEST(WalkThreadsTest, OneThreadAskedForStartsNone) {
    // Files between the directories, so that any worker would have work while they are told.
    TempDir dir;
    constexpr int kDirectories = 6;
    for (int i = 0; i < kDirectories; ++i) {
        std::filesystem::create_directory(dir.Path() / ("dir-" + std::to_string(i)));
        for (int j = 0; j < 20; ++j) {
            dir.Write("file-" + std::to_string(i) + "-" + std::to_string(j), std::string(100 * (j + 1), 'x'));
        }
    }
    const ScopedEnvironment threads("VORSUM_THREADS", "1");
    const int before = ThreadsNow();
    ThreadCounter counter;
    FileWalk walk;
    ASSERT_EQ(walk.SetUp((dir.Path() / "*").string().c_str()), kWalkReady);
    EXPECT_TRUE(walk.Walk("vorsum", counter));
    walk.End();
    ReleaseFileList();
    EXPECT_GE(counter.told, kDirectories);
    EXPECT_EQ(counter.most, before) << "threads while the walk ran, " << before << " before it";
}

}  // namespace
