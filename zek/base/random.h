// Random numbers: generator states, seeds and the drawing functions built on
// them.
//
// Two generators are available, chosen process-wide by rngSettings.kind when
// a state is created:
//   KISS (kind 1): a 32-bit congruential generator, a xorshift generator and
//     a multiply-with-carry generator, added; raw values 0 .. 2^32-1.
//   minimal standard (every other kind): x = 397204094 x mod (2^31-1); raw
//     values 1 .. 2^31-2.
// A state belongs to one thread.  Worker threads take their own copies,
// jumped ahead with jumpAheadRNG where their streams must not overlap.
#pragma once

#include <cstdint>

// A generator state; copied by value.
struct RNGState {
    uint32_t x;      // KISS: congruential state; minimal standard: the state, 1 .. 2^31-2
    uint32_t y;      // KISS: xorshift state, never 0; minimal standard: 0
    uint32_t z;      // KISS: multiply-with-carry value; minimal standard: 0
    uint32_t carry;  // KISS: multiply-with-carry carry, below 698769069; minimal standard: 0
    uint32_t minRaw; // smallest raw value: 0 (KISS) or 1
    uint32_t maxRaw; // largest raw value: 4294967295 (KISS) or 2147483646
    double divisor;  // 2^32 (KISS) or 2^31-1: randUni = raw / divisor + offset
    double offset;   // 2^-33 (KISS, keeps randUni away from 0) or 0
    int32_t kind;    // kRNGKiss or kRNGMinStd
};

// Generator kinds (rngSettings.kind, the Set option rng).  Every kind other
// than kRNGKiss, kRNGPcg included, gives the minimal-standard generator.
constexpr int32_t kRNGMinStd = 0; // "legacy"
constexpr int32_t kRNGKiss = 1;   // "KISS"
constexpr int32_t kRNGPcg = 2;    // "PCG"

// Methods of randExponential (rngSettings.expMethod, the Set option randExp).
constexpr uint8_t kRandExpInversion = 0;
constexpr uint8_t kRandExpZiggurat = 1;

struct RNGSettings {
    int32_t kind;       // generator of states created from now on; factory kRNGKiss
    uint8_t expMethod;  // kRandExpInversion or kRandExpZiggurat (factory)
    uint32_t zigMaxRaw; // largest raw value the ziggurat tables were built for; 0 = not built
};
extern RNGSettings rngSettings;

// A seed: four words; a one-number seed has w[1] = w[2] = w[3] = 0, and
// w[0] = 0 asks for a nondeterministic seed.  Text forms "%u" and
// "%u:%u:%u:%u" (stringToSeed in zek/base/strings.h reads them into w).
struct RNGSeed {
    uint32_t w[4];
};

// A state of the kind in rngSettings, seeded from s1 .. s4 (see the .cpp for
// how each kind uses the words).  s1 = 0 seeds from the system's random
// source ("/dev/urandom"); when that fails the clock is used and a warning
// is issued.
RNGState initRNG(uint32_t s1, uint32_t s2, uint32_t s3, uint32_t s4);
inline RNGState initRNG(const RNGSeed& seed) {
    return initRNG(seed.w[0], seed.w[1], seed.w[2], seed.w[3]);
}

RNGSeed makeSeed1(uint32_t s);

// The next raw value, in minRaw .. maxRaw; advances the state.
inline uint32_t randUniRaw(RNGState* state) {
    if (state->kind == kRNGKiss) {
        state->x = 69069u * state->x + 12345u;
        uint32_t y = state->y;
        y ^= y << 13;
        y ^= y >> 17;
        y ^= y << 5;
        state->y = y;
        uint64_t t = 698769069ull * state->z + state->carry;
        state->z = uint32_t(t);
        state->carry = uint32_t(t >> 32);
        return state->x + y + state->z;
    }
    // 397204094 x mod (2^31-1), exactly: the 62-bit product folded once.
    uint64_t p = 397204094ull * state->x;
    uint32_t x = uint32_t(p & 0x7FFFFFFFu) + uint32_t(p >> 31);
    if (x >= 0x80000000u) x -= 0x7FFFFFFFu;
    state->x = x;
    return x;
}

