// The one way a file's bytes are digested: whole messages given in pieces, handed back as each
// piece is done, behind one interface for the one-message engine and for the lanes engine
// (digest/Ripemd160Lanes.h), so that the reading stage (walk/ReadStage.h) feeds both alike.
#pragma once

#include "digest/EnginePath.h"
#include "digest/Ripemd160Job.h"

class Ripemd160;

class Digester {
public:
    virtual ~Digester() = default;

    // Messages digested at once.
    virtual int Lanes() const = 0;
    // True when a piece is digested before Submit returns, so that it may be read where it lies
    // (in a file's view, under the view guard) rather than copied out first.
    virtual bool InPlace() const = 0;
    // Takes job's next piece (a job whose fed is 0 starts its message); a job whose piece is done
    // may come back (done set when its message is finished), or null. Called only with a lane free.
    virtual Ripemd160Job* Submit(Ripemd160Job* job) = 0;
    // Finishes a piece still in the lanes and hands its job back; null when none is.
    virtual Ripemd160Job* Flush() = 0;

    // path's lanes, or the one-message engine one (which outlives the digester) for the scalar
    // path and for lanes is 1; null when there is no memory for them.
    static Digester* Create(EnginePath path, int lanes, Ripemd160& one);
};
