#include "src/common/data/raw_patterns.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/common/data/data_info.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/processor.h"
#include "zek/base/sorting.h"

namespace {

constexpr uint64_t kEmptyKey = ~uint64_t{0};
constexpr uint32_t kMinNodes = 16;
constexpr uint32_t kStartArenaBytes = 32u << 20;
constexpr uint32_t kGroupRows = 64;        // rows collected before their cells enter the store
constexpr uint32_t kTile = 64;             // characters turned from rows into columns at a time
constexpr uint32_t kWorkerMinChars = 4096; // from this many characters, groups are entered on a second thread
constexpr uint32_t kMinHashSlots = 64;

// A branch: the node a character leaves, the row where it leaves it and the
// cell it has there.  Rows are below 2^24 (taxa are at most 16384, plus the
// ancestor row), nodes below 2^31.
inline uint64_t branchKey(int32_t node, int32_t t, uint8_t x) {
    return (uint64_t(uint32_t(node)) << 32) | (uint64_t(uint32_t(t)) << 8) | x;
}

// Bytes from one node's row to the next.  Long rows start on a cache line,
// so that the bytes a group of rows adds to a node fill one line rather than
// straddle two; short rows are packed, as padding would cost more memory.
uint32_t rowStride(int32_t rowLen) {
    constexpr uint32_t kLine = 64, kPadFrom = 512; // padding at most 12%
    const auto len = uint32_t(rowLen);
    return len < kPadFrom ? len : (len + kLine - 1) / kLine * kLine;
}

inline uint32_t hashSlot(uint64_t key, uint32_t mask) {
    key ^= key >> 29;
    key *= 0x9E3779B97F4A7C15ull;
    return uint32_t(key >> 32) & mask;
}

int growHash(RawPatData* s) {
    const uint32_t newCap = s->hashCap != 0 ? s->hashCap * 2 : kMinHashSlots;
    auto* keys = static_cast<uint64_t*>(allocArray(sizeof(uint64_t), newCap));
    auto* vals = static_cast<int32_t*>(allocArray(sizeof(int32_t), newCap));
    if (keys == nullptr || vals == nullptr) {
        deallocArray(keys);
        deallocArray(vals);
        return 1;
    }
    std::memset(keys, 0xFF, sizeof(uint64_t) * newCap);
    const uint32_t mask = newCap - 1;
    for (uint32_t i = 0; i < s->hashCap; i++) {
        if (s->hashKeys[i] == kEmptyKey) continue;
        uint32_t j = hashSlot(s->hashKeys[i], mask);
        while (keys[j] != kEmptyKey)
            j = (j + 1) & mask;
        keys[j] = s->hashKeys[i];
        vals[j] = s->hashVals[i];
    }
    deallocArray(s->hashKeys);
    deallocArray(s->hashVals);
    s->hashKeys = keys;
    s->hashVals = vals;
    s->hashCap = newCap;
    return 0;
}

int growNodes(RawPatData* s) {
    const uint32_t newCap = s->nodeCap * 2;
    const uint32_t stride = s->rowStride;
    // Rows and fill counts are written before they are read: no clearing.
    if (reallocGrowableBlock(reinterpret_cast<void**>(&s->arena), uint64_t(s->nodeCap) * stride,
                             uint64_t(newCap) * stride) != 0)
        return 1;
    if (reallocBlock(reinterpret_cast<void**>(&s->fill), newCap * uint32_t(sizeof(int32_t))) != 0) return 1;
    if (s->nodeCount != nullptr && reallocArrayOf(&s->nodeCount, newCap, s->nodeCap) != 0) return 1;
    s->nodeCap = newCap;
    return 0;
}

// A new node holding the first t bytes of parent (none when parent is -1)
// and x at row t; its index, or -1 on memory failure.
int32_t newNode(RawPatData* s, int32_t parent, int32_t t, uint8_t x) {
    if (s->nNodes == s->nodeCap && growNodes(s) != 0) return -1;
    const size_t stride = s->rowStride;
    const int32_t node = int32_t(s->nNodes++);
    uint8_t* row = s->arena + size_t(node) * stride;
    if (parent >= 0 && t > 0) std::memcpy(row, s->arena + size_t(parent) * stride, size_t(t));
    row[t] = x;
    s->fill[node] = t + 1;
    return node;
}

// One refinement step: the pattern that is node's first t bytes followed by
// x (node -1: none read yet, t must be 0).  The node index, or -1 on memory
// failure or when the rows do not arrive in order.
int32_t refine(RawPatData* s, int32_t node, int32_t t, uint8_t x) {
    if (t >= s->rowLen) return -1;
    if (node < 0) {
        if (t != 0) return -1;
        if (s->nNodes == 0) return newNode(s, -1, 0, x);
        node = 0; // the first node made: every pattern has passed through it at row 0
    }
    uint8_t* row = s->arena + size_t(node) * s->rowStride;
    const int32_t filled = s->fill[node];
    if (filled == t) { // first to reach the node's end: extend it in place
        row[t] = x;
        s->fill[node] = t + 1;
        return node;
    }
    if (filled < t) return -1;
    if (row[t] == x) return node;
    const uint64_t key = branchKey(node, t, x);
    if (s->hashUsed * 2 >= s->hashCap && growHash(s) != 0) return -1;
    const uint32_t mask = s->hashCap - 1;
    uint32_t j = hashSlot(key, mask);
    while (s->hashKeys[j] != kEmptyKey) {
        if (s->hashKeys[j] == key) return s->hashVals[j];
        j = (j + 1) & mask;
    }
    const int32_t made = newNode(s, node, t, x);
    if (made < 0) return -1;
    s->hashKeys[j] = key;
    s->hashVals[j] = made;
    s->hashUsed++;
    return made;
}

// The first position in [from, to) where a and b differ, else to.  A span
// that is not a whole number of blocks ends with one block that overlaps
// the blocks already compared, which are equal.
#if defined(__SSE2__)
inline uint32_t equalBytes16(const uint8_t* a, const uint8_t* b) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
}
#endif

