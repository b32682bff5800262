// How many files one device is read at once, learned from what its reads show. The system's word
// is a first guess only (a device that says nothing is taken as one that seeks, where the cache
// can be told): a virtio disk says it rotates and streams gigabytes a second, a FUSE mount
// or a network share says nothing. Two rules correct it:
// - a device that gives one reader more than a disk that seeks ever could (walkpolicy::
//   kFastStream) is read with no bound from then on;
// - where one reader gets more than a spinning disk streams (walkpolicy::kTrialFloor), or where
//   the cache cannot be told, now and then twice the readers are tried for a while: kept when the device then gives
//   markedly more in all (flash, a deep queue), given back when not (one head), and tried again
//   later, less and less often; past walkpolicy::kMostReaders, no bound.
// Decisions only, no clock and no lock: the reading gate (walk/ReadGate.h) feeds it under its own.
#pragma once

#include <cstdint>

#include "platform/DeviceHint.h"

class ReaderLearner {
public:
    // No bound: every file is read when it comes.
    static constexpr int kUnbounded = 0;

    // forced: the readers VORSUM_READERS asks for, kept whatever the reads show; 0 to learn.
    // coldKnown: the reads it is told of are of bytes known not to be cached (where the cache
    // cannot be told, they may be, and a slow one may be the cost of opening files, not a disk).
    ReaderLearner(SeekHint hint, int forced, bool coldKnown = true);

    // Files read at once at most, or kUnbounded.
    int Bound() const { return bound; }

    // One reader waited micros for bytes of the device. True when the bound changed.
    bool Read(std::uint64_t bytes, std::uint64_t micros);
    // The device had at least one reader for micros more of the walk's time, in which bytes were
    // read by them all. True when the bound changed.
    bool Busy(std::uint64_t bytes, std::uint64_t micros);

private:
    // The bound in the period just ended gave rate (bytes per second): the next period's bound.
    void Judge(double rate);

    int bound;
    bool learning;
    bool coldKnown;
    // A reader's own stream, toward kStreamSample.
    std::uint64_t streamBytes = 0;
    std::uint64_t streamMicros = 0;
    // The period under way, toward kEpochMicros.
    std::uint64_t epochBytes = 0;
    std::uint64_t epochMicros = 0;
    // A bound twice as high on trial, and what the bound before it gave.
    bool trying = false;
    double before = 0;
    int periodsToTrial;
    int wait;
};
