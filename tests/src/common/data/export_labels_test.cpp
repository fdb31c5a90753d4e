// Taxon labels converted for PHYLIP, Newick and Hennig86 files.

#include <gtest/gtest.h>

#include "src/common/data/export_labels.h"

namespace {

struct LabelCase {
    const char* label;
    bool underscores;
    bool cut;
    const char* phylip;
};

TEST(ExportLabels, PhylipLabels) {
    const LabelCase cases[] = {
        // Without any of ",; ()_" the label is copied (cut to 10 when asked).
        {"Homo-sapiens", false, true, "Homo-sapie"},
        {"Homo-sapiens", false, false, "Homo-sapiens"},
        // Punctuation among the first ten characters is dropped after the cut,
        // so the result may be shorter than ten.
        {"a(b)c,d;efghij", true, true, "abcdef"},
        {"Homo sapiens", false, true, "Homo sapie"},
        {"Homo sapiens", true, true, "Homo_sapie"},
        {"Homo_sapiens", false, false, "Homo sapiens"},
        {"Homo_sapiens", true, false, "Homo_sapiens"},
        {"", true, true, ""},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.label);
        char buf[64];
        EXPECT_STREQ(phylipLabel(c.label, c.underscores, c.cut, buf, sizeof buf), c.phylip);
    }
    char buf[64];
    EXPECT_STREQ(newickTreeLabel("x (y) z", buf, sizeof buf), "x_y_z");
    EXPECT_STREQ(phylipTreeLabel("long name of twelve", buf, sizeof buf), "long_name_");
    char small[5];
    EXPECT_STREQ(phylipLabel("abcdefgh", true, false, small, sizeof small), "abcd");
}

TEST(ExportLabels, HennigLabels) {
    const char* cases[][2] = {
        {"Homo sapiens", "Homo_sapiens"},
        {"12S-rRNA", "T12S_rRNA"},
        {"_x", "T_x"},
        {"a.b/c", "a_b_c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        char buf[64];
        EXPECT_STREQ(hennigLabel(c[0], buf, sizeof buf), c[1]);
    }
    char small[4];
    EXPECT_STREQ(hennigLabel("9abc", small, sizeof small), "T9a");
}

} // namespace