inline int32_t firstMismatch(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to) {
    int32_t i = from;
#if defined(__SSE2__)
    if (to - i >= 16) {
        for (; i + 16 <= to; i += 16) {
            const uint32_t equal = equalBytes16(a + i, b + i);
            if (equal != 0xFFFF) return i + __builtin_ctz(~equal);
        }
        if (i == to) return to;
        const uint32_t equal = equalBytes16(a + to - 16, b + to - 16);
        return equal == 0xFFFF ? to : to - 16 + __builtin_ctz(~equal);
    }
#endif
    for (; i + 8 <= to; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + (__builtin_ctzll(x ^ y) >> 3); // little-endian: lowest byte first
    }
    while (i < to && a[i] == b[i])
        i++;
    return i;
}

// Copies n bytes in line: most copies extend a node by less than a group of
// rows, where a library call would cost more than the copy.
inline void copyShort(uint8_t* to, const uint8_t* from, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        if (i < n)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
        return;
    }
#endif
    std::memcpy(to, from, n);
}

// Enters bytes[0 .. n-1] as rows t0 .. t0+n-1 of the pattern that is node's
// first t0 bytes (node -1 with t0 0: a new pattern); the node reached, or -1
// on memory failure.  The same as n refinement steps, with two shortcuts:
// bytes a node already holds and shares need no step, and once the pattern
// is the first to reach a node's end the rest extends the node in one copy.
int32_t refineRun(RawPatData* s, int32_t node, int32_t t0, const uint8_t* bytes, int32_t n) {
    const int32_t end = t0 + n;
    const size_t stride = s->rowStride;
    // The two common cases first: the pattern is the first to reach its
    // node's end, or the node already holds the same bytes.
    if (node >= 0 && end <= s->rowLen) {
        uint8_t* row = s->arena + size_t(node) * stride;
        const int32_t filled = s->fill[node];
        if (filled == t0) {
            copyShort(row + t0, bytes, size_t(n));
            s->fill[node] = end;
            return node;
        }
        if (filled >= end && firstMismatch(row + t0, bytes, 0, n) == n) return node;
    }
    for (int32_t t = t0; t < end; t++) {
        node = refine(s, node, t, bytes[t - t0]);
        if (node < 0) return -1;
        uint8_t* row = s->arena + size_t(node) * stride;
        const int32_t filled = s->fill[node];
        if (filled == t + 1) {
            if (t + 1 < end) copyShort(row + t + 1, bytes + (t + 1 - t0), size_t(end - t - 1));
            s->fill[node] = end;
            break;
        }
        const int32_t stop = filled < end ? filled : end;
        t = t0 + firstMismatch(row + t0, bytes, t + 1 - t0, stop - t0) - 1;
    }
    return node;
}

// The group buffer of nchar characters: a growable block, which takes huge
// pages (every page of it is touched at once, by the first rows).
uint64_t groupCellsBytes(uint32_t nchar) {
    return uint64_t(kGroupRows) * nchar + kTile;
}

uint8_t* allocGroupCells(uint32_t nchar) {
    return static_cast<uint8_t*>(allocGrowableBlock(groupCellsBytes(nchar)));
}

int waitForGroupWork(RawPatData* s);
void stopGroupWorker(RawPatData* s);
int beginRowInOrder(RawPatData* s, int32_t t);
int flushCharacters(RawPatData* s, const uint8_t* group, uint32_t c0, uint32_t n, int32_t t0, uint32_t k);

// Writes out charRows from the row-order cursor, which the callers that
// take cells in any other order need, once the worker has finished.  1 when
// one of its jobs failed.
int leaveRowOrder(RawPatData* s) {
    int failed = waitForGroupWork(s);
    stopGroupWorker(s); // the cells of other orders reuse the group's slots at once
    if (!s->inRowOrder) return failed;
    s->inRowOrder = 0;
    // In row order a group is entered when its last row is complete; the
    // characters that have their cell of an incomplete last row are entered
    // now, as the row counts below no longer leave them any pending cells.
    const int32_t t = s->nextRow;
    const auto r = uint32_t(t) % kGroupRows;
    if (s->nextChar != 0 && (r + 1 == kGroupRows || t + 1 == s->rowLen) && failed == 0)
        failed = flushCharacters(s, s->groupCells, 0, s->nextChar, t - int32_t(r), r + 1);
    if (s->charRows != nullptr) {
        std::fill(s->charRows, s->charRows + s->nextChar, s->nextRow + 1);
        std::fill(s->charRows + s->nextChar, s->charRows + s->nchar, s->nextRow);
    }
    return failed;
}

