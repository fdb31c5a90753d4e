// Two small containers of texts.
//
// StringList: a fixed number of slots, each owning one text (a separate block
// of the project allocators) or null.
//
// StringRing: one byte buffer holding a stack or history of texts packed end
// to end, oldest first, each framed by its length on both sides so that it can
// be walked forwards and backwards.  When a new text does not fit, the oldest
// entries are dropped.  A ring allocates only at creation.
#pragma once

#include <cstdint>

struct StringList {
    char** strings; // count slots; null until a text is stored; texts owned by the list
    uint32_t count; // number of slots, fixed at creation
};

// A list of count empty slots; null when allocation fails or count is 0.
StringList* createStringList(uint32_t count);

// Frees every stored text, the slot array and the record.  Accepts null;
// returns null.
StringList* destroyStringList(StringList* list);

// Frees the slot's old text and stores a copy of text (a null text just
// empties the slot).  0 on success; 1 when allocation fails (the slot is then
// empty) or when list is null or index is not below the count (nothing done).
int storeStringToList(StringList* list, const char* text, uint32_t index);

// The slot's text; null for a null list, an index not below the count or an
// empty slot.
char* getStringFromList(const StringList* list, uint32_t index);

// The slot array (null for a null list) and the slot count (0 for a null list).
char** getStringListArray(const StringList* list);
uint32_t numStringListItems(const StringList* list);

// A new list of countA + countB slots holding the first countA text pointers
// of a followed by the first countB of b (a missing list, or slots beyond a
// list's own count, give empty slots).  The texts change owner; texts of a or
// b beyond those counts are freed, and both old records and arrays are freed.
// On allocation failure (or a total of 0 slots) null is returned and a and b
// are untouched.
StringList* combineStringLists(StringList* a, uint32_t countA, StringList* b, uint32_t countB);

// Longest text a ring entry holds; longer texts are cut.
constexpr uint32_t kStringRingMaxText = 255;

// Entry layout for a text of n characters (n+3 bytes):
//   [0] n   [1..n] the characters   [n+1] 0   [n+2] n
// A position is the offset of an entry's first byte; entries follow each other
// without gaps from offset 0, oldest first.
struct StringRing {
    unsigned char* data; // size bytes
    uint32_t size;       // capacity in bytes, fixed at creation
    uint32_t current;    // position of the current entry (last pushed or chosen by the caller)
    uint32_t used;       // bytes in use; 0 means empty
};

// An empty ring of size bytes (current 0, used 0); null when allocation fails.
StringRing* createStringRing(uint32_t size);

// Frees the buffer and the record.  Accepts null; returns null.
StringRing* destroyStringRing(StringRing* ring);

// Appends text (null reads as empty) as the newest entry, dropping as many of
// the oldest entries as needed and no more; the new entry becomes current.
// A text longer than kStringRingMaxText or than size-3 characters is cut to
// fit; a ring smaller than 3 bytes accepts nothing.  Returns ring.
StringRing* pushString(StringRing* ring, const char* text);

// Null when empty.  Otherwise returns the current entry's text and cuts the
// ring there (that entry and all later ones leave use); current moves to the
// entry before it (0 when there is none).  The text stays readable until the
// next push.
const char* popString(StringRing* ring);

// Removes the current entry, moving later entries down.  When it was the
// newest, current moves to the entry before it (0 when none is left); otherwise
// current stays, now on the next-newer entry.  An empty ring is unchanged.
void deleteCurrentString(StringRing* ring);

// Empties the ring (current 0, used 0).
void emptyStringRing(StringRing* ring);

// Bytes in use; 0 for a null or empty ring.
uint32_t getStringRingLen(const StringRing* ring);

uint32_t getStringRingPos(const StringRing* ring);
// Sets current; pos must be an entry position.
void setStringRingPos(StringRing* ring, uint32_t pos);

// The text of the current entry, or of the entry at pos; null when the ring is
// empty or the position is not in use.
const char* getCurrentString(const StringRing* ring);
const char* getStringAtPos(const StringRing* ring, uint32_t pos);

// Position of the newest entry; 0 when empty.
uint32_t getLastStringRingPos(const StringRing* ring);

// Position of the entry before pos.  Position 0 (the oldest) stands for the
// end of the ring here, so its predecessor is the newest entry.
uint32_t stringRingPred(const StringRing* ring, uint32_t pos);

// Position of the entry after pos; after the newest entry, 0 (the oldest).
uint32_t stringRingSucc(const StringRing* ring, uint32_t pos);
