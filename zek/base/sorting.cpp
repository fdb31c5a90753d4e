/*
 * Sorts arrays through a caller's comparison and supplies the index, search, summing and
 * arithmetic helpers that go with it. sortArray picks an exchange routine by element size and an
 * algorithm by threshold, then runs a Sorter, which works purely by comparing and exchanging
 * positions in place. indexedSort reuses the same path on an array of indices, wrapping the
 * comparison so that ties fall back to the index; rearrangeArray can then apply such an order to
 * the records. The remaining functions keep no state between calls.
 */
#include "zek/base/sorting.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "zek/base/memory.h"

namespace {

// ---------------------------------------------------------------------------
// Element exchange.  memcpy of a fixed size compiles to plain moves and does
// not care about alignment; larger elements go through a 256-byte buffer.

struct Swap4 {
    static void swap(char* a, char* b, size_t) {
        uint32_t t;
        std::memcpy(&t, a, 4);
        std::memcpy(a, b, 4);
        std::memcpy(b, &t, 4);
    }
};

struct Swap8 {
    static void swap(char* a, char* b, size_t) {
        uint64_t t;
        std::memcpy(&t, a, 8);
        std::memcpy(a, b, 8);
        std::memcpy(b, &t, 8);
    }
};

struct SwapBytes {
    // Works through the elements in pieces, so 600 bytes go as 256, 256 and 88. The two elements
    // must not overlap, as memcpy requires; Sorter::swap filters out equal positions for that
    // reason.
    static void swap(char* a, char* b, size_t size) {
        char buffer[256];
        while (size > 0) {
            size_t piece = size < sizeof buffer ? size : sizeof buffer;
            std::memcpy(buffer, a, piece);
            std::memcpy(a, b, piece);
            std::memcpy(b, buffer, piece);
            a += piece;
            b += piece;
            size -= piece;
        }
    }
};

// Swapper is a template parameter so that the exchange for common sizes can be inlined into the
// sorting loops instead of being called through a pointer. The sorter borrows the items and the
// context and owns nothing.
template <class Swapper> class Sorter {
  public:
    Sorter(void* items, uint32_t elemSize, SortCompareFxn compare, void* context)
        : base_(static_cast<char*>(items)), size_(elemSize), compare_(compare), context_(context) {}

    // The gap-pass sort: gaps 1, 4, 13, 40, ... below count, largest first;
    // each gap is passed over until a pass makes no exchange.
    void gapSort(uint32_t count) {
        // Climbs past count, then divides back down through the same series, since integer
        // division undoes 3h + 1. For count 20, h rises 1, 4, 13, 40 and the passes use 13, 4 and
        // 1.
        uint32_t h = 1;
        while (h <= count)
            h = 3 * h + 1;
        while (h > 1) {
            h /= 3;
            // Happens when count is itself a gap: for 13 elements h climbs to 40, and the first
            // division gives 13, which has no pair to compare.
            if (h >= count) continue;
            bool exchanged;
            // The final round with gap 1 ends only when no neighbours are out of order, which is
            // what establishes the sorted result; the larger gaps merely move items far in fewer
            // exchanges.
            do {
                exchanged = false;
                for (uint32_t i = h; i < count; i++)
                    if (cmp(i - h, i) > 0) {
                        swap(i - h, i);
                        exchanged = true;
                    }
            } while (exchanged);
        }
    }

    // Introspective quicksort: median-of-three (ninther for long ranges)
    // pivots, a partition that stops on equal keys so that runs of ties split
    // evenly, insertion sort below 16 elements and heapsort when the
    // recursion runs 2 log2(n) deep.  Every scan is bounded by indices, so an
    // inconsistent comparison can leave the order wrong but never leaves the
    // array or loops forever.
    void quickSort(uint32_t count) {
        // Two levels are allowed per halving: 1000 elements halve 9 times before reaching 1,
        // giving a limit of 18.
        uint32_t depth = 0;
        for (uint32_t n = count; n > 1; n >>= 1)
            depth += 2;
        introSort(0, count, depth);
    }

  private:
    // The index is widened before multiplying, so offsets beyond 4 GB do not wrap in 32 bits on a
    // 64-bit platform.
    char* at(uint32_t i) const { return base_ + size_t(i) * size_; }
    int cmp(uint32_t i, uint32_t j) const { return compare_(at(i), at(j), context_); }
    void swap(uint32_t i, uint32_t j) {
        if (i != j) Swapper::swap(at(i), at(j), size_);
    }

    // Returns the position of the middle element, not its value, and moves nothing. For values 5,
    // 2, 9 at a, b, c the first test fails, then a sorts before c, so a is returned.
    uint32_t median3(uint32_t a, uint32_t b, uint32_t c) const {
        if (cmp(a, b) < 0) {
            if (cmp(b, c) < 0) return b;
            return cmp(a, c) < 0 ? c : a;
        }
        if (cmp(a, c) < 0) return a;
        return cmp(b, c) < 0 ? c : b;
    }

    // Sinks each element by neighbour exchanges until the one before it is not greater. The test j
    // > lo comes first so that nothing before the range is compared. Ranges of 0 or 1 elements
    // fall straight through.
    void insertionSort(uint32_t lo, uint32_t n) {
        for (uint32_t i = lo + 1; i < lo + n; i++)
            for (uint32_t j = i; j > lo && cmp(j - 1, j) > 0; j--)
                swap(j - 1, j);
    }

    // Restores the max-heap below root, assuming both its subtrees are heaps already. Root and
    // child count from lo, so the children of r sit at lo + 2r + 1 and lo + 2r + 2, and n is the
    // heap's size, which heapSort shrinks.
    void siftDown(uint32_t lo, uint32_t root, uint32_t n) {
        for (;;) {
            uint32_t child = 2 * root + 1;
            if (child >= n) return;
            if (child + 1 < n && cmp(lo + child, lo + child + 1) < 0) child++;
            if (cmp(lo + root, lo + child) >= 0) return;
            swap(lo + root, lo + child);
            root = child;
        }
    }

    void heapSort(uint32_t lo, uint32_t n) {
        // The test-then-decrement form visits n / 2 - 1 down to 0 with an unsigned counter. Later
        // positions have no children and are heaps of one already.
        for (uint32_t i = n / 2; i-- > 0;)
            siftDown(lo, i, n);
        // Moves the largest remaining element behind the heap and repairs the shortened heap from
        // its root. n must be at least 1, or n - 1 would wrap; introSort calls this only above 16.
        for (uint32_t end = n - 1; end > 0; end--) {
            swap(lo, lo + end);
            siftDown(lo, 0, end);
        }
    }

    // Sorts the n elements starting at lo. Each round places one pivot for good, recurses into the
    // smaller side and loops on the larger, until at most 16 elements remain for insertionSort.
    void introSort(uint32_t lo, uint32_t n, uint32_t depth) {
        while (n > 16) {
            // Too many uneven splits have used up the allowance; heapSort finishes this range and
            // keeps the worst case at O(n log n).
            if (depth == 0) {
                heapSort(lo, n);
                return;
            }
            depth--;
            uint32_t last = lo + n - 1, mid = lo + n / 2;
            uint32_t pivot;
            if (n > 128) {
                // For n = 200, s is 25, so the nine samples lie at offsets 0, 25, 50, then 75,
                // 100, 125, then 149, 174, 199.
                uint32_t s = n / 8;
                pivot = median3(median3(lo, lo + s, lo + 2 * s), median3(mid - s, mid, mid + s),
                                median3(last - 2 * s, last - s, last));
            } else {
                pivot = median3(lo, mid, last);
            }
            // Parking the pivot at lo gives both scans a fixed position to compare with while
            // other elements move.
            swap(lo, pivot);

            uint32_t i = lo + 1, j = last;
            for (;;) {
                // At the top of each round, everything from lo + 1 to i - 1 is not above the pivot
                // and everything after j is not below it. The i <= j tests hold even where no
                // element stops a scan: if all others are greater, j comes down to lo and the left
                // side is empty.
                while (i <= j && cmp(i, lo) < 0)
                    i++;
                while (i <= j && cmp(j, lo) > 0)
                    j--;
                if (i >= j) break;
                swap(i, j);
                i++;
                j--;
            }
            // Position j is right for the exchange because its element is not above the pivot, so
            // it may go to the front.
            swap(lo, j); // the pivot reaches its place; both sides exclude it

            uint32_t nLeft = j - lo, nRight = lo + n - 1 - j;
            // Recursing only into the smaller side, at most half the range, keeps the stack depth
            // logarithmic however uneven the splits are.
            if (nLeft < nRight) {
                introSort(lo, nLeft, depth);
                lo = j + 1;
                n = nRight;
            } else {
                introSort(j + 1, nRight, depth);
                n = nLeft;
            }
        }
        insertionSort(lo, n);
    }

    char* base_;
    size_t size_;
    SortCompareFxn compare_;
    void* context_;
};

template <class Swapper>
void runSort(void* items, uint32_t count, uint32_t elemSize, SortCompareFxn compare, void* context,
             bool quick) {
    Sorter<Swapper> sorter(items, elemSize, compare, context);
    if (quick)
        sorter.quickSort(count);
    else
        sorter.gapSort(count);
}

// What compareIndirect needs to get from an index to its record. The caller's own comparison and
// context travel inside it, as the sort's single context slot is taken by this struct. The size_t
// elemSize makes the offset product use that width.
struct IndirectContext {
    const char* items;
    size_t elemSize;
    SortCompareFxn compare;
    void* context;
};

// Compares the records behind two indices; equal records order by index, so
// every sort of the index array gives the one stable order.
int compareIndirect(const void* a, const void* b, void* context) {
    auto* c = static_cast<const IndirectContext*>(context);
    uint32_t ia = *static_cast<const uint32_t*>(a), ib = *static_cast<const uint32_t*>(b);
    int r = c->compare(c->items + ia * c->elemSize, c->items + ib * c->elemSize, c->context);
    if (r != 0) return r;
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// Gives 1, 0 or -1. With a NaN both tests are false and the result is 0, so a NaN counts as equal
// to every value and such data has no consistent order.
template <typename T> int threeWay(T a, T b) {
    return (a > b) - (a < b);
}

} // namespace

void sortArray(void* items, uint32_t count, uint32_t elemSize, SortCompareFxn compare, void* context,
               uint32_t threshold) {
    if (items == nullptr || count < 2 || elemSize == 0 || compare == nullptr) return;
    // A threshold of 16 sends 15 elements to the gap sort and 16 to the quicksort; 0 always
    // selects the gap sort.
    bool quick = threshold != 0 && count >= threshold;
    switch (elemSize) {
    case 4:
        runSort<Swap4>(items, count, elemSize, compare, context, quick);
        break;
    case 8:
        runSort<Swap8>(items, count, elemSize, compare, context, quick);
        break;
    default:
        runSort<SwapBytes>(items, count, elemSize, compare, context, quick);
        break;
    }
}

// The sort moves only 4-byte indices, whatever the record size. A caller's own index array needs
// room for count entries, and its old contents are overwritten. With a null compare, sortArray
// does nothing and the indices stay in their initial order.
uint32_t* indexedSort(const void* items, uint32_t count, uint32_t elemSize, SortCompareFxn compare,
                      uint32_t threshold, uint32_t* index, void* context) {
    if (items == nullptr) return nullptr;
    if (index == nullptr) {
        index = allocArrayOf<uint32_t>(count);
        if (index == nullptr) return nullptr;
    }
    initIndexArray(index, count);
    IndirectContext ic{static_cast<const char*>(items), elemSize, compare, context};
    sortArray(index, count, sizeof(uint32_t), compareIndirect, &ic, threshold);
    return index;
}

// The order must hold each of 0 to count - 1 exactly once, because a repeated value would leave
// another entry of dest unset. When swap is given, elemSize is not used and swap's result is
// ignored.
int rearrangeArray(void* items, uint32_t count, uint32_t elemSize, const uint32_t* order, ItemSwapFxn swap) {
    if (count < 2) return 0;
    uint32_t* dest = allocArrayOf<uint32_t>(count);
    if (dest == nullptr) return 1;
    for (uint32_t k = 0; k < count; k++)
        dest[order[k]] = k;
    char* base = static_cast<char*>(items);
    for (uint32_t i = 0; i + 1 < count; i++) {
        // Sends the item at i to its target until the right one arrives; each exchange settles
        // position j for good. For A B C with order 2, 0, 1, dest is 1, 2, 0: exchanging 0 and 1
        // gives B A C, then 0 and 2 gives C A B. The last position needs no turn, being right once
        // the others are.
        while (dest[i] != i) {
            uint32_t j = dest[i];
            if (swap != nullptr)
                swap(items, i, j, 0);
            else
                SwapBytes::swap(base + size_t(i) * elemSize, base + size_t(j) * elemSize, elemSize);
            dest[i] = dest[j];
            dest[j] = j;
        }
    }
    deallocArray(dest);
    return 0;
}

// Bytes differ by at most 255, so plain subtraction cannot overflow here.
int compareCharsAscending(const void* a, const void* b, void*) {
    return int(*static_cast<const unsigned char*>(a)) - int(*static_cast<const unsigned char*>(b));
}

// The sign of the difference, without the overflow of subtracting two ints.
int compareIntsAscending(const void* a, const void* b, void*) {
    return threeWay(*static_cast<const int32_t*>(a), *static_cast<const int32_t*>(b));
}

int compareUIntsAscending(const void* a, const void* b, void*) {
    return threeWay(*static_cast<const uint32_t*>(a), *static_cast<const uint32_t*>(b));
}

// Descending order comes from exchanging the operands rather than negating the result.
int compareUIntsDescending(const void* a, const void* b, void*) {
    return threeWay(*static_cast<const uint32_t*>(b), *static_cast<const uint32_t*>(a));
}

int compareFloatsAscending(const void* a, const void* b, void*) {
    return threeWay(*static_cast<const float*>(a), *static_cast<const float*>(b));
}

int compareDoublesAscending(const void* a, const void* b, void*) {
    return threeWay(*static_cast<const double*>(a), *static_cast<const double*>(b));
}

int compareDoublesDescending(const void* a, const void* b, void*) {
    return threeWay(*static_cast<const double*>(b), *static_cast<const double*>(a));
}

// The closure is only borrowed, so it must stay alive until the sort that was given it has
// finished.
int qsort_bsd_compare(void* closure, const void* a, const void* b) {
    auto* c = static_cast<const SortCompareClosure*>(closure);
    return c->compare(a, b, c->context);
}

uint64_t nChoose2(uint32_t n) {
    if (n < 2) return 0;
    double d = n;
    return uint64_t(d * (d - 1.0) / 2.0 + 0.5);
}

// Adding 0.5 before the cast, which truncates, rounds to the nearest integer. For n = 6: 6 * 5 * 4
// * 3 / 24 = 15.
uint64_t nChoose4(uint32_t n) {
    if (n < 4) return 0;
    double d = n;
    return uint64_t(d * (d - 1.0) * (d - 2.0) * (d - 3.0) / 24.0 + 0.5);
}

// log(x!) is the log-gamma function of x + 1.
double nChooseK(uint32_t n, uint32_t k) {
    // Subtracting logarithms avoids forming the factorials, which exceed a double from 171! on.
    // The result is approximate and not rounded, so 5 over 2 comes out near 10, not necessarily
    // equal to it.
    if (n < k) return 0.0;
    double dn = n, dk = k;
    return std::exp(std::lgamma(dn + 1.0) - std::lgamma(dk + 1.0) - std::lgamma(dn - dk + 1.0));
}

uint64_t powerOfTwoFloor(uint64_t x) {
    // Zero must leave early because __builtin_clzll is undefined for it. For x = 20 there are 59
    // leading zeros, and 1 shifted by 63 - 59 = 4 gives 16.
    if (x == 0) return 0;
    return uint64_t(1) << (63 - __builtin_clzll(x));
}

// For 20 the floor is 16, so the result is 32; 16 stays 16. Needs x no greater than 2^63, as the
// next power does not fit in 64 bits.
uint64_t powerOfTwoCeiling(uint64_t x) {
    uint64_t f = powerOfTwoFloor(x);
    return f == x ? x : 2 * f;
}

double fmin3(double a, double b, double c) {
    double m = a < b ? a : b;
    return m < c ? m : c;
}

double fmax3(double a, double b, double c) {
    double m = a > b ? a : b;
    return m > c ? m : c;
}

// Clamps c between the smaller and the larger of a and b. For 7, 2, 5: lo is 2, hi is 7, m is 5,
// and the result is 5.
double fmedian3(double a, double b, double c) {
    double lo = a < b ? a : b, hi = a > b ? a : b;
    double m = hi < c ? hi : c;
    return lo > m ? lo : m;
}

void setDoubleArrayToValue(double* array, uint32_t n, double value) {
    for (uint32_t i = 0; i < n; i++)
        array[i] = value;
}

void setIntArrayToValue(int32_t* array, uint32_t n, int32_t value) {
    for (uint32_t i = 0; i < n; i++)
        array[i] = value;
}

void setUintArrayToValue(uint32_t* array, uint32_t n, uint32_t value) {
    for (uint32_t i = 0; i < n; i++)
        array[i] = value;
}

void setPtrArrayToValue(void** array, uint32_t n, void* value) {
    for (uint32_t i = 0; i < n; i++)
        array[i] = value;
}

void setDoubleMatrixToValue(double** rows, uint32_t numRows, uint32_t numCols, double value) {
    for (uint32_t r = 0; r < numRows; r++)
        setDoubleArrayToValue(rows[r], numCols, value);
}

void copyDoubleArrayToFloat(const double* source, float* destination, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        destination[i] = float(source[i]);
}

// Passing a as the destination appends b in place. Otherwise a is moved first, so b must not lie
// in the destination's first na elements, where it would be overwritten before being read. The
// destination needs room for na + nb elements.
void concatArrays(const void* a, uint32_t na, const void* b, uint32_t nb, void* destination,
                  uint32_t elemSize) {
    char* d = static_cast<char*>(destination);
    if (a != destination && na > 0) std::memmove(d, a, size_t(na) * elemSize);
    if (nb > 0) std::memmove(d + size_t(na) * elemSize, b, size_t(nb) * elemSize);
}

uint32_t* createIndexArray(uint32_t n) {
    uint32_t* array = allocArrayOf<uint32_t>(n);
    if (array != nullptr) initIndexArray(array, n);
    return array;
}

uint32_t initIndexArray(uint32_t* array, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        array[i] = i;
    return n;
}

double floatArraySum(const float* array, uint32_t n) {
    double sum = 0.0;
    for (uint32_t i = 0; i < n; i++)
        sum += array[i];
    return sum;
}

double doubleArraySum(const double* array, uint32_t n) {
    double sum = 0.0;
    for (uint32_t i = 0; i < n; i++)
        sum += array[i];
    return sum;
}

uint32_t uintArraySum(const uint32_t* array, uint32_t n) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i++)
        sum += array[i];
    return sum;
}