// Takes the cells of row t for characters c0 .. c0+n-1 in the row-order
// cursor when they are the next ones in that order (1); else 0, having left
// that order; -1 when a job of the worker failed.
inline int advanceInRowOrder(RawPatData* s, int32_t t, uint32_t c0, uint32_t n) {
    if (!s->inRowOrder) return 0;
    if (t != s->nextRow || c0 != s->nextChar) return leaveRowOrder(s) != 0 ? -1 : 0;
    if (c0 == 0 && s->worker != nullptr && beginRowInOrder(s, t) != 0) return -1; // a group begins with a row
    s->nextChar += n;
    if (s->nextChar == s->nchar) {
        s->nextRow++;
        s->nextChar = 0;
    }
    return 1;
}

// Cells of character c collected in the current group and not yet entered.
uint32_t pendingCells(const RawPatData* s, uint32_t c) {
    const int32_t rows = s->charRows[c];
    return rows == s->rowLen ? 0 : uint32_t(rows) % kGroupRows;
}

// Enters character c's k collected cells, rows t0 onward.
int flushCharacter(RawPatData* s, uint32_t c, int32_t t0, uint32_t k) {
    uint8_t column[kGroupRows];
    const uint8_t* cell = s->groupCells + c;
    for (uint32_t i = 0; i < k; i++, cell += s->nchar)
        column[i] = *cell;
    const int32_t node = refineRun(s, s->charNodes[c], t0, column, int32_t(k));
    if (node < 0) return 1;
    s->charNodes[c] = node;
    return 0;
}

#if defined(__SSE2__)
// The 16 x 16 bytes at src (rows srcStride apart) into dst (rows dstStride
// apart) with rows and columns exchanged: four rounds of interleaving, each
// doubling the width of the pieces that are already in column order.
inline void transpose16(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride) {
    __m128i a[16], b[16];
    for (int i = 0; i < 16; i++)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(i) * srcStride));
    for (int p = 0; p < 8; p++) { // pairs of rows, by byte: columns 0-7 and 8-15
        b[p] = _mm_unpacklo_epi8(a[2 * p], a[2 * p + 1]);
        b[8 + p] = _mm_unpackhi_epi8(a[2 * p], a[2 * p + 1]);
    }
    for (int h = 0; h < 2; h++) // four rows of a column in each 32-bit piece
        for (int q = 0; q < 4; q++) {
            a[h * 8 + q] = _mm_unpacklo_epi16(b[h * 8 + 2 * q], b[h * 8 + 2 * q + 1]);
            a[h * 8 + 4 + q] = _mm_unpackhi_epi16(b[h * 8 + 2 * q], b[h * 8 + 2 * q + 1]);
        }
    for (int hg = 0; hg < 4; hg++) // eight rows in each 64-bit piece
        for (int u = 0; u < 2; u++) {
            b[hg * 4 + u] = _mm_unpacklo_epi32(a[hg * 4 + 2 * u], a[hg * 4 + 2 * u + 1]);
            b[hg * 4 + 2 + u] = _mm_unpackhi_epi32(a[hg * 4 + 2 * u], a[hg * 4 + 2 * u + 1]);
        }
    for (int j = 0; j < 8; j++) { // whole columns: pieces j*2 and j*2+1
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(2 * j) * dstStride),
                         _mm_unpacklo_epi64(b[2 * j], b[2 * j + 1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(2 * j + 1) * dstStride),
                         _mm_unpackhi_epi64(b[2 * j], b[2 * j + 1]));
    }
}
#endif

// The first k rows of kTile characters, rows stride bytes apart from rows
// on, as one column per character: tile[j * kGroupRows + i] is row i of
// character j.  Reads kTile bytes of every row.
void groupToColumns(const uint8_t* rows, size_t stride, uint32_t k, uint8_t* tile) {
#if defined(__SSE2__)
    for (uint32_t i = 0; i < k; i += 16)
        for (uint32_t j = 0; j < kTile; j += 16)
            transpose16(rows + i * stride + j, stride, tile + j * kGroupRows + i, kGroupRows);
#else
    for (uint32_t i = 0; i < k; i++)
        for (uint32_t j = 0; j < kTile; j++)
            tile[j * kGroupRows + i] = rows[i * stride + j];
#endif
}

// Asks for the bytes from row t0 on of the nodes of up to kTile characters:
// they are scattered over the arena, and waiting for them one by one would
// cost more than the rest of the work.
void prefetchNodes(const RawPatData* s, const int32_t* nodes, uint32_t width, int32_t t0, uint32_t k) {
    const size_t stride = s->rowStride;
    for (uint32_t j = 0; j < width; j++) {
        if (nodes[j] < 0) continue;
        const uint8_t* bytes = s->arena + size_t(nodes[j]) * stride + size_t(t0);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + k - 1);
    }
}

// Enters the k cells of characters c0 .. c0+n-1 collected in group (a group
// buffer) from row t0 on, a tile of characters at a time.
int flushCharacters(RawPatData* s, const uint8_t* group, uint32_t c0, uint32_t n, int32_t t0, uint32_t k) {
    alignas(64) uint8_t tile[kTile * kGroupRows];
    int32_t* nodes = s->charNodes + c0;
    prefetchNodes(s, nodes, n < kTile ? n : kTile, t0, k);
    for (uint32_t first = 0; first < n; first += kTile) {
        const uint32_t width = n - first < kTile ? n - first : kTile;
        if (first + kTile < n) { // one tile ahead: its nodes, and its cells, 64 rows far apart
            prefetchNodes(s, nodes + first + kTile, n - first - kTile < kTile ? n - first - kTile : kTile, t0,
                          k);
            const uint8_t* next = group + c0 + first + kTile;
            for (uint32_t i = 0; i < k; i++)
                __builtin_prefetch(next + size_t(i) * s->nchar);
        }
        if (width == kTile) {
            groupToColumns(group + c0 + first, s->nchar, k, tile);
        } else {
            // The last characters: only their own cells are read, as the
            // reader may be writing the cells beyond them.
            alignas(64) uint8_t part[kGroupRows * kTile];
            for (uint32_t i = 0; i < k; i++)
                std::memcpy(part + i * kTile, group + c0 + first + size_t(i) * s->nchar, width);
            groupToColumns(part, kTile, k, tile);
        }
        for (uint32_t j = 0; j < width; j++) {
            const int32_t node = refineRun(s, nodes[first + j], t0, tile + j * kGroupRows, int32_t(k));
            if (node < 0) return 1;
            nodes[first + j] = node;
        }
    }
    return 0;
}

