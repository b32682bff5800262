#include "platform/posix/NameTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/FaultSeam.h"
#include "platform/NameOrder.h"

bool NameTable::MakeRoom(std::size_t length) {
    if (FaultInjected(FaultPoint::SearchNames)) return false;
    if (used + length > room) {
        std::size_t grown = room == 0 ? 16384 : room * 2;
        while (grown < used + length) grown *= 2;
        char* moved = static_cast<char*>(std::realloc(bytes, grown));
        if (moved == nullptr) return false;
        bytes = moved;
        room = grown;
    }
    if (count == slots) {
        const std::size_t grown = slots == 0 ? 1024 : slots * 2;
        auto* moved = static_cast<std::size_t*>(std::realloc(starts, grown * sizeof(std::size_t)));
        if (moved == nullptr) return false;
        starts = moved;
        slots = grown;
    }
    return true;
}

bool NameTable::Append(const char* name, unsigned char type) {
    const std::size_t length = std::strlen(name);
    if (!MakeRoom(length + 2)) return false;
    starts[count++] = used;
    bytes[used] = static_cast<char>(type);
    std::memcpy(bytes + used + 1, name, length + 1);
    used += length + 2;
    return true;
}

void NameTable::Sort() {
    const char* names = bytes;
    std::sort(starts, starts + count,
              [names](std::size_t a, std::size_t b) { return CompareNames(names + a + 1, names + b + 1) < 0; });
}

void NameTable::Free() {
    std::free(bytes);
    std::free(starts);
    *this = NameTable{};
}
