// The matching names of one directory, held while the search yields them in the listing's order.
#pragma once

#include <cstddef>

// Each name is stored once with its entry type (a d_type), in blocks that grow by doubling. Value
// initialised (NameTable{}) it is empty; it has no constructor or destructor: Free gives its memory
// back.
//
// Owner: the search that holds it (posix/DirectoryWalk.h), on that search's thread.
class NameTable {
public:
    // Adds name of entry type type. False, with the table as it was, when there is no room for it
    // (or the fault-injection build refuses it: FaultPoint::SearchNames).
    bool Append(const char* name, unsigned char type);
    // Puts the names in the listing's order (platform/NameOrder.h).
    void Sort();
    std::size_t Count() const { return count; }
    // The name at position i (0 <= i < Count()) and its entry type; valid until Free.
    const char* NameAt(std::size_t i) const { return bytes + starts[i] + 1; }
    unsigned char TypeAt(std::size_t i) const { return static_cast<unsigned char>(bytes[starts[i]]); }
    // Name i's type once it is known (it was DT_UNKNOWN); before its place is handed out, as the
    // threads that open it read it.
    void SetTypeAt(std::size_t i, unsigned char type) { bytes[starts[i]] = static_cast<char>(type); }
    // Gives every block back; the table is empty again.
    void Free();

private:
    // Room for one more entry of length bytes; false, with the table as it was, when there is none.
    bool MakeRoom(std::size_t length);

    char* bytes;  // each entry as its type byte, the name and a NUL
    std::size_t used;
    std::size_t room;
    std::size_t* starts;  // offset of each entry in bytes, in the order yielded
    std::size_t count;
    std::size_t slots;
};