// A second thread that enters the groups of a large matrix read in row
// order while the reader collects the rows of the next group: the work on
// the nodes is then no longer added to the reading.  The groups alternate
// between two buffers (groupCells collects, spareCells is being entered),
// and the jobs run in the order they were given, as they would have run on
// the reading thread, so the store comes out the same.  The reading thread
// touches no node while jobs are pending: every other way into the store
// waits for them first (waitForGroupWork).
struct GroupJob {
    const uint8_t* group;
    uint32_t c0, n;
    int32_t t0;
    uint32_t k;
};

} // namespace

struct GroupWorker {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake; // a job or the stop for the worker
    std::condition_variable done; // a job finished, for the reader
    std::deque<GroupJob> jobs;
    uint64_t given = 0;            // jobs given (written by the reading thread only)
    uint64_t finished = 0;         // jobs done (under the lock)
    uint64_t givenBeforeGroup = 0; // jobs given before the group being collected began
    int32_t group = 0;             // the group being collected (row / kGroupRows)
    bool stop = false, failed = false;
};

namespace {

void runGroupJobs(RawPatData* s) {
    GroupWorker* w = s->worker;
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        w->wake.wait(hold, [w] { return w->stop || !w->jobs.empty(); });
        if (w->jobs.empty()) return; // stopped with nothing left
        const GroupJob job = w->jobs.front();
        const bool skip = w->failed;
        hold.unlock();
        const int failed = skip ? 0 : flushCharacters(s, job.group, job.c0, job.n, job.t0, job.k);
        hold.lock();
        w->jobs.pop_front();
        w->failed = w->failed || failed != 0;
        w->finished++;
        w->done.notify_all();
    }
}

// Waits until the worker has finished its first `count` jobs; 1 when one of
// its jobs failed (memory).
int waitForGroupJobs(RawPatData* s, uint64_t count) {
    GroupWorker* w = s->worker;
    std::unique_lock<std::mutex> hold(w->lock);
    w->done.wait(hold, [w, count] { return w->finished >= count; });
    return w->failed ? 1 : 0;
}

// Waits until every job given has finished: the nodes are then the reading
// thread's again.  1 when a job failed.
int waitForGroupWork(RawPatData* s) {
    // `given` changes only on the reading thread, which is this one.
    return s->worker != nullptr ? waitForGroupJobs(s, s->worker->given) : 0;
}

void stopGroupWorker(RawPatData* s) {
    GroupWorker* w = s->worker;
    if (w == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(w->lock);
        w->stop = true;
    }
    w->wake.notify_one();
    w->thread.join();
    delete w;
    s->worker = nullptr;
    s->spareCells = static_cast<uint8_t*>(deallocGrowableBlock(s->spareCells, groupCellsBytes(s->nchar)));
}

// Starts the worker for a large store read in row order (not at all when the
// process may run on one processor only, as taskset or a container can
// restrict it, since the reader would then only wait for it; nor when a
// thread or the second buffer cannot be had).  Without it the reader enters
// each group itself.
void startGroupWorker(RawPatData* s) {
    if (s->worker != nullptr || s->workerRefused) return;
    s->workerRefused = 1;
    if (s->nchar < kWorkerMinChars || countUsableProcessors() < 2) return;
    s->spareCells = allocGroupCells(s->nchar);
    auto* w = s->spareCells != nullptr ? new (std::nothrow) GroupWorker : nullptr;
    if (w == nullptr) {
        s->spareCells = static_cast<uint8_t*>(deallocGrowableBlock(s->spareCells, groupCellsBytes(s->nchar)));
        return;
    }
    s->worker = w;
    try {
        w->thread = std::thread(runGroupJobs, s);
    } catch (...) {
        delete w;
        s->worker = nullptr;
        s->spareCells = static_cast<uint8_t*>(deallocGrowableBlock(s->spareCells, groupCellsBytes(s->nchar)));
        return;
    }
    s->workerRefused = 0;
}

// Enters the k cells from row t0 on of characters c0 .. c0+n-1, collected
// in row order: on the worker when there is one, else here.
int enterCollectedCells(RawPatData* s, uint32_t c0, uint32_t n, int32_t t0, uint32_t k) {
    startGroupWorker(s);
    GroupWorker* w = s->worker;
    if (w != nullptr) {
        try {
            std::lock_guard<std::mutex> hold(w->lock);
            if (w->failed) return 1;
            w->jobs.push_back(GroupJob{s->groupCells, c0, n, t0, k});
            w->given++;
        } catch (const std::bad_alloc&) {
            if (waitForGroupWork(s) != 0) return 1;
            return flushCharacters(s, s->groupCells, c0, n, t0, k);
        }
        w->wake.notify_one();
        return 0;
    }
    return flushCharacters(s, s->groupCells, c0, n, t0, k);
}

