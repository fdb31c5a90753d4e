/*
 * Rewrites taxon labels for other programs into the caller's buffer. The PHYLIP and Newick forms
 * share one routine and differ only in its flags; the Hennig86 form has its own. A result too long
 * for the buffer is shortened so that the terminator fits.
 */
#include "src/common/data/export_labels.h"

#include <cctype>
#include <cstring>

namespace {

constexpr size_t kPhylipLabelLength = 10;

inline bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

char* phylipLabel(const char* label, bool underscores, bool cut, char* buf, size_t size) {
    if (size == 0) return buf;
    size_t n = std::strlen(label);
    // The cut comes before the dropping, so the result can be shorter than ten: "Homo (sap) x" is
    // cut to "Homo (sap)" and becomes "Homo_sap" with underscores.
    if (cut && n > kPhylipLabelLength) n = kPhylipLabelLength;
    if (n > size - 1) n = size - 1;
    bool special = false;
    for (size_t i = 0; i < n; i++)
        if (std::strchr(",; ()_", label[i]) != nullptr) special = true;
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        char c = label[i];
        if (special) {
            if (c == ',' || c == ';' || c == '(' || c == ')') continue;
            if (c == ' ' || c == '_') c = underscores ? '_' : ' ';
        }
        buf[k++] = c;
    }
    buf[k] = '\0';
    return buf;
}

char* newickTreeLabel(const char* label, char* buf, size_t size) {
    return phylipLabel(label, true, false, buf, size);
}

char* phylipTreeLabel(const char* label, char* buf, size_t size) {
    return phylipLabel(label, true, true, buf, size);
}

char* hennigLabel(const char* label, char* buf, size_t size) {
    if (size == 0) return buf;
    size_t k = 0;
    // An empty label gives "T" and "9-a" gives "T9_a"; a one-byte buffer holds the terminator
    // only.
    if (!isAsciiLetter(label[0]) && size > 1) buf[k++] = 'T';
    for (size_t i = 0; label[i] != '\0' && k < size - 1; i++) {
        char c = label[i];
        buf[k++] = isAsciiLetter(c) || isAsciiDigit(c) ? c : '_';
    }
    buf[k] = '\0';
    return buf;
}
