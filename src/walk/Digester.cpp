#include "walk/Digester.h"

#include <new>

#include "digest/Ripemd160.h"
#include "digest/Ripemd160Lanes.h"

namespace {

// One message at a time, each piece digested as it is submitted.
class OneMessage final : public Digester {
public:
    explicit OneMessage(Ripemd160& engine) : engine(engine) {}

    int Lanes() const override { return 1; }
    bool InPlace() const override { return true; }
    Ripemd160Job* Submit(Ripemd160Job* job) override {
        if (job->fed == 0) engine.Begin();
        engine.Feed(job->data, job->length);
        job->fed += job->length;
        job->done = job->last;
        if (job->last) engine.End(job->digest, job->text);
        return job;
    }
    Ripemd160Job* Flush() override { return nullptr; }

private:
    Ripemd160& engine;
};

class LaneEngine final : public Digester {
public:
    explicit LaneEngine(Ripemd160Lanes* engine) : engine(engine) {}
    ~LaneEngine() override { delete engine; }
    LaneEngine(const LaneEngine&) = delete;
    LaneEngine& operator=(const LaneEngine&) = delete;

    int Lanes() const override { return engine->Lanes(); }
    bool InPlace() const override { return false; }
    Ripemd160Job* Submit(Ripemd160Job* job) override { return engine->Submit(job); }
    Ripemd160Job* Flush() override { return engine->Flush(); }

private:
    Ripemd160Lanes* engine;
};

}  // namespace

Digester* Digester::Create(EnginePath path, int lanes, Ripemd160& one) {
    if (path == EnginePath::Scalar || lanes <= 1) return new (std::nothrow) OneMessage(one);
    Ripemd160Lanes* engine = Ripemd160Lanes::Create(path);
    if (engine == nullptr) return nullptr;
    Digester* digester = new (std::nothrow) LaneEngine(engine);
    if (digester == nullptr) delete engine;
    return digester;
}