// In row order, row t, the last of its group, has had cells entered up to
// some character: once the row is complete, the whole group is entered at
// once (one job for the worker).
int completeRowInOrder(RawPatData* s, int32_t t) {
    if (s->nextChar != 0) return 0; // the row goes on
    const auto r = uint32_t(t) % kGroupRows;
    return enterCollectedCells(s, 0, s->nchar, t - int32_t(r), r + 1);
}

// Row t of the row order is about to be collected: when it begins a new
// group, the buffers change places, once the worker has finished the group
// before the last one (whose buffer becomes the collecting one).  1 when a
// job failed.
int beginRowInOrder(RawPatData* s, int32_t t) {
    GroupWorker* w = s->worker;
    if (w == nullptr || t / int32_t(kGroupRows) == w->group) return 0;
    // Only this thread touches the job counts given.
    const uint64_t mustFinish = w->givenBeforeGroup;
    w->givenBeforeGroup = w->given;
    if (waitForGroupJobs(s, mustFinish) != 0) return 1;
    std::swap(s->groupCells, s->spareCells);
    w->group = t / int32_t(kGroupRows);
    return 0;
}

// Enters every character's cells of an unfinished group.  The cells stay in
// the group: entering them again when the group goes on changes nothing,
// since a character's node holds exactly its cells so far.
int flushAllCollectedCells(RawPatData* s) {
    if (s->groupCells == nullptr) return 0;
    if (leaveRowOrder(s) != 0) return 1;
    for (uint32_t c = 0; c < s->nchar; c++) {
        const uint32_t k = pendingCells(s, c);
        if (k != 0 && flushCharacter(s, c, s->charRows[c] - int32_t(k), k) != 0) return 1;
    }
    return 0;
}

void releaseBuildState(RawPatData* s) {
    stopGroupWorker(s);
    s->arena = static_cast<uint8_t*>(deallocGrowableBlock(s->arena, uint64_t(s->nodeCap) * s->rowStride));
    s->fill = static_cast<int32_t*>(deallocArray(s->fill));
    s->nodeCount = static_cast<int32_t*>(deallocArray(s->nodeCount));
    s->charNodes = static_cast<int32_t*>(deallocArray(s->charNodes));
    s->charRows = static_cast<int32_t*>(deallocArray(s->charRows));
    s->groupCells = static_cast<uint8_t*>(deallocGrowableBlock(s->groupCells, groupCellsBytes(s->nchar)));
    s->hashKeys = static_cast<uint64_t*>(deallocArray(s->hashKeys));
    s->hashVals = static_cast<int32_t*>(deallocArray(s->hashVals));
    s->hashCap = s->hashUsed = 0;
    s->nodeCap = s->nNodes = 0;
    s->building = 0;
}

// The patterns in increasing byte order, read off the tree of nodes rather
// than compared byte by byte.  Every node but the first was made where a
// character left its parent: at row t, with cell x where the parent holds y.
// The node and every node made from it agree with the parent before row t
// and hold x there, so in byte order the parent's subtree is: the subtrees of
// its children with x < y, by row ascending and then by x; the parent; the
// subtrees of its children with x > y, by row descending and then by x.
// Each branch of the table is one edge, keyed so that one sort of the keys
// puts every parent's children in that order: parent, side, row (reversed on
// the upper side), cell.
struct ChildEdge {
    uint64_t key;
    int32_t child;
    int32_t unused;
};

constexpr uint32_t kRowField = (1u << 24) - 1;

inline uint64_t childEdgeKey(uint32_t parent, bool upper, uint32_t t, uint8_t x) {
    return (uint64_t(parent) << 33) | (uint64_t(upper) << 32) | (uint64_t(upper ? kRowField - t : t) << 8) |
           x;
}
inline uint32_t edgeParent(uint64_t key) {
    return uint32_t(key >> 33);
}
inline bool edgeIsUpper(uint64_t key) {
    return ((key >> 32) & 1) != 0;
}

