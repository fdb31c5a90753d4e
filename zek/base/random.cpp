/*
 * Seeds generator states and turns their raw 32-bit words into integers, permutations, exponential
 * variates and weighted categories. A state comes from initRNG, which takes its words from the
 * caller or, through nondeterministicWord, from the random source with the clock as fallback; the
 * drawing functions then advance that state through randUniRaw. Samplers hold thresholds on the
 * raw scale, so a draw is one raw value and a search. Jumping ahead raises each generator's step
 * to a power by repeated squaring. The settings, ziggurat tables and text buffers are shared by
 * the whole process without a lock; only the random source has one.
 */
#include "zek/base/random.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <mutex>

#include "zek/base/memory.h"
#include "zek/base/print_hooks.h"

// The last field starts at 0, which neither generator has as its largest raw value, so the first
// ziggurat draw builds the tables.
RNGSettings rngSettings = {kRNGKiss, kRandExpZiggurat, 0};

namespace {

constexpr uint32_t kMinStdModulus = 0x7FFFFFFFu; // 2^31 - 1
constexpr uint32_t kMwcMultiplier = 698769069u;
// One less than the multiplier, because a carry must stay below 698769069.
constexpr uint32_t kCarryRange = 698769068u; // carries are seeded in 1 .. kCarryRange
constexpr uint32_t kMinStdStateRange = 2147483646u;

const char* const kDefaultRandomSource = "/dev/urandom";

// The random source stays open for the life of the process once opened;
// the lock keeps concurrent seedings from interleaving their reads.
std::mutex g_sourceLock;
int g_sourceFd = -1;
const char* g_sourcePath = kDefaultRandomSource;

// Tries to read a non-zero word from the source; false when it cannot be
// opened or read, or keeps yielding zeros.
bool readSourceWord(uint32_t* word) {
    constexpr int kMaxZeroWords = 16;
    std::lock_guard<std::mutex> lock(g_sourceLock);
#ifdef _WIN32
    // Windows has no random device: the system's generator (RtlGenRandom),
    // unless a source was named.
    if (std::strcmp(g_sourcePath, kDefaultRandomSource) == 0) {
        for (int attempt = 0; attempt < kMaxZeroWords; attempt++) {
            unsigned int value = 0;
            if (rand_s(&value) != 0) return false;
            if (value != 0) {
                *word = value;
                return true;
            }
        }
        return false;
    }
#endif
    if (g_sourceFd < 0) {
        g_sourceFd = open(g_sourcePath, O_RDONLY | O_CLOEXEC);
        if (g_sourceFd < 0) return false;
    }
    for (int attempt = 0; attempt < kMaxZeroWords; attempt++) {
        uint32_t value = 0;
        ssize_t n;
        // Only an interrupted read is retried. A short read or end of file fails the call, since
        // part of the word would still be 0.
        do {
            n = read(g_sourceFd, &value, sizeof value);
        } while (n < 0 && errno == EINTR);
        if (n != ssize_t(sizeof value)) return false;
        if (value != 0) {
            *word = value;
            return true;
        }
    }
    return false;
}

// One minimal-standard step applied to a value in 1 .. 2^31-2.
uint32_t minStdStep(uint32_t x) {
    RNGState s{};
    s.x = x;
    s.kind = kRNGMinStd;
    return randUniRaw(&s);
}

void setKissConstants(RNGState* s) {
    s->minRaw = 0;
    s->maxRaw = 0xFFFFFFFFu;
    s->divisor = 4294967296.0;
    s->offset = 1.0 / 8589934592.0; // 2^-33
    s->kind = kRNGKiss;
}

void setMinStdConstants(RNGState* s) {
    s->y = s->z = s->carry = 0;
    s->minRaw = 1;
    s->maxRaw = kMinStdStateRange;
    s->divisor = 2147483647.0;
    s->offset = 0.0;
    s->kind = kRNGMinStd;
}

// ---- ziggurat tables for exponential variates (Marsaglia and Tsang) ----

constexpr double kZigR = 7.697117470131487;
constexpr double kZigV = 0.003949659822581572;

uint32_t g_zigK[256];
float g_zigW[256];
float g_zigF[256];

// Builds the tables for a generator whose raw values are scaled by divisor m.
void buildZigguratTables(double m) {
    // The base layer is a rectangle plus the tail beyond kZigR. q, about 8.697, is the width of a
    // plain rectangle with the same area kZigV and height exp(-kZigR), so about 0.885 of the raw
    // range (kZigR / q) falls left of the tail.
    double q = kZigV / std::exp(-kZigR);
    g_zigK[0] = uint32_t(kZigR / q * m);
    g_zigK[1] = 0;
    g_zigW[0] = float(q / m);
    g_zigW[255] = float(kZigR / m);
    g_zigF[0] = 1.0f;
    g_zigF[255] = float(std::exp(-kZigR));
    double d = kZigR, e = kZigR;
    // Works inwards from the outermost layer. Each new edge d solves exp(-d) = kZigV / e +
    // exp(-e), with e the previous edge, which gives all layers the same area.
    for (int i = 254; i >= 1; i--) {
        d = -std::log(kZigV / d + std::exp(-d));
        g_zigK[i + 1] = uint32_t(d / e * m);
        e = d;
        g_zigF[i] = float(std::exp(-d));
        g_zigW[i] = float(d / m);
    }
}

double zigguratExponential(RNGState* state, double rate) {
    // The tables are scaled by the divisor, so a state with another raw range forces a rebuild;
    // alternating between kinds rebuilds them at each switch.
    if (rngSettings.zigMaxRaw != state->maxRaw) {
        buildZigguratTables(state->divisor);
        rngSettings.zigMaxRaw = state->maxRaw;
    }
    for (;;) {
        uint32_t j = randUniRaw(state);
        uint32_t i = j & 255u;
        float x = float(j) * g_zigW[i];
        if (j < g_zigK[i]) return x / rate;
        double u = randUni(state);
        // Beyond kZigR the exponential density is a scaled copy of itself, so kZigR plus a fresh
        // variate by inversion is an exact tail draw.
        if (i == 0) return (kZigR - std::log(u)) / rate;
        // u picks a height between the layer's bounds g_zigF[i] and g_zigF[i - 1]; the point is
        // kept when it lies under exp(-x), otherwise the loop starts again with a new raw value.
        if (std::exp(-double(x)) - g_zigF[i] > u * (double(g_zigF[i - 1]) - g_zigF[i])) return x / rate;
    }
}

// ---- category sampler ----

double samplerScale(int32_t kind) {
    return kind == kRNGKiss ? 4294967295.0 : 2147483647.0;
}

// Checks all weights before a threshold is written, so that a rejected reset leaves the sampler as
// it was. All-zero weights fail the sum test, and so does a sum that overflows to infinity.
template <typename W> bool weightsUsable(const W* weights, uint32_t n, double* total) {
    double sum = 0.0;
    for (uint32_t i = 0; i < n; i++) {
        double w = weights[i];
        if (!std::isfinite(w) || w < 0.0) return false;
        sum += w;
    }
    *total = sum;
    return sum > 0.0 && std::isfinite(sum);
}

// For KISS, weights 1, 1, 2 have a total of 4 and give the thresholds 1073741824, 2147483648 and
// 4294967295. A leading weight of 0 gives trunc(0.5) = 0, and no raw value lies below that.
template <typename W> int fillThresholds(CategSampler* sampler, const W* weights) {
    double total;
    if (!weightsUsable(weights, sampler->n, &total)) return 1;
    double scale = samplerScale(sampler->kind);
    double sum = 0.0;
    for (uint32_t i = 0; i < sampler->n; i++) {
        sum += double(weights[i]);
        double t = scale * sum / total + 0.5;
        sampler->thresholds[i] = uint32_t(std::min(t, scale)); // rounding may overshoot the top
    }
    return 0;
}

template <typename W> CategSampler* createCategSampler(const W* weights, uint32_t n, const RNGState* state) {
    if (n == 0) return nullptr;
    auto* sampler = static_cast<CategSampler*>(allocBlock(sizeof(CategSampler)));
    if (sampler == nullptr) return nullptr;
    sampler->n = n;
    sampler->kind = state != nullptr ? state->kind : rngSettings.kind;
    if (sampler->kind != kRNGKiss) sampler->kind = kRNGMinStd;
    sampler->thresholds = allocArrayOf<uint32_t>(n);
    // With null weights the thresholds stay as allocated. A failure at either step frees the whole
    // sampler and returns null.
    if (sampler->thresholds == nullptr || (weights != nullptr && fillThresholds(sampler, weights) != 0))
        return destroyCategSampler(sampler);
    return sampler;
}

// ---- jumping ahead ----

// The 32 x 32 bit matrix of a linear map over GF(2), as the images of the
// unit vectors: col[j] = map(1 << j).
struct BitMatrix {
    uint32_t col[32];
};

uint32_t applyMatrix(const BitMatrix& m, uint32_t v) {
    uint32_t r = 0;
    for (int j = 0; v != 0; j++, v >>= 1)
        if (v & 1u) r ^= m.col[j];
    return r;
}

// a after b: (a * b)(v) = a(b(v)).
BitMatrix composeMatrices(const BitMatrix& a, const BitMatrix& b) {
    BitMatrix r;
    for (int j = 0; j < 32; j++)
        r.col[j] = applyMatrix(a, b.col[j]);
    return r;
}

// Must match the shifts in the KISS branch of randUniRaw, or a jump would leave the stream.
uint32_t xorshiftStep(uint32_t y) {
    y ^= y << 13;
    y ^= y >> 17;
    y ^= y << 5;
    return y;
}

// At bit i, power is the matrix of 2^i steps. For steps = 5 (binary 101) the one-step matrix is
// applied, then the four-step one; powers of one matrix commute, so the order does not matter.
uint32_t jumpXorshift(uint32_t y, uint64_t steps) {
    BitMatrix power;
    for (int j = 0; j < 32; j++)
        power.col[j] = xorshiftStep(1u << j);
    for (; steps != 0; steps >>= 1) {
        if (steps & 1u) y = applyMatrix(power, y);
        if (steps > 1) power = composeMatrices(power, power);
    }
    return y;
}

// x -> 69069^k x + (1 + 69069 + ... + 69069^(k-1)) 12345, modulo 2^32.
uint32_t jumpCongruential(uint32_t x, uint64_t steps) {
    uint32_t mult = 1, add = 0;                 // the accumulated map x -> mult x + add
    uint32_t stepMult = 69069, stepAdd = 12345; // the map of 2^i steps
    for (; steps != 0; steps >>= 1) {
        if (steps & 1u) {
            mult *= stepMult;
            add = add * stepMult + stepAdd;
        }
        // Must come before stepMult is squared, since it needs the old multiplier. The first pass
        // turns 12345 into 12345 * 69070 = 852669150, the constant of the two-step map.
        stepAdd = stepAdd * stepMult + stepAdd; // f(f(x)) = m^2 x + (m + 1) a
        stepMult *= stepMult;
    }
    return mult * x + add;
}

// The multiply-with-carry modulus is about 2^61.4, so a product can need 123 bits.
uint64_t mulMod(uint64_t a, uint64_t b, uint64_t m) {
    return uint64_t((unsigned __int128)a * b % m);
}

uint64_t powMod(uint64_t base, uint64_t exponent, uint64_t m) {
    uint64_t r = 1 % m;
    base %= m;
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1u) r = mulMod(r, base, m);
        base = mulMod(base, base, m);
    }
    return r;
}

} // namespace

