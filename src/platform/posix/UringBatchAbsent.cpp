// The batch where the build found no liburing: it never starts, so its caller opens and reads
// each file by itself. Descriptors handed back are closed at once.
#include <unistd.h>

#include "platform/ErrnoKeeper.h"
#include "platform/posix/UringBatch.h"

UringBatch::~UringBatch() = default;

bool UringBatch::Start(std::size_t) { return false; }

bool UringBatch::Fill(int, const Name*, int, bool) { return false; }

int UringBatch::Take(int) { return -1; }

void UringBatch::Retire(int fd) {
    if (fd < 0) return;
    ErrnoKeeper keep;
    close(fd);
}

void UringBatch::Flush() {}

void UringBatch::Stop() {}
