// The Windows half of the view guard. A file mapped without write sharing cannot be cut short by
// another program, so the read just runs.
#include "platform/ViewGuard.h"

bool ReadViewGuarded(const void*, std::size_t, void (*read)(void*), void* context) {
    read(context);
    return true;
}
