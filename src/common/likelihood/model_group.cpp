/*
 * Keeps the default likelihood run in slot 0 of a small table and a separate pointer to the run
 * the engine works on. Start-up makes the default run, activates it and then sees that a model
 * list exists.
 */
#include "src/common/likelihood/model_group.h"

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/cond_var.h"
#include "src/common/models/model_list.h"
#include "zek/base/memory.h"

ModelGroup* modelGroups[2] = {nullptr, nullptr};
ModelGroup* g_activeModelGroup = nullptr;

ModelGroup* createDefaultModelGrp() {
    if (modelGroups[0] != nullptr) {
        // The active pointer is cleared first, so that it cannot go on pointing at the block freed
        // below.
        if (g_activeModelGroup == modelGroups[0]) g_activeModelGroup = nullptr;
        releaseCondVarWork(modelGroups[0]);
        modelGroups[0] = static_cast<ModelGroup*>(deallocBlock(modelGroups[0]));
    }
    auto* group = static_cast<ModelGroup*>(allocBlock(sizeof(ModelGroup)));
    if (group == nullptr) return nullptr;
    group->kind = kModelNone;
    group->approxLScore = 1e37;
    group->pVar = 1.0;
    group->patterns = activeModelGroup();
    modelGroups[0] = group;
    return group;
}

ModelGroup* getActiveMLGroup() {
    return g_activeModelGroup;
}

ModelGroup* setActiveModelGroup(ModelGroup* group) {
    ModelGroup* previous = g_activeModelGroup;
    g_activeModelGroup = group;
    return previous;
}

ModelGroup* getGroupForModel(const Model*) {
    return g_activeModelGroup;
}

int initDefaultModelGroup() {
    ModelGroup* group = createDefaultModelGrp();
    if (group == nullptr) return 1;
    setActiveModelGroup(group);
    // A list that already holds models is kept.
    return countModels() == 0 ? createModelList() : 0;
}
