// GetLastError, FormatMessageA and LocalFree over errno and the C library's error text.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ErrnoKeeper.h"
#include "platform/win32.h"

namespace {
// Per thread, as Win32 keeps it.
thread_local DWORD lastError = 0;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD errorCode) { lastError = errorCode; }

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD, void*) {
    ErrnoKeeper keep;
    const DWORD supported = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
    if (flags != supported || buffer == nullptr) {
        lastError = EINVAL;
        return 0;
    }
    const char* text = std::strerror(static_cast<int>(messageId));
    const std::size_t length = std::strlen(text);
    // System texts end with a line end, as Windows' own do.
    char* message = static_cast<char*>(std::malloc(length + 2));
    if (message == nullptr) {
        lastError = ENOMEM;
        return 0;
    }
    std::memcpy(message, text, length);
    message[length] = '\n';
    message[length + 1] = '\0';
    *reinterpret_cast<LPSTR*>(buffer) = message;
    return static_cast<DWORD>(length + 1);
}

HLOCAL LocalFree(HLOCAL mem) {
    std::free(mem);
    return nullptr;
}