// Fills order[0 .. nNodes-1] with the nodes in increasing byte order.  1 on
// memory failure.
int orderNodesByBytes(const RawPatData* s, uint32_t* order) {
    const uint32_t nNodes = s->nNodes;
    if (nNodes == 0) return 0;
    const uint32_t nEdges = s->hashUsed;
    auto* edges = static_cast<ChildEdge*>(allocArray(sizeof(ChildEdge), nEdges));
    auto* firstEdge = allocArrayOf<uint32_t>(nNodes + 1);
    auto* stackNode = allocArrayOf<uint32_t>(nNodes);
    auto* stackNext = allocArrayOf<uint32_t>(nNodes); // next edge; high bit: the node itself is placed
    if ((nEdges != 0 && edges == nullptr) || firstEdge == nullptr || stackNode == nullptr ||
        stackNext == nullptr) {
        deallocArray(edges);
        deallocArray(firstEdge);
        deallocArray(stackNode);
        deallocArray(stackNext);
        return 1;
    }
    const size_t stride = s->rowStride;
    uint32_t e = 0;
    for (uint32_t i = 0; i < s->hashCap; i++) {
        const uint64_t branch = s->hashKeys[i];
        if (branch == kEmptyKey) continue;
        const auto parent = uint32_t(branch >> 32);
        const auto t = uint32_t(branch >> 8) & kRowField;
        const auto x = uint8_t(branch);
        const uint8_t y = s->arena[size_t(parent) * stride + t];
        edges[e++] = ChildEdge{childEdgeKey(parent, x > y, t, x), s->hashVals[i], 0};
    }
    std::sort(edges, edges + e, [](const ChildEdge& a, const ChildEdge& b) { return a.key < b.key; });
    for (uint32_t i = 0, n = 0; n <= nNodes; n++) { // firstEdge[n]: n's first edge
        while (i < e && edgeParent(edges[i].key) < n)
            i++;
        firstEdge[n] = i;
    }
    constexpr uint32_t kPlaced = 1u << 31;
    uint32_t placed = 0, depth = 0;
    stackNode[0] = 0; // the first node: every pattern passed through it
    stackNext[0] = firstEdge[0];
    depth = 1;
    while (depth != 0) {
        const uint32_t node = stackNode[depth - 1];
        const uint32_t next = stackNext[depth - 1] & ~kPlaced;
        const bool nodePlaced = (stackNext[depth - 1] & kPlaced) != 0;
        const uint32_t end = firstEdge[node + 1];
        if (!nodePlaced && (next == end || edgeIsUpper(edges[next].key))) {
            order[placed++] = node;
            stackNext[depth - 1] |= kPlaced;
            continue;
        }
        if (next == end) {
            depth--;
            continue;
        }
        stackNext[depth - 1]++;
        const auto child = uint32_t(edges[next].child);
        stackNode[depth] = child;
        stackNext[depth] = firstEdge[child];
        depth++;
    }
    deallocArray(edges);
    deallocArray(firstEdge);
    deallocArray(stackNode);
    deallocArray(stackNext);
    return 0;
}

bool charIsExcluded(const DataInfo* data, uint32_t c) {
    if (data->charFlags != nullptr) return (data->charFlags[c] & kCharExcluded) != 0;
    return isItemInSet(data->excludedChars, c);
}

bool allCharsIncluded(const DataInfo* data) {
    if (data->charFlags != nullptr) {
        for (uint32_t c = 0; c < data->nchar; c++)
            if (data->charFlags[c] & kCharExcluded) return false;
    }
    return getSetSize(data->excludedChars) == 0;
}

} // namespace

RawPatData* createRawPatData(int32_t rowLen, uint32_t capacity, uint32_t nchar) {
    if (rowLen <= 0 || rowLen >= (1 << 24)) return nullptr;
    auto* s = static_cast<RawPatData*>(allocBlock(sizeof(RawPatData)));
    if (s == nullptr) return nullptr;
    s->rowLen = rowLen;
    s->rowStride = rowStride(rowLen);
    s->nchar = nchar;
    s->countOnly = nchar == 0;
    s->building = 1;
    // The arena grows by doubling, so a large capacity (often nchar) is only
    // taken up to 32 MB at first: repeated columns never need it all, and
    // the arena's pages are committed only as nodes reach them.
    const uint32_t startCap = uint32_t(kStartArenaBytes / s->rowStride);
    s->nodeCap = capacity < startCap ? capacity : startCap;
    if (s->nodeCap < kMinNodes) s->nodeCap = kMinNodes;
    s->arena = static_cast<uint8_t*>(allocGrowableBlock(uint64_t(s->nodeCap) * s->rowStride));
    s->fill = allocArrayOf<int32_t>(s->nodeCap);
    bool failed = s->arena == nullptr || s->fill == nullptr;
    if (!failed && s->countOnly) {
        s->nodeCount = allocArrayOf<int32_t>(s->nodeCap);
        failed = s->nodeCount == nullptr;
    }
    if (!failed && nchar != 0) {
        s->charNodes = allocArrayOf<int32_t>(nchar);
        s->charRows = allocArrayOf<int32_t>(nchar);
        s->groupCells = allocGroupCells(nchar);
        failed = s->charNodes == nullptr || s->charRows == nullptr || s->groupCells == nullptr;
        if (!failed) setIntArrayToValue(s->charNodes, nchar, -1);
        s->inRowOrder = 1; // at row 0 of character 0
    }
    if (failed || growHash(s) != 0) return destroyRawPatData(s);
    return s;
}

RawPatData* destroyRawPatData(RawPatData* store) {
    if (store == nullptr) return nullptr;
    releaseBuildState(store);
    deallocArray(store->patRows);
    deallocArray(store->charToPattern);
    deallocPtnList(store->patChars);
    deallocGrowableBlock(store->rowBlock, store->rowBlockBytes);
    deallocArray(store->patCounts);
    deallocBlock(store);
    return nullptr;
}

int rawPatRefineCell(RawPatData* store, uint32_t c, int32_t t, uint8_t x) {
    if (store == nullptr || !store->building || store->charNodes == nullptr || c >= store->nchar) return 1;
    if (t < 0 || t >= store->rowLen) return 1;
    const int inOrder = advanceInRowOrder(store, t, c, 1);
    if (inOrder < 0) return 1;
    if (inOrder == 0) {
        if (t != store->charRows[c]) return 1; // rows must come in order
        store->charRows[c] = t + 1;
    }
    const uint32_t r = uint32_t(t) % kGroupRows;
    store->groupCells[size_t(r) * store->nchar + c] = x;
    if (r + 1 == kGroupRows || t + 1 == store->rowLen) {
        if (inOrder) return completeRowInOrder(store, t);
        return flushCharacter(store, c, t - int32_t(r), r + 1);
    }
    return 0;
}