// A uniform double strictly between 0 and 1.
inline double randUni(RNGState* state) {
    return randUniRaw(state) / state->divisor + state->offset;
}

// A uniform integer in 0 .. n-1 by rejection of the top remainder of the raw
// range.  n = 0 gives 0.
uint32_t randomInteger(RNGState* state, uint32_t n);
bool randomBool(RNGState* state);

// The raw value that corresponds to the probability u (0 <= u <= 1).
uint32_t mapU01toRandUniRaw(const RNGState* state, double u);

// An exponential variate of the given rate (mean 1/rate), by the method in
// rngSettings.  The ziggurat tables are process-wide and built at the first
// draw for a generator kind: make that draw before worker threads draw.
double randExponential(RNGState* state, double rate);

// Two different integers in 0 .. n-1 (n >= 2).
void randomPair(RNGState* state, uint32_t n, uint32_t* first, uint32_t* second);

// Fills array with 0 .. n-1 in uniformly random order.
void randIntegerPerm(RNGState* state, uint32_t* array, uint32_t n);
// Shuffles the n entries of array uniformly.
void randomUIntShuffle(RNGState* state, uint32_t* array, uint32_t n);
// Reorders the n-entry array so that its first k entries are a uniform sample
// without replacement (k <= n).
void sampleNoReplacement(RNGState* state, uint32_t* array, uint32_t k, uint32_t n);

// True with probability 1/n: choosing among tied candidates met one after
// another (the count so far as n) gives each the same chance.
bool shouldSwapTie(RNGState* state, uint32_t n);

// Draws categories 0 .. n-1 with probabilities proportional to weights.
// Category i owns the raw values t[i-1] <= r < t[i] (t[-1] = 0), where
// t[i] = trunc(M * (w0 + ... + wi) / W + 0.5), M = 4294967295 (KISS) or
// 2147483647; a category of weight 0 owns no raw value and is never drawn.
struct CategSampler {
    uint32_t* thresholds; // n cumulative thresholds, non-decreasing
    uint32_t n;
    int32_t kind; // generator kind whose raw range scales the thresholds
};

// Null weights give all-zero thresholds for a later resetCategSamplerDouble.
// Null on memory failure, for n = 0, and for weights that are negative, not
// finite or sum to 0.
CategSampler* createCategSamplerDouble(const double* weights, uint32_t n, const RNGState* state);
CategSampler* createCategSamplerFloat(const float* weights, uint32_t n, const RNGState* state);
// 0, or 1 (sampler unchanged) for weights as rejected above.
int resetCategSamplerDouble(CategSampler* sampler, const double* weights);
CategSampler* destroyCategSampler(CategSampler* sampler);
uint32_t sampleCategory(const CategSampler* sampler, RNGState* state);
uint32_t findCategory(const CategSampler* sampler, uint32_t raw);

// Advances the state as if `steps` raw values had been drawn, in
// O(log steps) time for both generators.
void jumpAheadRNG(RNGState* state, uint64_t steps);

// "%u:%u:%u:%u" of x, y, z, carry (KISS) or "%u" of x, in a module buffer
// that the next call replaces.
const char* showRNGState(const RNGState* state);

// "generated automatically" when s1 = 0, "%u:%u:%u:%u" when s2 != 0, else
// "%u" of s1; in a module buffer that the next call replaces.
const char* seedString(uint32_t s1, uint32_t s2, uint32_t s3, uint32_t s4);
inline const char* seedString(const RNGSeed& seed) {
    return seedString(seed.w[0], seed.w[1], seed.w[2], seed.w[3]);
}

// When *seed is 0, replaces it by a nondeterministic value in 1 .. maximum
// (seeds handed to external programs).
void makeInitialSeedValue(uint32_t* seed, uint32_t maximum);

// A nondeterministic non-zero word from the system's random source, or from
// the clock (with the warning) when the source fails.
uint32_t nondeterministicWord();

// The source read by nondeterministicWord ("/dev/urandom"); tests point it at
// unusable files to exercise the clock fallback.  Null restores the default.
void setRandomSourcePath(const char* path);

// The word used when the random source fails, made from a clock() reading:
// its low 32 bits, never 0 (a 0 word would leave a KISS xorshift state, or a
// seed, stuck at 0).
uint32_t clockSeedWord(long clockReading);
