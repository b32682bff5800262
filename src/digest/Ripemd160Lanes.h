// Several messages digested at once, one in each lane of the vector registers (8 with AVX2, 16
// with AVX-512); every digest equals the one-message engine's. The caller sees whole messages,
// given in pieces: Submit a job's next piece, which may hand back a job whose piece is done;
// Flush to finish what is in the lanes. Lanes, lengths and padding stay inside.
#pragma once

#include <cstddef>

#include "digest/EnginePath.h"
#include "digest/LaneKernels.h"
#include "digest/Ripemd160Job.h"

class Ripemd160Lanes {
public:
    // An engine for path (digest/EngineTable.h), which must run here (EnginePathRuns); null for
    // the scalar path, which is the one-message Ripemd160, or when there is no memory.
    static Ripemd160Lanes* Create(EnginePath path);
    virtual ~Ripemd160Lanes();

    // How many jobs the engine holds at most.
    int Lanes() const { return lanes; }

    // Takes the job's next piece (job.data, job.length, job.last) into a free lane. When every
    // lane then holds a job, compresses until one piece is done and hands that job back, the lane
    // free again; otherwise returns null and waits for more jobs. A job handed back is the
    // caller's again: done, or ready for its next piece and a Submit of its own. Submitted
    // while every lane holds a job, or while the engine holds it already, the job comes straight
    // back with refused set.
    Ripemd160Job* Submit(Ripemd160Job* job);
    // Compresses until a piece in the lanes is done and hands its job back; null when no lane
    // holds a job.
    Ripemd160Job* Flush();

private:
    // alone: up to how many busy lanes are cheaper compressed one by one than all together.
    Ripemd160Lanes(LaneKernel kernel, int lanes, int alone);

    // The blocks a lane still has to compress: up to three runs, the carried block that the piece
    // completes, the piece's whole blocks, and the padded final block or two.
    struct Run {
        const unsigned char* at;
        std::size_t blocks;
    };
    struct Lane {
        Ripemd160Job* job = nullptr;
        Run runs[3] = {};
        int run = 0, runCount = 0;
        alignas(64) unsigned char staged[3 * 64] = {};
    };

    void Place(Lane& lane, int index, Ripemd160Job* job);
    // Compresses until some lane's runs are all done.
    void Compress();
    // The job of a lane whose runs are done, its state written back, the lane freed; null if none.
    Ripemd160Job* HandBack();
    void WriteBack(Lane& lane, int index);

    LaneKernel kernel;
    int lanes;
    int alone;
    LaneState state;
    Lane lane[kMaxLanes];
};
