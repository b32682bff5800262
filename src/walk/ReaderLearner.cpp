#include "walk/ReaderLearner.h"

#include "walk/WalkPolicy.h"

ReaderLearner::ReaderLearner(SeekHint hint, int forced, bool coldKnown)
    // A device that says nothing is bounded only where the cache can be told: elsewhere the bound
    // would hold back cached bytes on no evidence at all (Windows' files under Wine: 20,000 small
    // cached ones, 4 s unbounded, 10 s bounded).
    : bound(hint == SeekHint::NoSeek || (hint == SeekHint::Unknown && !coldKnown) ? kUnbounded : 1),
      learning(forced == 0),
      coldKnown(coldKnown),
      periodsToTrial(walkpolicy::kFirstTrialPeriods),
      wait(walkpolicy::kFirstTrialPeriods) {
    if (forced > 0) bound = forced;
}

bool ReaderLearner::Read(std::uint64_t bytes, std::uint64_t micros) {
    if (!learning || bound == kUnbounded) return false;
    streamBytes += bytes;
    streamMicros += micros;
    if (streamBytes < walkpolicy::kStreamSample) return false;
    const bool fast = streamBytes * 1'000'000.0 >= walkpolicy::kFastStream * static_cast<double>(streamMicros);
    streamBytes = 0;
    streamMicros = 0;
    if (!fast) return false;
    bound = kUnbounded;
    return true;
}

bool ReaderLearner::Busy(std::uint64_t bytes, std::uint64_t micros) {
    if (!learning || bound == kUnbounded) return false;
    epochBytes += bytes;
    epochMicros += micros;
    if (epochMicros < walkpolicy::kPeriodMicros) return false;
    const double rate = static_cast<double>(epochBytes) * 1'000'000.0 / static_cast<double>(epochMicros);
    epochBytes = 0;
    epochMicros = 0;
    const int was = bound;
    Judge(rate);
    return bound != was;
}

void ReaderLearner::Judge(double rate) {
    if (trying) {
        trying = false;
        if (rate >= before * walkpolicy::kTrialGain) {
            // Worth it: the next step up is tried at once; past the most, no bound at all.
            if (bound >= walkpolicy::kMostReaders) {
                bound = kUnbounded;
                return;
            }
            wait = walkpolicy::kFirstTrialPeriods;
            periodsToTrial = 0;
        } else {
            bound /= 2;
            wait = wait * walkpolicy::kTrialBackoff < walkpolicy::kLatestTrialPeriods
                       ? wait * walkpolicy::kTrialBackoff
                       : walkpolicy::kLatestTrialPeriods;
            periodsToTrial = wait;
            return;
        }
    }
    if (periodsToTrial > 0) {
        --periodsToTrial;
        return;
    }
    if (coldKnown && rate < walkpolicy::kTrialFloor) return;
    before = rate;
    trying = true;
    bound *= 2;
}
