// The Windows view guard: a fault inside the view, an in-page error or an access violation, ends
// the read of that view with the read's error; anything else goes on to the handlers behind it.
#include "platform/ViewGuard.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "digest/Ripemd160.h"
#include "fileaccess/MappedFile.h"
#include "platform/win32.h"
#include "support/TempDir.h"
#include "support/Vectors.h"

namespace {

constexpr std::size_t kPage = 4096;

// What a read does: touch one byte, or raise an exception naming an address.
struct Touch {
    const volatile unsigned char* at;
    bool raise;             // raise code with parameters instead of reading
    DWORD code;
    DWORD parameterCount;   // 2: access flag and address; 3: and the failed read's status
    ULONG_PTR status;
};

void DoTouch(void* context) {
    const auto* touch = static_cast<const Touch*>(context);
    if (!touch->raise) {
        (void)*touch->at;
        return;
    }
    const ULONG_PTR parameters[3] = {0, reinterpret_cast<ULONG_PTR>(touch->at), touch->status};
    RaiseException(touch->code, 0, touch->parameterCount, parameters);
}

// Four pages: the first three are the view the guard covers, the fourth lies outside it. The
// second and fourth cannot be read. A handler of the test's own, behind the guard's, counts what
// reaches it: it makes a page it is asked about readable, and lets a raised exception go on.
class Win32ViewGuardTest : public testing::Test {
protected:
    void SetUp() override {
        pages = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, 4 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(pages, nullptr);
        DWORD old = 0;
        ASSERT_TRUE(VirtualProtect(pages + kPage, kPage, PAGE_NOACCESS, &old));
        ASSERT_TRUE(VirtualProtect(pages + 3 * kPage, kPage, PAGE_NOACCESS, &old));
        reached = 0;
        behind = AddVectoredExceptionHandler(0, Behind);
        ASSERT_NE(behind, nullptr);
    }
    void TearDown() override {
        RemoveVectoredExceptionHandler(behind);
        VirtualFree(pages, 0, MEM_RELEASE);
    }

    static LONG CALLBACK Behind(EXCEPTION_POINTERS* pointers) {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
            auto* page = reinterpret_cast<unsigned char*>(record->ExceptionInformation[1] &
                                                          ~ULONG_PTR{kPage - 1});
            DWORD old = 0;
            if (!VirtualProtect(page, kPage, PAGE_READONLY, &old)) return EXCEPTION_CONTINUE_SEARCH;
            ++reached;
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        const DWORD code = record->ExceptionCode;
        if (code == kOtherCode || code == EXCEPTION_IN_PAGE_ERROR) {
            ++reached;
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    bool Guarded(Touch& touch) { return ReadViewGuarded(pages, 3 * kPage, DoTouch, &touch); }

    static constexpr DWORD kOtherCode = 0xE0000001;  // an application's own exception
    static inline int reached = 0;
    unsigned char* pages = nullptr;
    PVOID behind = nullptr;
};

struct FaultCase {
    const char* what;
    bool raise;
    DWORD code;
    DWORD parameterCount;
    ULONG_PTR status;
    DWORD error;  // the last error after the guard
};

// Columns: what faults; raised or a real read of the unreadable page; exception code, parameter
// count and carried status when raised; the error the guard leaves. Expected errors are Microsoft's
// mapping of each status to a Win32 error.
const FaultCase kFaultCases[] = {
    {"read of an unreadable page", false, 0, 0, 0, ERROR_READ_FAULT},
    {"in-page error, network name gone", true, EXCEPTION_IN_PAGE_ERROR, 3, 0xC00000C9,
     ERROR_NETNAME_DELETED},
    {"in-page error, device not connected", true, EXCEPTION_IN_PAGE_ERROR, 3, 0xC000009D,
     ERROR_DEVICE_NOT_CONNECTED},
    {"in-page error, no medium in the drive", true, EXCEPTION_IN_PAGE_ERROR, 3, 0xC0000013,
     ERROR_NOT_READY},
    {"in-page error, device I/O error", true, EXCEPTION_IN_PAGE_ERROR, 3, 0xC0000185,
     ERROR_IO_DEVICE},
    {"in-page error without a status", true, EXCEPTION_IN_PAGE_ERROR, 2, 0, ERROR_READ_FAULT},
    {"in-page error, status without a Win32 error", true, EXCEPTION_IN_PAGE_ERROR, 3, 0xC0FF0001,
     ERROR_READ_FAULT},
    {"in-page error, an application's own status", true, EXCEPTION_IN_PAGE_ERROR, 3, 0xE0FF0001,
     ERROR_READ_FAULT},
    {"access violation raised", true, EXCEPTION_ACCESS_VIOLATION, 2, 0, ERROR_READ_FAULT},
};

TEST_F(Win32ViewGuardTest, FaultInsideTheViewAbandonsTheReadWithTheReadsError) {
    // One after another: leaving one fault must not keep the next from being caught.
    for (const auto& c : kFaultCases) {
        Touch touch{pages + kPage + 100, c.raise, c.code, c.parameterCount, c.status};
        SetLastError(0);
        EXPECT_FALSE(Guarded(touch)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(reached, 0) << c.what << ": caught by the guard, not passed on";
    }
    // The guard is gone after the read: the same fault now reaches the handler behind it.
    EXPECT_EQ(pages[kPage + 100], 0);
    EXPECT_EQ(reached, 1);
}

TEST_F(Win32ViewGuardTest, FaultOutsideTheViewOrOfAnotherKindIsNotCaught) {
    // Columns: where, what; each reaches the handler behind the guard, and the read then ends.
    const Touch others[] = {
        {pages + 3 * kPage, false, 0, 0, 0},                        // the page after the view
        {pages - 1, true, EXCEPTION_IN_PAGE_ERROR, 3, 0xC00000C9},  // the byte before it
        {pages + kPage, true, kOtherCode, 2, 0},                    // inside, but not a read fault
    };
    int expected = 0;
    for (Touch touch : others) {
        SetLastError(0);
        EXPECT_TRUE(Guarded(touch)) << "touch at " << static_cast<const volatile void*>(touch.at);
        EXPECT_EQ(reached, ++expected);
    }
}

TEST_F(Win32ViewGuardTest, CompletedReadOfAMappedFileDigestsAsEver) {
    TempDir dir;
    const auto path = dir.Write("whole", "abc");
    MappedFile file;
    ASSERT_TRUE(file.Open(path.string().c_str()));
    struct Job {
        Ripemd160 engine;
        const unsigned char* view;
        unsigned char digest[kDigestSize];
        char text[kDigestTextSize];
    } job{{}, file.View(), {}, {}};
    SetLastError(0);
    EXPECT_TRUE(ReadViewGuarded(
        job.view, 3,
        [](void* context) {
            auto* j = static_cast<Job*>(context);
            j->engine.Digest(j->view, 3, j->digest, j->text);
        },
        &job));
    EXPECT_EQ(GetLastError(), 0u);
    // The published RIPEMD-160 vector for "abc".
    EXPECT_STREQ(job.text, kDigestOfAbc);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(reached, 0);
}

}  // namespace
