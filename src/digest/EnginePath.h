// Which RIPEMD-160 engine digests the files: the one-message engine, or lanes of vector registers,
// as the CPU allows and VORSUM_ENGINE asks.
#pragma once

enum class EnginePath { Scalar, Avx2, Avx512 };

// The name VORSUM_ENGINE spells the path with: "scalar", "avx2", "avx512".
const char* EnginePathName(EnginePath path);

// Whether this build has the path and the CPU (and the system, which must save the registers)
// runs it. Asked of the CPU once.
bool EnginePathRuns(EnginePath path);

// The fastest path that runs here.
EnginePath FastestEnginePath();

enum class EngineChoice { Chosen, Unknown, Unsupported };

// The path to use: the one forced names (VORSUM_ENGINE's value; null or empty for none), else the
// fastest. Unknown when forced names no path, Unsupported when it names one that does not run here;
// path is set only when Chosen.
EngineChoice ChooseEnginePath(const char* forced, EnginePath& path);