double doubleMatrixRowSum(double* const* rows, uint32_t n, uint32_t row) {
    return doubleArraySum(rows[row], n);
}

// Here n counts rows, whereas in doubleMatrixRowSum it counts columns.
double doubleMatrixColSum(double* const* rows, uint32_t n, uint32_t column) {
    double sum = 0.0;
    for (uint32_t i = 0; i < n; i++)
        sum += rows[i][column];
    return sum;
}

double doubleTrace(double* const* rows, uint32_t n) {
    double sum = 0.0;
    for (uint32_t i = 0; i < n; i++)
        sum += rows[i][i];
    return sum;
}

// A NaN never compares as smaller and is passed over, so an array of nothing but NaNs gives
// DBL_MAX, as an empty one does.
double doubleArrayMin(const double* array, uint32_t n) {
    double m = DBL_MAX;
    for (uint32_t i = 0; i < n; i++)
        if (array[i] < m) m = array[i];
    return m;
}

int32_t intArrayMax(const int32_t* array, uint32_t n) {
    int32_t m = INT32_MIN;
    for (uint32_t i = 0; i < n; i++)
        if (array[i] > m) m = array[i];
    return m;
}

uint32_t uintArrayMax(const uint32_t* array, uint32_t n) {
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; i++)
        if (array[i] > m) m = array[i];
    return m;
}