int rawPatRefineRun(RawPatData* store, int32_t t, uint32_t c0, const uint8_t* cells, uint32_t n) {
    if (store == nullptr || !store->building || store->charNodes == nullptr || c0 > store->nchar ||
        n > store->nchar - c0 || t < 0 || t >= store->rowLen)
        return 1;
    const int inOrder = advanceInRowOrder(store, t, c0, n);
    if (inOrder < 0) return 1;
    if (inOrder == 0) {
        // Every character of the run must be at row t (rows come in order);
        // an OR of differences, so that the check runs in vector registers.
        int32_t* rows = store->charRows + c0;
        uint32_t differ = 0;
        for (uint32_t i = 0; i < n; i++)
            differ |= uint32_t(rows[i] ^ t);
        if (differ != 0) return 1;
        std::fill(rows, rows + n, t + 1);
    }
    const uint32_t r = uint32_t(t) % kGroupRows;
    uint8_t* place = store->groupCells + size_t(r) * store->nchar + c0;
    if (cells != place) std::memcpy(place, cells, n);
    if (r + 1 == kGroupRows || t + 1 == store->rowLen) {
        if (inOrder) return completeRowInOrder(store, t);
        return flushCharacters(store, store->groupCells, c0, n, t - int32_t(r), r + 1);
    }
    return 0;
}

uint8_t* rawPatRunPlace(RawPatData* store, int32_t t, uint32_t c0) {
    // In row order, character c0 onward are at row t, so the slot of row t
    // holds none of their collected cells.
    if (store == nullptr || !store->building || !store->inRowOrder || t != store->nextRow ||
        c0 != store->nextChar || (c0 == 0 && beginRowInOrder(store, t) != 0))
        return nullptr;
    return store->groupCells + size_t(uint32_t(t) % kGroupRows) * store->nchar + c0;
}

int32_t insertFullPatternIntoBSTree(RawPatData* store, const uint8_t* bytes, uint32_t c) {
    if (store == nullptr || !store->building) return -1;
    if (store->charNodes != nullptr && c >= store->nchar) return -1;
    if (leaveRowOrder(store) != 0) return -1;
    const int32_t node = refineRun(store, -1, 0, bytes, store->rowLen);
    if (node < 0) return -1;
    if (store->charNodes != nullptr) {
        store->charNodes[c] = node;
        store->charRows[c] = store->rowLen;
    }
    if (store->nodeCount != nullptr) store->nodeCount[node]++;
    return node;
}

int widenRawPatData(RawPatData* store, uint32_t m) {
    if (store == nullptr || !store->building || store->charNodes == nullptr) return 1;
    if (m == 0) return 0;
    if (flushAllCollectedCells(store) != 0) return 1;
    const uint32_t old = store->nchar;
    if (m > UINT32_MAX - old) return 1;
    const uint32_t n = old + m;
    auto* nodes = allocArrayOf<int32_t>(n);
    auto* rows = allocArrayOf<int32_t>(n);
    uint8_t* group = allocGroupCells(n);
    if (nodes == nullptr || rows == nullptr || group == nullptr) {
        deallocArray(nodes);
        deallocArray(rows);
        deallocGrowableBlock(group, groupCellsBytes(n));
        return 1;
    }
    setIntArrayToValue(nodes, m, -1);
    std::memcpy(nodes + m, store->charNodes, sizeof(int32_t) * old);
    std::memcpy(rows + m, store->charRows, sizeof(int32_t) * old);
    // The collected cells move with their characters (see flushAllCollectedCells).
    for (uint32_t r = 0; r < kGroupRows; r++)
        std::memcpy(group + size_t(r) * n + m, store->groupCells + size_t(r) * old, old);
    deallocArray(store->charNodes);
    deallocArray(store->charRows);
    deallocGrowableBlock(store->groupCells, groupCellsBytes(old));
    store->charNodes = nodes;
    store->charRows = rows;
    store->groupCells = group;
    store->nchar = n;
    return 0;
}

