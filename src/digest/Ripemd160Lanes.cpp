#include "digest/Ripemd160Lanes.h"

#include <cstring>
#include <new>

#include "digest/EngineTable.h"
#include "digest/Ripemd160Block.h"

namespace {

// What an idle lane compresses, so that the kernels never branch on a lane: its result is dropped.
alignas(64) const unsigned char idleBlock[64] = {};

}  // namespace

void Ripemd160Job::Begin() {
    std::memcpy(state, kRipemd160InitialState, sizeof state);
    fed = 0;
    done = false;
    refused = false;
}

Ripemd160Lanes* Ripemd160Lanes::Create(EnginePath path) {
    const EngineEntry& engine = EngineEntryOf(path);
    if (engine.kernel == nullptr) return nullptr;
    return new (std::nothrow) Ripemd160Lanes(engine.kernel, engine.lanes, engine.alone);
}

Ripemd160Lanes::Ripemd160Lanes(LaneKernel kernel, int lanes, int alone)
    : kernel(kernel), lanes(lanes), alone(alone), state{} {}

Ripemd160Lanes::~Ripemd160Lanes() {}

Ripemd160Job* Ripemd160Lanes::Submit(Ripemd160Job* job) {
    if (job == nullptr) {
        return nullptr;
    }
    // Every call that fills the last lane frees one before it returns, so one is free here, and
    // a job is the engine's from its Submit until it is handed back. A caller that breaks either
    // gets its job back at once, marked so that it is not taken for a piece consumed; a job the
    // lanes hold stays in its lane.
    int free = lanes;
    for (int i = 0; i < lanes; ++i) {
        if (lane[i].job == job) {
            job->refused = true;
            return job;
        }
        if (lane[i].job == nullptr && free == lanes) free = i;
    }
    if (free == lanes) {
        job->refused = true;
        return job;
    }
    job->refused = false;
    Place(lane[free], free, job);
    for (int i = 0; i < lanes; ++i) {
        if (lane[i].job == nullptr) {
            return HandBack();
        }
    }
    if (Ripemd160Job* finished = HandBack()) {
        return finished;
    }
    Compress();
    return HandBack();
}

Ripemd160Job* Ripemd160Lanes::Flush() {
    if (Ripemd160Job* finished = HandBack()) {
        return finished;
    }
    for (int i = 0; i < lanes; ++i) {
        if (lane[i].job != nullptr) {
            Compress();
            return HandBack();
        }
    }
    return nullptr;
}

void Ripemd160Lanes::Place(Lane& lane, int index, Ripemd160Job* job) {
    lane.job = job;
    lane.run = 0;
    lane.runCount = 0;
    for (int k = 0; k < 5; ++k) {
        state.h[k][index] = job->state[k];
    }

    const unsigned char* data = job->data;
    std::size_t length = data == nullptr ? 0 : job->length;
    unsigned pending = static_cast<unsigned>(job->fed % 64);
    job->fed += length;
    // Top up the carried bytes first: once whole, they are the first block to compress.
    if (pending != 0 && length != 0) {
        const std::size_t room = 64 - pending;
        const std::size_t taken = length < room ? length : room;
        std::memcpy(job->carry + pending, data, taken);
        data += taken;
        length -= taken;
        pending += static_cast<unsigned>(taken);
        if (pending == 64) {
            std::memcpy(lane.staged, job->carry, 64);
            lane.runs[lane.runCount++] = {lane.staged, 1};
            pending = 0;
        }
    }
    if (length >= 64) {
        lane.runs[lane.runCount++] = {data, length / 64};
        data += length / 64 * 64;
        length %= 64;
    }
    // What is left joins the carry (one of the two is empty), to wait for the next piece or to be
    // padded now.
    if (length != 0) {
        std::memcpy(job->carry + pending, data, length);
        pending += static_cast<unsigned>(length);
    }
    if (job->last) {
        // The 0x80 byte right after the message, zeros, and the length in bits, low word first:
        // one block, or two when fewer than 9 bytes are left after the message's last.
        unsigned char* tail = lane.staged + 64;
        std::memset(tail, 0, 128);
        std::memcpy(tail, job->carry, pending);
        tail[pending] = 0x80;
        const std::size_t blocks = pending > 55 ? 2 : 1;
        const MessageLength bits = job->fed << 3;
        for (int i = 0; i < 8; ++i) {
            tail[64 * blocks - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
        }
        lane.runs[lane.runCount++] = {tail, blocks};
    }
}

void Ripemd160Lanes::Compress() {
    int busy = 0;
    for (int i = 0; i < lanes; ++i) {
        if (lane[i].job != nullptr && lane[i].run < lane[i].runCount) ++busy;
    }
    if (busy <= alone) {
        // Each busy lane through to the end of its piece, one lane at a time.
        for (int i = 0; i < lanes; ++i) {
            Lane& l = lane[i];
            if (l.job == nullptr) continue;
            DWORD h[5];
            for (int k = 0; k < 5; ++k) h[k] = state.h[k][i];
            for (; l.run < l.runCount; ++l.run) {
                Ripemd160CompressBlocks(h, l.runs[l.run].at, l.runs[l.run].blocks);
                l.runs[l.run].blocks = 0;
            }
            for (int k = 0; k < 5; ++k) state.h[k][i] = h[k];
        }
        return;
    }
    const unsigned char* block[kMaxLanes];
    std::size_t step[kMaxLanes];
    std::size_t count = 0;
    for (int i = 0; i < lanes; ++i) {
        Lane& l = lane[i];
        if (l.job == nullptr || l.run == l.runCount) {
            block[i] = idleBlock;
            step[i] = 0;
            continue;
        }
        block[i] = l.runs[l.run].at;
        step[i] = 64;
        if (count == 0 || l.runs[l.run].blocks < count) {
            count = l.runs[l.run].blocks;
        }
    }
    // Every busy lane has a run: compress until the shortest ends, then move each lane on.
    while (count != 0) {
        kernel(state, block, step, count);
        std::size_t next = 0;
        bool ended = false;
        for (int i = 0; i < lanes; ++i) {
            Lane& l = lane[i];
            if (step[i] == 0) {
                continue;
            }
            Run& r = l.runs[l.run];
            r.blocks -= count;
            r.at += 64 * count;
            if (r.blocks == 0 && ++l.run == l.runCount) {
                ended = true;
                block[i] = idleBlock;
                step[i] = 0;
                continue;
            }
            block[i] = l.runs[l.run].at;
            if (next == 0 || l.runs[l.run].blocks < next) {
                next = l.runs[l.run].blocks;
            }
        }
        count = ended ? 0 : next;
    }
}

Ripemd160Job* Ripemd160Lanes::HandBack() {
    for (int i = 0; i < lanes; ++i) {
        Lane& l = lane[i];
        if (l.job != nullptr && l.run == l.runCount) {
            Ripemd160Job* job = l.job;
            WriteBack(l, i);
            l.job = nullptr;
            return job;
        }
    }
    return nullptr;
}

void Ripemd160Lanes::WriteBack(Lane& lane, int index) {
    Ripemd160Job& job = *lane.job;
    for (int k = 0; k < 5; ++k) {
        job.state[k] = state.h[k][index];
    }
    job.done = job.last;
    // Handed back from a lane: a refused second Submit of it is over.
    job.refused = false;
    if (!job.done) {
        return;
    }
    Ripemd160WriteDigest(job.state, job.digest, job.text);
}
