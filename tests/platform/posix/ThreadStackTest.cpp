// A thread's stack is the layer's: mapped by CreateThread, of the size asked for, and gone once
// WaitForSingleObject has seen the thread end. The C library would keep it for the threads it
// starts next, and a walk that gave its workers up under `ulimit -v` would still lack their room.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

// Where the thread's frame lay.
struct Seen {
    std::uintptr_t frame = 0;
};

DWORD WINAPI NoteFrame(LPVOID parameter) {
    static_cast<Seen*>(parameter)->frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return 0;
}

// Whether the page holding address is mapped: mincore says ENOMEM for one that is not.
bool Mapped(std::uintptr_t address) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(address / page * page), 1, &resident) == 0 || errno != ENOMEM;
}

// The sanitizers size the C library's stacks for room of their own: there the layer leaves the
// stacks to it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(ThreadStackTest, AThreadsStackIsUnmappedOnceItIsWaitedFor) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers keep the C library's stacks";
    // The walk's size, and none (the C library's default).
    for (std::size_t size : {std::size_t{256} << 10, std::size_t{0}}) {
        SCOPED_TRACE(size);
        Seen seen;
        const HANDLE thread = CreateThread(nullptr, size, NoteFrame, &seen, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        ASSERT_NE(seen.frame, 0u);
        EXPECT_FALSE(Mapped(seen.frame)) << "the stack stayed mapped after the thread was waited for";
        // Waited for again: nothing more to give back.
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(CloseHandle(thread));
    }
}

TEST(ThreadStackTest, ThreadsWaitedForGiveTheirRoomBack) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers keep the C library's stacks";
    // Four threads of 256 KiB at once, then a mapping of 1 MiB, under a limit of about 1.5 MiB
    // beyond what the process holds: there is room for it only if their stacks went back. In a
    // child, for the limit binds the whole process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        std::uint64_t now = 0;
        if (FILE* status = std::fopen("/proc/self/statm", "r")) {
            unsigned long pages = 0;
            if (std::fscanf(status, "%lu", &pages) == 1) now = pages * page;
            std::fclose(status);
        }
        const rlim_t room = now + (std::uint64_t{3} << 19);
        const rlimit limit{room, room};
        if (now == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        Seen seen[4];
        HANDLE threads[4];
        for (int i = 0; i < 4; ++i) {
            threads[i] = CreateThread(nullptr, std::size_t{256} << 10, NoteFrame, &seen[i], STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
            if (threads[i] == nullptr) _exit(1);
        }
        for (HANDLE thread : threads) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        void* block = mmap(nullptr, std::size_t{1} << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        _exit(block == MAP_FAILED ? 2 : 0);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "1: a thread could not be started; 2: no room after they ended; 3: no limit";
}

}  // namespace