int storeDataFromBSTree(RawPatData* store, const DataInfo* data) {
    if (store == nullptr || !store->building) return 1;
    if (flushAllCollectedCells(store) != 0) return 1;
    // Distinct nodes always differ at some row both have filled, so every
    // node is a pattern of its own.
    const uint32_t nPatterns = store->nNodes, nchar = store->nchar;
    const size_t stride = store->rowStride;
    auto* newToOld = allocArrayOf<uint32_t>(nPatterns);
    auto* nodeToPattern = allocArrayOf<int32_t>(nPatterns);
    auto* patRows = allocArrayOf<uint8_t*>(nPatterns);
    auto* patCounts = store->countOnly ? allocArrayOf<int32_t>(nPatterns) : nullptr;
    auto* patChars = nchar != 0 ? allocPtnList(nchar, 1) : nullptr;
    auto* charToPattern = allocArrayOf<int32_t>(nchar);
    bool failed = (nPatterns != 0 && (newToOld == nullptr || nodeToPattern == nullptr || patRows == nullptr ||
                                      (store->countOnly && patCounts == nullptr))) ||
                  (nchar != 0 && (patChars == nullptr || charToPattern == nullptr));
    failed = failed || orderNodesByBytes(store, newToOld) != 0;
    if (failed) {
        deallocArray(newToOld);
        deallocArray(nodeToPattern);
        deallocArray(patRows);
        deallocArray(patCounts);
        deallocPtnList(patChars);
        deallocArray(charToPattern);
        return 1;
    }
    // The rows stay where they were built: the arena becomes the row block,
    // cut to the nodes it holds (a failed cut keeps the larger block).
    if (nPatterns != 0 && nPatterns < store->nodeCap &&
        reallocGrowableBlock(reinterpret_cast<void**>(&store->arena), uint64_t(store->nodeCap) * stride,
                             uint64_t(nPatterns) * stride) == 0)
        store->nodeCap = nPatterns;
    const uint64_t rowBlockBytes = nPatterns != 0 ? uint64_t(store->nodeCap) * stride : 0;
    uint8_t* rowBlock = nPatterns != 0 ? store->arena : nullptr;
    for (uint32_t p = 0; p < nPatterns; p++) {
        nodeToPattern[newToOld[p]] = int32_t(p);
        patRows[p] = rowBlock + size_t(newToOld[p]) * stride;
    }
    if (patCounts != nullptr)
        for (uint32_t n = 0; n < nPatterns; n++)
            patCounts[nodeToPattern[n]] = store->nodeCount[n];
    for (uint32_t c = 0; c < nchar; c++) {
        if (data != nullptr && data->charFlags != nullptr && c < data->nchar &&
            (data->charFlags[c] & kCharEliminated)) {
            charToPattern[c] = -1;
            continue;
        }
        const int32_t node = store->charNodes != nullptr ? store->charNodes[c] : -1;
        if (node < 0) continue; // no pattern entered: in no list, index 0
        charToPattern[c] = nodeToPattern[node];
        addItemToPtnList(patChars, uint32_t(nodeToPattern[node]), c);
    }
    if (patChars != nullptr) freezePtnList(patChars, nPatterns);
    deallocArray(nodeToPattern);
    deallocArray(newToOld);
    if (rowBlock != nullptr) store->arena = nullptr; // kept as the row block
    releaseBuildState(store);
    store->rowBlock = rowBlock;
    store->rowBlockBytes = rowBlockBytes;
    store->patRows = patRows;
    store->charToPattern = charToPattern;
    store->patChars = patChars;
    store->patCounts = patCounts;
    store->nPatterns = int32_t(nPatterns);
    store->nextIndex = int32_t(nPatterns);
    return 0;
}

RawPatData* selectPatternData(DataInfo* data, bool withAncestor, bool useCached) {
    if (useCached) return data->altPatData != nullptr ? data->altPatData : data->patData;
    if (data->altPatData != nullptr && bool(data->altPatData->withAncestor) != withAncestor)
        invalidateAltPatternData(data);
    if (data->patData != nullptr && !data->patData->building && data->nActive == data->ntax &&
        !withAncestor && allCharsIncluded(data))
        return data->patData;
    if (data->altPatData != nullptr) return data->altPatData;

    const int32_t rowLen = int32_t(data->nActive) + (withAncestor ? 1 : 0);
    RawPatData* store = createRawPatData(rowLen, data->nchar < 1024 ? data->nchar : 1024, data->nchar);
    auto* column = allocArrayOf<uint8_t>(uint32_t(rowLen));
    bool failed = store == nullptr || column == nullptr;
    for (uint32_t c = 0; !failed && c < data->nchar; c++) {
        if (charIsExcluded(data, c)) continue;
        loadCharColumn(data, int(c), withAncestor, column);
        failed = insertFullPatternIntoBSTree(store, column, c) < 0;
    }
    deallocArray(column);
    if (failed || storeDataFromBSTree(store, data) != 0) {
        destroyRawPatData(store);
        return nullptr;
    }
    store->withAncestor = withAncestor;
    data->altPatData = store;
    return store;
}

void invalidateAltPatternData(DataInfo* data) {
    if (data != nullptr) data->altPatData = destroyRawPatData(data->altPatData);
}

int32_t getNumPatterns(const RawPatData* store) {
    return store != nullptr ? store->nPatterns : 0;
}

uint8_t** getPatternStateData(const RawPatData* store) {
    return store != nullptr ? store->patRows : nullptr;
}

int32_t* getPatternPos(const RawPatData* store) {
    return store != nullptr ? store->charToPattern : nullptr;
}

PtnList* getPatternCharList(const RawPatData* store) {
    return store != nullptr ? store->patChars : nullptr;
}

uint64_t rawPatDataMemoryBytes(const RawPatData* s) {
    if (s == nullptr) return 0;
    uint64_t bytes = sizeof(RawPatData);
    bytes += uint64_t(s->nPatterns) * (uint64_t(s->rowStride) + sizeof(uint8_t*));
    if (s->charToPattern != nullptr) bytes += uint64_t(s->nchar) * sizeof(int32_t);
    if (s->patChars != nullptr) bytes += uint64_t(s->nchar + s->nPatterns) * sizeof(int32_t);
    if (s->patCounts != nullptr) bytes += uint64_t(s->nPatterns) * sizeof(int32_t);
    if (s->building) {
        bytes += uint64_t(s->nodeCap) * (uint64_t(s->rowStride) + sizeof(int32_t));
        if (s->nodeCount != nullptr) bytes += uint64_t(s->nodeCap) * sizeof(int32_t);
        if (s->charNodes != nullptr) bytes += uint64_t(s->nchar) * (2 * sizeof(int32_t) + kGroupRows) + kTile;
        if (s->spareCells != nullptr) bytes += groupCellsBytes(s->nchar);
        bytes += uint64_t(s->hashCap) * (sizeof(uint64_t) + sizeof(int32_t));
    }
    return bytes;
}