// The >= moves best forward on ties, so 3, 7, 7 gives 2. A NaN in the first position stays best,
// since no comparison with it succeeds.
uint32_t doubleArrayLargestElement(const double* array, uint32_t n) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < n; i++)
        if (array[i] >= array[best]) best = i;
    return best;
}

// j stays one past the upper element, so n = 0 ends the loop at once without an unsigned wrap. The
// middle element of an odd length is left alone.
void reverseDoubleArray(double* array, uint32_t n) {
    for (uint32_t i = 0, j = n; i + 1 < j; i++, j--) {
        double t = array[i];
        array[i] = array[j - 1];
        array[j - 1] = t;
    }
}

void reversePtrArray(void** array, uint32_t n) {
    for (uint32_t i = 0, j = n; i + 1 < j; i++, j--) {
        void* t = array[i];
        array[i] = array[j - 1];
        array[j - 1] = t;
    }
}

// The sum is finished before the first write, which is what makes working in place possible.
// Weights 1 and 3 become 0.25 and 0.75. When the sum is 0, destination keeps its old contents, so
// a caller using a separate array must not expect it to be filled.
double* normalizeWeights(const double* source, uint32_t n, double* destination) {
    if (n == 0) return destination;
    double sum = doubleArraySum(source, n);
    if (sum == 0.0) return destination;
    for (uint32_t i = 0; i < n; i++)
        destination[i] = source[i] / sum;
    return destination;
}

int32_t binarySearchUint(uint32_t value, const uint32_t* array, uint32_t n, uint32_t* position) {
    // Elements before lo are below value and those from hi on are above it, so an empty range
    // leaves lo at the insertion point. Searching 10, 20, 30 for 25 goes to lo = 2, then hi = 2,
    // and position becomes 2. On a hit position is not written, and among duplicates whichever is
    // probed first is returned.
    uint32_t lo = 0, hi = n; // the answer lies in [lo, hi)
    while (lo < hi) {
        // Halving the difference avoids the overflow that lo + hi could cause.
        uint32_t mid = lo + (hi - lo) / 2;
        if (array[mid] == value) return int32_t(mid);
        if (array[mid] < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (position != nullptr) *position = lo;
    return -1;
}

void mySleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// GenericFxnPtr only carries the address: convert the function to it first, and after
// dataPtrToFunctionPtr cast back to the real signature before calling.
void* functionPtrToDataPtr(GenericFxnPtr fxn) {
    return reinterpret_cast<void*>(fxn);
}

GenericFxnPtr dataPtrToFunctionPtr(void* data) {
    return reinterpret_cast<GenericFxnPtr>(data);
}
