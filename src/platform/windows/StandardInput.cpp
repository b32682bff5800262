#include "platform/StandardInput.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win32.h"

void ReadStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

// A seek on a pipe is undefined on Windows, so the handle's type decides, not whether a seek works.
bool StandardInputIsFile() { return GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_DISK; }
