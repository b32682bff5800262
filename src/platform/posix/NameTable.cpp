#include "platform/posix/NameTable.h"

#include <algorithm>
#include <cstdint>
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

namespace {

// A name's sort key: its first eight bytes case folded, the first in the highest byte, zeros after
// its end. Keys that differ order their names as CompareNames does; equal ones leave it to
// CompareNames, so the key only spares most comparisons their walk through two names.
struct Keyed {
    std::uint64_t key;
    std::size_t start;
};

std::uint64_t FoldedPrefix(const char* name) {
    std::uint64_t key = 0;
    int i = 0;
    for (; i < 8 && name[i] != '\0'; ++i) key = key << 8 | FoldCase(static_cast<unsigned char>(name[i]));
    return key << (8 * (8 - i));
}

}  // namespace

void NameTable::Sort() {
    const char* names = bytes;
    auto* keyed = static_cast<Keyed*>(std::malloc(count * sizeof(Keyed)));
    if (keyed == nullptr) {
        // No room for the keys: the same order, compared name by name.
        std::sort(starts, starts + count,
                  [names](std::size_t a, std::size_t b) { return CompareNames(names + a + 1, names + b + 1) < 0; });
        return;
    }
    for (std::size_t i = 0; i < count; ++i) keyed[i] = Keyed{FoldedPrefix(names + starts[i] + 1), starts[i]};
    std::sort(keyed, keyed + count, [names](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        return CompareNames(names + a.start + 1, names + b.start + 1) < 0;
    });
    // The names laid out again in the order they will be yielded, so the walk reads them straight
    // through; where there is no room for that, they stay where they are.
    char* laid = count == 0 ? nullptr : static_cast<char*>(std::malloc(used));
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (laid == nullptr) {
            starts[i] = keyed[i].start;
            continue;
        }
        const std::size_t length = std::strlen(names + keyed[i].start + 1) + 2;
        std::memcpy(laid + at, names + keyed[i].start, length);
        starts[i] = at;
        at += length;
    }
    std::free(keyed);
    if (laid != nullptr) {
        std::free(bytes);
        bytes = laid;
        room = used;
    }
}

void NameTable::Free() {
    std::free(bytes);
    std::free(starts);
    *this = NameTable{};
}
