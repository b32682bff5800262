// The one header through which the program reaches the platform.
//
// On Windows this is <windows.h> itself. Elsewhere it declares the small subset of Win32 that the
// program uses, implemented over POSIX in src/platform/posix/. The POSIX layer keeps Win32's
// contract (handles, INVALID_HANDLE_VALUE, GetLastError, results as Win32 gives them) and leaves
// out what POSIX has no counterpart for: 8.3 short names and share modes.
//
// Where it departs from Win32, in what a caller must know:
// - errno: every call of the layer leaves errno as it found it, as Win32 calls do; the error of a
//   failed call is in GetLastError alone, as an errno value.
// - Search entries: FindFirstFileA and FindNextFileA describe each entry from the searched
//   directory and hold nothing for CreateFileA, which always opens the path it is given, as it
//   stands. A walk that must read the very files it was shown opens them by their place in the
//   search instead (platform/SearchOpen.h): relative to the searched directory, each regular file
//   once, its size, times and bytes from that one descriptor, so a directory re-pointed during the
//   walk cannot mix one directory's names with another's contents.
// - The last error: only the Win32 calls (posix/win32/) set it; the layer's core beneath them
//   returns errno values.
// - Mappings and views hold their file: the file handle may be closed right after
//   CreateFileMappingA, the mapping right after MapViewOfFile, as on Windows; the descriptor is
//   closed when the last of them is gone, and only a close by CloseHandle of the file reports a
//   failure (a descriptor the search's read-ahead opened goes back to it and is closed with its
//   next submission, where a read-only file's close has nothing to fail on).
// - Threads: as in Win32, the last error is per thread, and different files (and searches) may be
//   used from different threads at once; one handle is used by one thread at a time.
// - Views start on the page size (Windows: the allocation granularity); at most 64 at a time.
#pragma once

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// NTSTATUS and RtlNtStatusToDosError, for the status an in-page error carries.
#include <winternl.h>

#else

#include <cerrno>
#include <cstddef>
#include <cstdint>

typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef int BOOL;
typedef void* HANDLE;
typedef void* HLOCAL;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPSECURITY_ATTRIBUTES;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr int MAX_PATH = 260;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// Never set by this layer: a symbolic link is found by the walk refusing to go through it.
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_READ = 0x4;
// Returned by GetFileSize when the call fails (and, for huge files, as a genuine low word).
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// The last error is an errno value; the errors the parts set themselves are named here, as
// Win32 code names them.
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = ENOMEM;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = ENAMETOOLONG;

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(DWORD primary, DWORD sub) { return (sub << 10) | primary; }

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, low half first.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];  // always empty: POSIX has no 8.3 names
};

// Directory search. The pattern is an optional directory part, then a Windows wildcard over names:
// '*' any run, '?' one character, every other character literal, ASCII case ignored, and a final
// ".*" also matching names without a dot. Symbolic links are followed; a dangling link is yielded
// with the link's own data. Entries "." and ".." are yielded like any other.
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData);
BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE findFile);

// Files and mapping. CreateFileA opens read-only, non-blocking and close-on-exec, or takes over
// the walked entry (above); the access, share, disposition and attribute arguments are accepted
// for their Win32 meaning but POSIX cannot keep other writers out. A FIFO, socket or device is
// never opened: its handle fails to map (ENODEV). Only regular files of non-zero size can be
// mapped; a view is the whole mapping or a part of it from an offset on the page size.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh);
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh,
                     DWORD fileOffsetLow, std::size_t numberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
BOOL CloseHandle(HANDLE object);

// Time. FileTimeToLocalFileTime applies the offset from UTC that holds now (TZ honoured) to any
// time; FileTimeToSystemTime splits into proleptic Gregorian fields and refuses values from 2^63 on.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// Threads (posix/win32/Threads.cpp, Locks.cpp and Affinity.cpp): pthreads under the Win32 names. CreateThread starts start(parameter) with a stack of stackSize bytes (0: the default);
// the creation flags may be STACK_SIZE_PARAM_IS_A_RESERVATION only (POSIX commits stacks as
// they are used either way), the security attributes must be null. The new thread has the asynchronous signals (SIGINT, SIGTERM,
// SIGPIPE and the like) blocked, so that they reach the thread that set their handlers; the faults
// of its own reads still reach it. WaitForSingleObject waits for a thread's end and takes only
// INFINITE; CloseHandle of a thread lets it run on, detached, when nobody waited for it.
#define WINAPI
typedef std::uintptr_t DWORD_PTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef DWORD* LPDWORD;
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
HANDLE CreateThread(LPSECURITY_ATTRIBUTES threadAttributes, std::size_t stackSize,
                    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// A lock and a condition variable. Room for the C library's mutex and condition variable; neither
// may be copied or moved once initialised. SleepConditionVariableCS waits at most milliseconds
// (INFINITE for no limit) and is FALSE with ERROR_TIMEOUT when the time ran out first; like
// Win32's it may also return early, with no wake.
struct CRITICAL_SECTION {
    alignas(16) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
struct CONDITION_VARIABLE {
    alignas(16) unsigned char opaque[64];
};
typedef CONDITION_VARIABLE* PCONDITION_VARIABLE;
constexpr DWORD ERROR_TIMEOUT = ETIMEDOUT;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void InitializeConditionVariable(PCONDITION_VARIABLE variable);
BOOL SleepConditionVariableCS(PCONDITION_VARIABLE variable, LPCRITICAL_SECTION section, DWORD milliseconds);
void WakeConditionVariable(PCONDITION_VARIABLE variable);
void WakeAllConditionVariable(PCONDITION_VARIABLE variable);

// The CPUs the process may run on (sched_getaffinity), as many as a DWORD_PTR holds; the system's
// mask is the same. GetCurrentProcess is the pseudo-handle that names the process itself.
HANDLE GetCurrentProcess();
BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processAffinityMask, PDWORD_PTR systemAffinityMask);

// Error text. The last error is the errno of the layer's last failed call; the layer's calls leave
// errno itself as they found it. FormatMessageA supports FORMAT_MESSAGE_FROM_SYSTEM with
// FORMAT_MESSAGE_ALLOCATE_BUFFER only: the C library's text and a line end, freed by LocalFree.
DWORD GetLastError();
void SetLastError(DWORD errorCode);
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments);
HLOCAL LocalFree(HLOCAL mem);

#endif