// clock() reports failure as -1, which counts as 0 here. A reading whose low 32 bits are 0 falls
// through to the time of day, and that in turn to 1.
uint32_t clockSeedWord(long clockReading) {
    uint32_t v = clockReading == -1 ? 0 : uint32_t(clockReading);
    if (v == 0) v = uint32_t(std::time(nullptr));
    if (v == 0) v = 1;
    return v;
}

uint32_t nondeterministicWord() {
    uint32_t word;
    if (readSourceWord(&word)) return word;
    zek_warningMsg(0, "Nondeterministic random-number seeding failed; clock-based seed used instead.");
    return clockSeedWord(long(std::clock()));
}

void setRandomSourcePath(const char* path) {
    std::lock_guard<std::mutex> lock(g_sourceLock);
    // Dropping the descriptor makes the next read open the new source. The path pointer is kept,
    // not copied, so the string must stay valid while it is in use.
    if (g_sourceFd >= 0) close(g_sourceFd);
    g_sourceFd = -1;
    g_sourcePath = path != nullptr ? path : kDefaultRandomSource;
}

RNGState initRNG(uint32_t s1, uint32_t s2, uint32_t s3, uint32_t s4) {
    RNGState s{};
    if (rngSettings.kind != kRNGKiss) {
        setMinStdConstants(&s);
        uint32_t v = s1 != 0 ? s1 : nondeterministicWord();
        // Folds a non-zero word into 1 .. 2147483646, so that 2147483647 becomes 1. A state equal
        // to 0 or to the modulus would never change again.
        s.x = (v - 1) % kMinStdStateRange + 1;
        return s;
    }
    setKissConstants(&s);
    if (s1 == 0) {
        s.x = nondeterministicWord();
        s.y = nondeterministicWord();
        s.z = nondeterministicWord();
        s.carry = (nondeterministicWord() - 1) % kCarryRange + 1;
    } else if (s2 != 0) {
        // Given words are used as they are, except that the carry is folded into its range. The
        // four numbers of showRNGState therefore restore a KISS state exactly, provided x is not
        // 0.
        s.x = s1;
        s.y = s2;
        s.z = s3;
        s.carry = s4 != 0 ? (s4 - 1) % kCarryRange + 1 : 0;
    } else {
        // One number is stretched to four words by three minimal-standard steps. The remainder
        // keeps t in 1 .. 2147483645, a valid state, so y and z come out non-zero.
        uint32_t t = s1 % 2147483645u + 1;
        s.x = s1;
        s.y = minStdStep(t);
        s.z = minStdStep(s.y);
        s.carry = (minStdStep(s.z) - 1) % kCarryRange + 1;
    }
    return s;
}

