// Taxon labels in the forms other programs read: PHYLIP (at most ten
// characters, no punctuation that PHYLIP tree readers stop at), Newick trees,
// and Hennig86 (letters, digits and underscores, starting with a letter).
// Each copies the converted label into buf (size bytes, at least 1) and
// returns buf.
#pragma once

#include <cstddef>

// With cut, the label is first cut to 10 characters; then, only when it
// holds any of ",; ()_", the characters ',', ';', '(' and ')' are dropped and
// every blank or underscore becomes an underscore when underscores is set,
// else a blank.
char* phylipLabel(const char* label, bool underscores, bool cut, char* buf, size_t size);
// phylipLabel with underscores and without the cut.
char* newickTreeLabel(const char* label, char* buf, size_t size);
// phylipLabel with underscores and the cut to 10 characters.
char* phylipTreeLabel(const char* label, char* buf, size_t size);
// "T" before a label whose first character is not a letter; then every
// character that is not a letter or a digit becomes an underscore.
char* hennigLabel(const char* label, char* buf, size_t size);
