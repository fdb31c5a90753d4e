// DNA recoding (DnaRecode): the recoding tables of the five schemes.
#pragma once

#include <cstdint>
#include <string>

// Entries of a recoding table: (first << 8) | (second << 4) | third, each a
// 4-bit nucleotide set (A=1, C=2, G=4, T=8).
constexpr int kRecodeTableSize = 4096;

// Fills table (kRecodeTableSize entries) for scheme (DnaRecodeScheme) under
// the genetic code (64 amino-acid letters in codon order; unused by RY and
// regier).  RY fills entries 1 to 15 only.  Returns 0.
int buildRecodeTable(int scheme, const char* code, uint16_t* table);
// The recoded form of a triplet of IUPAC letters ("TTA" -> "YTN"), for checks.
std::string recodedTriplet(const uint16_t* table, const char* triplet);