RNGSeed makeSeed1(uint32_t s) {
    return RNGSeed{{s, 0, 0, 0}};
}

uint32_t randomInteger(RNGState* state, uint32_t n) {
    if (n <= 1) return 0;
    // For KISS and n = 10 a bucket holds 429496729 raw values; raw values from 4294967290 up would
    // give 10, so they are rejected and drawn again.
    uint32_t bucket = state->maxRaw / n;
    if (bucket == 0) bucket = 1; // n beyond the raw range: the best one draw can do
    for (;;) {
        uint32_t r = randUniRaw(state) / bucket;
        if (r < n) return r;
    }
}

bool randomBool(RNGState* state) {
    return randUni(state) > 0.5;
}

// Uses the scale and rounding of fillThresholds: for KISS, u = 0.25 gives 1073741824, the
// threshold of a first category with a quarter of the weight.
uint32_t mapU01toRandUniRaw(const RNGState* state, double u) {
    double scale = state->kind == kRNGKiss ? 4294967295.0 : 2147483647.0;
    double r = scale * u + 0.5;
    // The negated test also sends a NaN to 0.
    if (!(r > 0.0)) return 0;
    if (r >= scale) return uint32_t(scale);
    return uint32_t(r);
}

double randExponential(RNGState* state, double rate) {
    if (rngSettings.expMethod == kRandExpInversion) return -std::log(randUni(state)) / rate;
    return zigguratExponential(state, rate);
}

