// A file cut short after it was mapped: reading the lost pages faults, and the guard turns the
// fault into a failed read of that one view.
#include "platform/ViewGuard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "digest/Ripemd160.h"
#include "fileaccess/MappedFile.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/Views.h"
#include "platform/win32.h"
#include "support/TempDir.h"
#include "support/Vectors.h"

namespace {

struct Job {
    Ripemd160* engine;
    const unsigned char* view;
    std::size_t length;
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
};

void DigestJob(void* context) {
    auto* job = static_cast<Job*>(context);
    job->engine->Digest(job->view, job->length, job->digest, job->text);
}

// Files this large are mapped; smaller ones are read into a copy, which cannot fault.
constexpr std::size_t kMappedSize = kReadLimit + 4096;

class ViewGuardTest : public testing::Test {
protected:
    // Maps name (seventeen pages and a bit), cuts it to nothing, digests the view.
    bool DigestCutShort(const std::string& name, Job& job) {
        const std::string bytes(kMappedSize + 100, 'q');
        const auto path = dir.Write(name, bytes);
        EXPECT_TRUE(file.Open(path.c_str()));
        EXPECT_EQ(file.Size(), bytes.size());
        EXPECT_EQ(truncate(path.c_str(), 0), 0);
        job = Job{&engine, file.View(), bytes.size(), {}, {}};
        SetLastError(0);
        return ReadViewGuarded(job.view, job.length, DigestJob, &job);
    }

    TempDir dir;
    MappedFile file;
    Ripemd160 engine;
};

TEST_F(ViewGuardTest, FaultAbandonsTheReadOfThatViewOnly) {
    // Twice: leaving the first fault's handler must not keep the second from being caught.
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        Job job{};
        EXPECT_FALSE(DigestCutShort(name, job));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
        EXPECT_TRUE(file.Close()) << "view and handles are still released";
        EXPECT_EQ(file.View(), nullptr);
    }

    // A file that stays whole digests as ever, engine state left by the abandoned digest or not.
    const auto path = dir.Write("whole", "abc");
    ASSERT_TRUE(file.Open(path.c_str()));
    Job job{&engine, file.View(), 3, {}, {}};
    SetLastError(0);
    EXPECT_TRUE(ReadViewGuarded(job.view, job.length, DigestJob, &job));
    EXPECT_EQ(GetLastError(), 0u);
    // The published RIPEMD-160 vector for "abc".
    EXPECT_STREQ(job.text, kDigestOfAbc);
    EXPECT_TRUE(file.Close());
}

// Reads the view of another mapping, one the guard does not cover.
struct Elsewhere {
    const volatile unsigned char* other;
};
void ReadElsewhere(void* context) {
    const auto* job = static_cast<const Elsewhere*>(context);
    (void)job->other[0];
}

TEST_F(ViewGuardTest, FaultOutsideTheViewIsNotCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto guarded = dir.Write("guarded", std::string(kMappedSize, 'g'));
    const auto other = dir.Write("other", std::string(kMappedSize, 'o'));
    EXPECT_EXIT(
        {
            // The default action: the fault ends the process.
            struct sigaction fatal {};
            fatal.sa_handler = SIG_DFL;
            sigaction(SIGBUS, &fatal, nullptr);
            MappedFile a;
            MappedFile b;
            if (!a.Open(guarded.c_str()) || !b.Open(other.c_str())) _exit(3);
            if (truncate(other.c_str(), 0) != 0) _exit(4);
            Elsewhere job{b.View()};
            ReadViewGuarded(a.View(), kMappedSize, ReadElsewhere, &job);
            _exit(0);
        },
        testing::KilledBySignal(SIGBUS), "");
}

void MarkerHandler(int) { _exit(7); }

// The guard is installed once, over whatever SIGBUS did before: a fault in a view is caught, and
// a fault anywhere else, after it, still reaches that action.
TEST_F(ViewGuardTest, AFaultOutsideEveryViewReachesTheActionThatWasThere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto other = dir.Write("other", std::string(kMappedSize, 'o'));
    EXPECT_EXIT(
        {
            struct sigaction marker {};
            marker.sa_handler = MarkerHandler;
            sigemptyset(&marker.sa_mask);
            sigaction(SIGBUS, &marker, nullptr);
            Job job{};
            if (DigestCutShort("cut", job) || GetLastError() != static_cast<DWORD>(EIO)) _exit(2);
            MappedFile b;
            if (!b.Open(other.c_str()) || truncate(other.c_str(), 0) != 0) _exit(3);
            Elsewhere outside{b.View()};
            ReadElsewhere(&outside);
            _exit(0);
        },
        testing::ExitedWithCode(7), "");
}

}  // namespace
