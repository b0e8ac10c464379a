#pragma once
// The simulator's one source of chance. splitmix64 gives the same sequence for a seed on
// every platform and standard library, so a fault scenario replays exactly.

#include <cstdint>

namespace sim {

class Prng {
  public:
    explicit Prng(uint64_t seed = 1) : state_(seed) {}
    void Seed(uint64_t seed) { state_ = seed; }

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [0, n); 0 when n is 0.
    uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }
    // True with probability p. Probabilities of 0 and 1 draw nothing, so switching a knob
    // that is off does not shift the sequence seen by the other knobs.
    bool Chance(double p) {
        if (p <= 0.0) return false;
        if (p >= 1.0) return true;
        return Unit() < p;
    }

  private:
    uint64_t state_;
};

} // namespace sim
