// Sorting, index permutations and small array and arithmetic utilities.
//
// Every sort here is one fixed algorithm written in this module, so the order
// in which equal elements come out is the same on every platform and with
// every C library.  sortArray is not stable; indexedSort is (ties are broken
// by the smaller original index).
#pragma once

#include <cstdint>

// Comparison of two elements: negative when a sorts before b, positive when
// after, 0 when equal.  The context is the caller's and may be null.
using SortCompareFxn = int (*)(const void* a, const void* b, void* context);

// Exchanges items i and j of a container that moves its own elements (the
// flag is 0 when called from rearrangeArray).
using ItemSwapFxn = int (*)(void* items, uint32_t i, uint32_t j, int flag);

// Sorts count elements of elemSize bytes in place into increasing order of
// compare.  With threshold non-zero and count >= threshold the quicksort is
// used (O(n log n) worst case, not stable); otherwise the gap-pass sort
// (gaps ..., 40, 13, 4, 1, each repeated until a pass makes no exchange),
// meant for a handful of elements.  Both tolerate inconsistent comparisons
// (such as NaN rules) without leaving the array.
void sortArray(void* items, uint32_t count, uint32_t elemSize, SortCompareFxn compare, void* context,
               uint32_t threshold);

// Stable indirect sort: fills index (allocated with count entries when null;
// the caller frees it with deallocArray) with 0 .. count-1 ordered so that
// items[index[0]], items[index[1]], ... increase by compare, ties by index.
// The records do not move.  Returns the index array, or null when items is
// null or the allocation fails.
uint32_t* indexedSort(const void* items, uint32_t count, uint32_t elemSize, SortCompareFxn compare,
                      uint32_t threshold, uint32_t* index, void* context);

// Permutes items in place so that new position k holds old item order[k].
// Uses swap when given, else exchanges elemSize bytes.  Returns 0, or 1 when
// the work array cannot be allocated (items unchanged).
int rearrangeArray(void* items, uint32_t count, uint32_t elemSize, const uint32_t* order, ItemSwapFxn swap);

// Standard comparisons.  The context argument is ignored; it lets these be
// passed to sortArray directly and still be called with two arguments.
int compareCharsAscending(const void* a, const void* b, void* context = nullptr);  // unsigned bytes
int compareIntsAscending(const void* a, const void* b, void* context = nullptr);   // int32_t
int compareUIntsAscending(const void* a, const void* b, void* context = nullptr);  // uint32_t
int compareUIntsDescending(const void* a, const void* b, void* context = nullptr); // uint32_t
int compareFloatsAscending(const void* a, const void* b, void* context = nullptr); // 0 when a NaN
int compareDoublesAscending(const void* a, const void* b, void* context = nullptr);
int compareDoublesDescending(const void* a, const void* b, void* context = nullptr);

// A comparison and its context, for qsort_bsd_compare.
struct SortCompareClosure {
    SortCompareFxn compare;
    void* context;
};
// Adapts (a, b, context) comparisons to the (context, a, b) order of BSD-style
// sorts; closure points to a SortCompareClosure.
int qsort_bsd_compare(void* closure, const void* a, const void* b);

// Binomial coefficients.  nChoose2 and nChoose4 are computed in double
// precision and rounded (exact up to about n = 9000 for nChoose4); 0 below 2
// (below 4).  nChooseK is exp(lnGamma-based log factorials), 0 when n < k.
uint64_t nChoose2(uint32_t n);
uint64_t nChoose4(uint32_t n);
double nChooseK(uint32_t n, uint32_t k);

// Largest power of two not above x (0 for 0); x itself when a power of two,
// else twice the floor (0 for 0).
uint64_t powerOfTwoFloor(uint64_t x);
uint64_t powerOfTwoCeiling(uint64_t x);

double fmin3(double a, double b, double c);
double fmax3(double a, double b, double c);
double fmedian3(double a, double b, double c); // max(min(a, b), min(max(a, b), c))

// Arrays of n elements; nothing happens for n = 0.
void setDoubleArrayToValue(double* array, uint32_t n, double value);
void setIntArrayToValue(int32_t* array, uint32_t n, int32_t value);
void setUintArrayToValue(uint32_t* array, uint32_t n, uint32_t value);
void setPtrArrayToValue(void** array, uint32_t n, void* value);
void setDoubleMatrixToValue(double** rows, uint32_t numRows, uint32_t numCols, double value);
void copyDoubleArrayToFloat(const double* source, float* destination, uint32_t n);
// Copies a (na elements) into destination, unless they are the same array,
// and b (nb elements) behind it.
void concatArrays(const void* a, uint32_t na, const void* b, uint32_t nb, void* destination,
                  uint32_t elemSize);

// A new array 0 .. n-1 (null for 0 or on failure; free with deallocArray).
uint32_t* createIndexArray(uint32_t n);
uint32_t initIndexArray(uint32_t* array, uint32_t n); // fills 0 .. n-1, returns n

double floatArraySum(const float* array, uint32_t n); // accumulated in double
double doubleArraySum(const double* array, uint32_t n);
uint32_t uintArraySum(const uint32_t* array, uint32_t n); // wraps modulo 2^32
double doubleMatrixRowSum(double* const* rows, uint32_t n, uint32_t row);
double doubleMatrixColSum(double* const* rows, uint32_t n, uint32_t column);
double doubleTrace(double* const* rows, uint32_t n);

double doubleArrayMin(const double* array, uint32_t n);   // DBL_MAX for n = 0
int32_t intArrayMax(const int32_t* array, uint32_t n);    // INT32_MIN for n = 0
uint32_t uintArrayMax(const uint32_t* array, uint32_t n); // 0 for n = 0
// Index of the largest element, the later one on ties; 0 for n below 2.
uint32_t doubleArrayLargestElement(const double* array, uint32_t n);

void reverseDoubleArray(double* array, uint32_t n);
void reversePtrArray(void** array, uint32_t n);

// destination[i] = source[i] / sum(source); nothing when n is 0 or the sum
// is 0.  Source and destination may be the same array.  Returns destination.
double* normalizeWeights(const double* source, uint32_t n, double* destination);

// Index of an element equal to value in an ascending array, or -1; then
// *position (when given) receives the index at which value would be
// inserted to keep the order.
int32_t binarySearchUint(uint32_t value, const uint32_t* array, uint32_t n, uint32_t* position);

// Suspends the calling thread for the given number of milliseconds.
void mySleep(uint32_t milliseconds);

// Function address <-> data pointer, unchanged (callbacks kept in data fields).
using GenericFxnPtr = void (*)();
void* functionPtrToDataPtr(GenericFxnPtr fxn);
GenericFxnPtr dataPtrToFunctionPtr(void* data);
