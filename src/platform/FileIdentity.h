// Whether two paths name one file, by the file system's identity of it rather than by its name:
// a listing saved inside the directory it lists is known however either path is spelt.
#pragma once

// True when both paths can be looked up and name the same file (device and inode; on Windows the
// volume and the file index).
bool IsSameFile(const char* a, const char* b);
// True when path names the file standard input reads, a file on disk (a listing given as "-"
// that lies in the checked directory).
bool IsStandardInput(const char* path);
