#include "src/common/search/constraints.h"

#include <string>
#include <vector>

#include "src/common/trees/tree.h"
#include "src/common/trees/tree_reader.h"
#include "zek/cmd/cmd_options.h"

int defineConstraint() { // STAND-IN
    return reportCommandNotAvailable();
}
int doShowConstraintsCmd() { // STAND-IN
    return reportCommandNotAvailable();
}

namespace {

std::vector<std::string>& constraintNames() { // STAND-IN
    static std::vector<std::string> names;
    return names;
}

} // namespace

int readAndStoreConstraintTree(TreeReader* reader, Tree* tree, bool backbone, bool ancestorFormat,
                               bool isDefault,
                               const char* name) { // STAND-IN
    (void)isDefault;
    reader->ancestorFormat = ancestorFormat;
    reader->addMissingAtRoot = !backbone;
    tree->flags |= TREE_ROOTED;
    const int result = readTree(tree, reader, true);
    reader->addMissingAtRoot = 0;
    if (result != 0) return 1;
    constraintNames().emplace_back(name != nullptr ? name : "");
    return 0;
}

uint32_t numConstraintsDefined() { // STAND-IN
    return uint32_t(constraintNames().size());
}

void deallocAllConstraints() { // STAND-IN
    constraintNames().clear();
}

const char* constraintName(uint32_t k) { // STAND-IN
    return k >= 1 && k <= constraintNames().size() ? constraintNames()[k - 1].c_str() : nullptr;
}

KeptOptionText gConstraintNameText;     // STAND-IN: kept as text until constraints can be defined.
KeptOptionText gNonpConstraintNameText; // STAND-IN: kept as text until constraints can be defined.
