#include "platform/posix/OpenBatch.h"

#include <new>

#include "platform/posix/ReadAhead.h"

OpenBatch* OpenBatch::Make() {
    auto* made = new (std::nothrow) OpenBatch;
    if (made == nullptr) return nullptr;
    made->kind = HandleKind::OpenBatch;
    made->readAhead = ReadAhead::Make();
    made->filledFor = 0;
    made->count = 0;
    made->filled = false;
    return made;
}

void OpenBatch::Close() {
    if (readAhead != nullptr) {
        readAhead->Stop();
        readAhead->LetGo();
    }
    kind = HandleKind{};
    delete this;
}

void OpenBatch::Prepare(std::uint64_t search, int directory, const NameTable& table, const std::size_t* given,
                        int givenCount, bool cachedOnly) {
    filled = false;
    count = 0;
    if (readAhead == nullptr || !readAhead->Running()) return;
    UringBatch::Name names[UringBatch::kSize];
    for (int i = 0; i < givenCount && count < UringBatch::kSize; ++i) {
        if (given[i] >= table.Count()) continue;
        places[count] = given[i];
        names[count] = UringBatch::Name{table.NameAt(given[i]), table.TypeAt(given[i])};
        ++count;
    }
    filledFor = search;
    filled = count > 0 && readAhead->Fill(directory, names, count, cachedOnly);
}

bool OpenBatch::Entry(std::uint64_t search, int directory, const NameTable& table, std::size_t i,
                      WalkedEntry& entry) {
    if (filled && filledFor == search && readAhead->Running()) {
        // The places are mostly consecutive: the first guess is nearly always right.
        int at = i >= places[0] && i - places[0] < static_cast<std::size_t>(count) ? static_cast<int>(i - places[0]) : 0;
        if (places[at] != i) {
            at = 0;
            while (at < count && places[at] != i) ++at;
        }
        if (at < count) return readAhead->Entry(at, directory, table.NameAt(i), table.TypeAt(i), entry);
    }
    return OpenEntryAt(directory, table.NameAt(i), table.TypeAt(i), entry);
}
