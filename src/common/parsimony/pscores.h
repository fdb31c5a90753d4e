// Parsimony scores of trees: lengths and the ensemble fit measures (CI, RI,
// RC, HI, Goloboff fit, number of compatible characters), printed as a
// table and written to the score file.
//
// The engine takes its trees from a source that gives each listed tree as
// a parent array over the packed nodes (pars_data.h numbering), so it works
// on whatever holds the trees.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataInfo;

// Fit of one character; -1 when undefined (no steps, or max = min).
double calc1CI(double minSteps, double steps);
double calc1RI(double minSteps, double steps, double maxSteps);
double calc1GFit(double minSteps, double steps);
// -3 "-", -2 "n/a", below -1e-10 "0/0", else "%.*f".  Returns buf.
char* fitMeasureToStr(double value, char* buf, size_t size, int decimals);
// Any measure other than the length is asked for.
bool haveNonLengthMeasures();

// The trees to score.
struct PScoresTreeSource {
    uint32_t nTrees;
    const int32_t* treeNumbers; // 1-based numbers shown, one per tree
    bool rooted;                // the trees are rooted
    void* context;
    // Writes the parent array of tree pos (nNodes entries, -1 the root, -2 a
    // node not in the tree); 0, or 1 on failure.
    int (*load)(void* context, uint32_t pos, int32_t* parent, uint32_t nNodes);
};

// Scores and reports the trees: 0, 1 after an error, 2 when stopped.  The
// data must be prepared (prepareParsimony); the options are those of pars
// and sfopt.  With toFile the score file's lines go to the active auxiliary
// output (the caller opens and closes it).
int pscoresRun(DataInfo* data, const PScoresTreeSource& trees, bool toFile);

// Work of the score file: the name buffer reverts to "treescores.txt"
// before each command that offers the file (see score_file_settings.h).

// The PScores command.
int doPScoresCmd();
