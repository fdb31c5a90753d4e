// The colouring commands of the graphical builds: TipColor colours the
// labels of taxa, SubtreeColor the branches of the subtree that a set of
// taxa induces, TaxColor both.  The colours stay with the active data set
// and are used by every later tree plot.
#include <cstdlib>
#include <cstring>

#include "src/common/app/gui_commands.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/gui/tree_plot.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/vector.h"
#include "zek/cmd/tokenizer.h"
#include "zek/gui/drawing.h"
#include "zek/io/messages.h"

namespace {

constexpr int kMaxSubtreeColors = 64;

// Reads a number of an RGB triple; false when it is not a number from 0
// to 1.
bool readUnitValue(const char* token, float* value) {
    char* end = nullptr;
    double v = std::strtod(token, &end);
    if (end == token || *end != '\0' || !(v >= 0 && v <= 1)) return false;
    *value = float(v);
    return true;
}

// The colour: a standard colour's name or "(r g b)".  0; 1 after the
// message (none when the input ends inside the triple).
int readColor(ColorRecord* color) {
    char token[33];
    if (readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 1) == kTokenEnd)
        return errorMsg(0, "Invalid RGB value");
    if (std::strcmp(token, "(") == 0) {
        const char* punct = "\";/()";
        float rgb[3];
        for (float& v : rgb) {
            if (readSpecialToken(token, sizeof token, nullptr, punct, nullptr, 1) == kTokenEnd) return 1;
            if (std::strcmp(token, ")") == 0 || !readUnitValue(token, &v))
                return errorMsg(0, "Invalid RGB value");
        }
        if (readSpecialToken(token, sizeof token, nullptr, punct, nullptr, 1) == kTokenEnd) return 1;
        if (std::strcmp(token, ")") != 0) return errorMsg(0, "Invalid RGB value");
        *color = ColorRecord{rgb[0], rgb[1], rgb[2], 0};
        return 0;
    }
    const StdColor* named = findStdColor(token);
    if (named == nullptr) return errorMsg(0, "Unrecognized color: %s\n", token);
    *color = ColorRecord{named->red, named->green, named->blue, 0};
    return 0;
}

// The element constructor (flag 1) and destructor (flag 0) of the subtree
// colour list: each entry owns its taxon set.
int createOrDestroySubtreeSet(void* element, int flag) {
    auto* entry = static_cast<SubtreeColorEntry*>(element);
    if (flag == 1) {
        const DataInfo* data = activeDataInfo();
        entry->taxa = createSet(data != nullptr ? data->ntax : 1);
        return entry->taxa == nullptr ? 1 : 0;
    }
    entry->taxa = destroySet(entry->taxa);
    return 0;
}

int reportColorLimit() {
    return errorMsg(
        0,
        "The limit on the number of subtree colors has been reached.\tThe maximum number allowed in "
        "this version is %d.\n",
        kMaxSubtreeColors);
}

int colorCommand(ColorCommand which) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->ntax == 0) {
        skipRestOfCmd();
        return 1;
    }
    ColorRecord color{};
    if (readColor(&color) != 0) {
        skipRestOfCmd();
        return 1;
    }
    RBSet* taxa = createSet(data->ntax);
    if (taxa == nullptr) return 1;
    int result = readTaxaList(data, ";", taxa, nullptr);
    if (result == 0 && which != kSubtreeColorCmd) {
        if (data->taxColors == nullptr) {
            data->taxColors = static_cast<ColorRecord*>(allocArray(sizeof(ColorRecord), data->ntax));
            if (data->taxColors != nullptr) std::memset(data->taxColors, 0, sizeof(ColorRecord) * data->ntax);
        }
        if (data->taxColors == nullptr) {
            result = 1;
        } else {
            for (uint32_t t = 0; t < data->ntax; ++t)
                if (isItemInSet(taxa, t)) data->taxColors[t] = color;
        }
    }
    if (result == 0 && which != kTipColorCmd) {
        if (data->subtreeColors != nullptr &&
            numVectorElements(data->subtreeColors) >= uint32_t(kMaxSubtreeColors)) {
            result = reportColorLimit();
        } else {
            if (data->subtreeColors == nullptr)
                data->subtreeColors = createVector(4, 0, sizeof(SubtreeColorEntry),
                                                   kVecPointers | kVecHoldsData, createOrDestroySubtreeSet);
            SubtreeColorEntry* entry = nullptr;
            if (data->subtreeColors != nullptr &&
                appendElementToVector(nullptr, data->subtreeColors) != nullptr)
                entry = static_cast<SubtreeColorEntry*>(
                    getVectorElement(data->subtreeColors, numVectorElements(data->subtreeColors) - 1));
            if (entry == nullptr || entry->taxa == nullptr) {
                result = 1;
            } else {
                entry->color = color;
                copySet(taxa, entry->taxa);
            }
        }
    }
    destroySet(taxa);
    return result;
}

} // namespace

void installColorCommands() {
    setColorCommandHandler(colorCommand);
}