void randomPair(RNGState* state, uint32_t n, uint32_t* first, uint32_t* second) {
    uint32_t a = randomInteger(state, n);
    // Draws from the n - 1 values left and steps over a: with n = 4 and a = 1, the draws 0, 1, 2
    // become 0, 2, 3.
    uint32_t b = randomInteger(state, n - 1);
    if (b >= a) b++;
    *first = a;
    *second = b;
}

void randomUIntShuffle(RNGState* state, uint32_t* array, uint32_t n) {
    // Entry m - 1 receives one of the first m entries, itself included, and is then final. An n of
    // 0 or 1 draws nothing.
    for (uint32_t m = n; m >= 2; m--) {
        uint32_t j = randomInteger(state, m);
        std::swap(array[m - 1], array[j]);
    }
}

void randIntegerPerm(RNGState* state, uint32_t* array, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        array[i] = i;
    randomUIntShuffle(state, array, n);
}

void sampleNoReplacement(RNGState* state, uint32_t* array, uint32_t k, uint32_t n) {
    // Runs only the first k steps of a shuffle, each choosing among entries i .. n - 1; a k above
    // n stops at n.
    for (uint32_t i = 0; i < k && i < n; i++) {
        uint32_t j = randomInteger(state, n - i);
        if (j != 0) std::swap(array[i], array[i + j]);
    }
}

