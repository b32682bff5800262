// Which RIPEMD-160 engine digests the files: the one-message engine, or lanes of vector registers,
// as the CPU allows and VORSUM_ENGINE asks.
#pragma once

#include <cstddef>
#include <cstdio>

enum class EnginePath { Scalar, Avx2, Avx512 };

// The name VORSUM_ENGINE spells the path with: "scalar", "avx2", "avx512".
const char* EnginePathName(EnginePath path);

// Whether this build has the path and the CPU (and the system, which must save the registers)
// runs it. Asked of the CPU once.
bool EnginePathRuns(EnginePath path);

// The fastest path that runs here (digest/EngineTable.h lists them slowest first).
EnginePath FastestEnginePath();

enum class EngineChoice { Chosen, Unknown, Unsupported };

// The path to use: the one forced names (VORSUM_ENGINE's value; null or empty for none), else the
// fastest. Unknown when forced names no path, Unsupported when it names one that does not run here;
// path is set only when Chosen.
EngineChoice ChooseEnginePath(const char* forced, EnginePath& path);

// Why a choice was refused, as one line: "VORSUM_ENGINE=<forced>: no such engine; use scalar, avx2
// or avx512" (every engine's name), or "...: this CPU cannot run that engine; it runs" and each
// engine that runs here, then a line feed. Nothing for Chosen. Into buffer as snprintf does (at most
// size - 1 chars and a NUL), returning the whole text's length; or to stream.
std::size_t WriteEngineRefusal(EngineChoice choice, const char* forced, char* buffer, std::size_t size);
void WriteEngineRefusal(EngineChoice choice, const char* forced, std::FILE* stream);
