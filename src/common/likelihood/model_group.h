// The likelihood run: the `ModelGroup` that holds the data of one run (its
// site patterns, conditional-likelihood layout and kernel family), the
// default group made at start-up, and the active group the engine works on.
// The models the run uses are records of the model list (model_list.h).
#pragma once

#include <cstdint>

struct Model;
struct SitePatternData;

// The data of one likelihood run.  The site patterns are those of the data
// set's pattern group (site_patterns.h) until the engine keeps its own.
struct ModelGroup {
    SitePatternData* patterns;
    double lastLScore;
    double approxLScore; // 1e37 until known
    double rescaleThresh;
    double pVar, pVarD1, pVarD2;
    int32_t kind; // kind of the run's models; kModelNone until the kernels are chosen
    uint32_t nStates;
    uint32_t nPatterns;
    uint32_t nAddedConst; // constant patterns added for conditioning on variability
    uint32_t nThreads;    // tasks T of the likelihood steps (ml_threads.h)
    uint32_t patsPerTask; // patterns of each task but the last
    uint8_t condOnVar;
    uint8_t condByStateCount;
    uint8_t hasSiteCats;
    uint8_t hasInvarSites;

    // Conditional-likelihood layout (src/common/likelihood/ml_condlike.h).
    int32_t* patternOffset;  // [P] offset (doubles) of the pattern's values in rate category 0
    uint32_t* rateCatStride; // [G] doubles between the rate categories of one pattern
    uint32_t* siteCatRate;   // [G] rate index of each site category
    int32_t* clCatRate;      // [K] rate index of each CL category
    Model** clCatModel;      // [K] model of each CL category
    // Site categories (one per active model under a model partition): the
    // patterns siteCatStart[g] .. siteCatStart[g+1]-1, whose values start at
    // siteCatOffset[g] doubles, each with siteCatCats[g] rate categories (CL
    // categories siteCatFirstCl[g] on) of model siteCatModel[g].
    uint32_t* siteCatStart;   // [G+1]
    uint32_t* siteCatOffset;  // [G]
    uint32_t* siteCatCats;    // [G]
    uint32_t* siteCatFirstCl; // [G]
    Model** siteCatModel;     // [G]
    uint32_t* patternSiteCat; // [P] site category of each pattern
    uint32_t* rowPattern;     // [L] pattern of each row, in layout order
    int32_t* rowCategory;     // [L] CL category of each row
    uint32_t nRows;           // L
    uint32_t claLength;       // doubles per array, rescalers included
    uint32_t rescalerOffset;  // bytes to the rescalers
    uint32_t rescalerBytes;   // P * claElemSize
    uint32_t claElemSize;     // 8 (double)
    uint32_t nClCats;         // K
    uint32_t nSiteCats;       // G
    uint32_t statePad;        // doubles per (pattern, rate category) block: S padded to the vector width
    uint32_t nCodes;          // tip code rows: states, missing, ambiguity codes of the patterns
    uint32_t nTipRows;        // tips with code rows (ntax, plus the special root)
    uint8_t** tipStateRows;   // [nTipRows] code rows (the special root's row first, all missing)
    struct ClaPool* claPool;
    const struct MLKernelTable* kernelTable; // the run's kernel family
    double* siteBuf;                         // [P] per-pattern scratch
    double* workMats;                        // scratch matrices of the traversal and the evaluators
    struct CondVarWork* condVarWork;         // conditioning on variability: workspace and terms (cond_var.h)
    uint32_t workMatsSize;                   // doubles in workMats
};
extern ModelGroup* modelGroups[2];
extern ModelGroup* g_activeModelGroup;

ModelGroup* createDefaultModelGrp();
ModelGroup* getActiveMLGroup();
ModelGroup* setActiveModelGroup(ModelGroup* group);
ModelGroup* getGroupForModel(const Model* model);
// The default model group and the model list "default"; non-zero on failure.
int initDefaultModelGroup();