// The first candidate (n = 1) is taken without a draw. The third wins with chance 1/3, which
// leaves each earlier one 1/2 * 2/3 = 1/3.
bool shouldSwapTie(RNGState* state, uint32_t n) {
    return randomInteger(state, n) == 0;
}

CategSampler* createCategSamplerDouble(const double* weights, uint32_t n, const RNGState* state) {
    return createCategSampler(weights, n, state);
}

CategSampler* createCategSamplerFloat(const float* weights, uint32_t n, const RNGState* state) {
    return createCategSampler(weights, n, state);
}

int resetCategSamplerDouble(CategSampler* sampler, const double* weights) {
    if (sampler == nullptr || weights == nullptr) return 1;
    return fillThresholds(sampler, weights);
}

CategSampler* destroyCategSampler(CategSampler* sampler) {
    if (sampler != nullptr) {
        deallocArray(sampler->thresholds);
        deallocBlock(sampler);
    }
    return nullptr;
}

// With KISS thresholds for weights 1, 1, 2, raw 1073741823 gives category 0 and 1073741824 gives
// category 1. A weight-0 category shares its predecessor's threshold, so the search passes both
// together.
uint32_t findCategory(const CategSampler* sampler, uint32_t raw) {
    const uint32_t* t = sampler->thresholds;
    const uint32_t* end = t + sampler->n;
    const uint32_t* hit; // the first threshold above raw
    if (sampler->n <= 32) {
        // Few categories (states of a character): a branch-free count of the
        // thresholds not above raw beats a bisection's mispredicted branches.
        uint32_t below = 0;
        for (uint32_t i = 0; i < sampler->n; i++)
            below += t[i] <= raw;
        hit = t + below;
    } else {
        hit = std::upper_bound(t, end, raw);
    }
    if (hit == end) {
        // raw at or beyond the top (only the largest KISS value): the first
        // category that reaches the top threshold, which has positive weight.
        hit = std::lower_bound(t, end, end[-1]);
    }
    return uint32_t(hit - t);
}

uint32_t sampleCategory(const CategSampler* sampler, RNGState* state) {
    return findCategory(sampler, randUniRaw(state));
}

void jumpAheadRNG(RNGState* state, uint64_t steps) {
    if (state->kind != kRNGKiss) {
        // x_k = a^k x mod (2^31 - 1).
        state->x = uint32_t(mulMod(powMod(397204094u, steps, kMinStdModulus), state->x, kMinStdModulus));
        return;
    }
    state->x = jumpCongruential(state->x, steps);
    state->y = jumpXorshift(state->y, steps);
    // The multiply-with-carry pair X = carry 2^32 + z steps as X' = a X mod
    // (a 2^32 - 1).
    const uint64_t modulus = (uint64_t(kMwcMultiplier) << 32) - 1;
    uint64_t pair = (uint64_t(state->carry) << 32) | state->z;
    // x and y have already jumped at this point; only z and carry keep their values.
    if (pair == modulus) return; // the one fixed point that the congruence cannot express
    pair = mulMod(powMod(kMwcMultiplier, steps, modulus), pair, modulus);
    state->z = uint32_t(pair);
    state->carry = uint32_t(pair >> 32);
}

const char* showRNGState(const RNGState* state) {
    static char buffer[48];
    if (state->kind == kRNGKiss)
        std::snprintf(buffer, sizeof buffer, "%u:%u:%u:%u", state->x, state->y, state->z, state->carry);
    else
        std::snprintf(buffer, sizeof buffer, "%u", state->x);
    return buffer;
}

const char* seedString(uint32_t s1, uint32_t s2, uint32_t s3, uint32_t s4) {
    static char buffer[64];
    if (s1 == 0)
        std::snprintf(buffer, sizeof buffer, "generated automatically");
    else if (s2 != 0)
        std::snprintf(buffer, sizeof buffer, "%u:%u:%u:%u", s1, s2, s3, s4);
    else
        std::snprintf(buffer, sizeof buffer, "%u", s1);
    return buffer;
}

void makeInitialSeedValue(uint32_t* seed, uint32_t maximum) {
    if (*seed != 0 || maximum == 0) return;
    *seed = (nondeterministicWord() - 1) % maximum + 1;
}
