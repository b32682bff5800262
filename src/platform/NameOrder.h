// The listing's order of names, in the lowest layer: the file list keeps its records in it, and
// the POSIX directory search yields names in it, as NTFS yields a directory in its collation order.
#pragma once

// 'A'..'Z' as their lower-case letters, every other byte as itself: the one case folding that both
// the order of names and the native wildcard match use, so that no locale decides either.
inline unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1 as name a orders before, with or after name b. Names are compared without regard to
// ASCII case first (each of 'A'..'Z' as its lower-case letter, every other byte as itself, bytes
// as unsigned values, so "[\]^_`" come before every letter); names equal but for case are then
// ordered by their bytes, so README < ReadMe < rEADME < readme. A name that ends first is the
// smaller; 0 only for byte-identical names. No locale applies.
int CompareNames(const char* a, const char* b);

// The same order for paths below a tree's top, component by component ('/' between them), each
// as CompareNames orders names: a directory's contents sort where its name does, so "a/..." comes
// before "a-b" and "a.b" (as if '/' came before every other byte). For names without a '/' it is
// CompareNames.
int ComparePaths(const char* a, const char* b);

// True when a and b name one directory entry: on Windows, whose names ignore case, names equal but
// for ASCII case (as CompareNames folds them); on POSIX, byte-identical names only.
bool IsSameEntryName(const char* a, const char* b);
