// The moment before the POSIX layer reads a file's bytes by a system call (a pread, or the read
// the io_uring batch submits), for the tests: the counterpart of platform/ViewReadHook.h for the
// bytes that are read rather than mapped.
#pragma once

// Called right before fd's bytes are read. The tool links the definition in FileReadHook.cpp,
// which does nothing; the fault tests link a definition of their own in front of the library (the
// linker then leaves that object file out), which lets a test change the file at exactly this
// point, as another process could.
void BeforeFileRead(int fd);
