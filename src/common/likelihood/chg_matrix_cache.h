// Transition matrices of the conditional-likelihood steps kept between
// steps, so that a branch's matrices are computed once per branch length and
// model state instead of at every step that reads them.  During a branch-
// length pass every step of a traversal reads the matrices of branches whose
// lengths have not changed since the last step that read them; with few
// patterns a matrix costs about as much as the step's arithmetic.
//
// An entry holds the matrices of the K rate categories of one input shape
// (an internal neighbour's n x n matrices, or the transposed tip form with
// one row per tip code) for the multipliers x_q = rate_q * t.  It is found
// again by those K products, the shape and the state of the model the
// matrices are computed from (frequencies, normaliser, closed-form
// constants, eigen-decomposition, the installed functions and the kernel
// instruction set), which is compared with a copy at every look-up, or at
// the first look-up of a traversal that holds the model still (Scope): a
// model changed by any writer starts a new epoch, and no entry of an older
// epoch is served again.  An entry is never served for other values than it was
// computed for; a look-up either finds the exact key or gives a slot to fill.
//
// Memory: capacity entries of maxCats * rows * n doubles (and as many floats
// in single precision); initializeCLAs sizes it for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Model;

class ChgMatrixCache {
  public:
    struct Entry {
        double* mat;      // K matrices, stride apart
        float* fmat;      // their float copies (single precision), else null
        uint64_t version; // newChgMatrixVersion taken when filled (single precision), else 0
    };

    // Drops every entry and sizes the table: capacity entries (rounded down
    // to a power of two, at least 8; 0 turns the cache off) of at most maxDoubles doubles,
    // float copies when single.  pinLookups: look-ups whose entries a step
    // may still read when the next look-up is made (those are never taken
    // for another key).
    void reset(uint32_t capacity, size_t maxDoubles, bool single, uint32_t pinLookups);
    // Frees the table.
    void clear();

    // The entry of the matrices of model (n states) for the K products x
    // in the shape tip (tip form) or not: *hit true when it holds them;
    // else a slot now keyed so, which the caller fills before its next
    // look-up, or null when no slot can be given (the key does not fit, or
    // every candidate slot is pinned): the caller computes into its own
    // storage.  elems: doubles of the K matrices.
    Entry* lookup(const Model* model, uint32_t n, bool tip, uint32_t K, const double* x, size_t elems,
                  bool* hit);

    // A traversal during which no model changes: within the outermost
    // scope each model's state is compared once, at its first look-up,
    // instead of at every look-up.  Scopes nest.
    class Scope {
      public:
        explicit Scope(ChgMatrixCache& cache) : cache_(cache) {
            if (cache_.scopeDepth_++ == 0) ++cache_.scopeId_;
        }
        ~Scope() { --cache_.scopeDepth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        ChgMatrixCache& cache_;
    };

    // Bytes the table holds (matrices and keys).
    size_t bytes() const;
    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }

  private:
    static constexpr uint32_t kMaxCats = 16;
    static constexpr uint32_t kProbe = 8; // slots a key may occupy
    // A slot's key and matrices.  Its tag and last use are kept apart, in
    // tags_ and uses_ (8 bytes a slot each), so that a look-up reads the
    // tags and uses of its kProbe slots from a line or two each, and a
    // slot's key (three lines) only when its tag matches.
    struct Slot {
        uint64_t epoch; // 0: empty
        uint32_t K;
        uint8_t tip;
        size_t elems;
        double x[kMaxCats];
        Entry entry;
    };
    struct ModelState {
        const Model* model;
        uint64_t epoch;
        uint64_t checkedIn; // scope whose first look-up compared the state, 0 none
        std::vector<unsigned char> bytes;
    };
    uint64_t epochOf(const Model* model, uint32_t n);

    std::vector<Slot> slots_;
    std::vector<uint64_t> tags_; // per slot: its key's hash with the low bit set, 0 empty
    std::vector<uint64_t> uses_; // per slot: the look-up that last gave it
    std::vector<double> mats_;
    std::vector<float> fmats_;
    std::vector<ModelState> states_;
    std::vector<unsigned char> scratch_;
    size_t maxDoubles_ = 0;
    uint32_t pinLookups_ = 2;
    uint64_t tick_ = 0;
    uint32_t scopeDepth_ = 0;
    uint64_t scopeId_ = 0;
    uint64_t hits_ = 0, misses_ = 0;
};
