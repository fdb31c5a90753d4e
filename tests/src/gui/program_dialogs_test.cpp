// Every program dialog on a loaded data set: it shows the current option
// values; the items a user changes (on every pane) and OK give an echoed
// command exactly as the dialog builds it; that command typed at the prompt
// is accepted by the real parser and leaves the same option values; the
// dialog's own run printed what the typed command prints; Cancel puts every
// value back.  Numeric fields refuse text, out-of-range and empty values
// and keep the dialog open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/resampling.h"
#include "src/common/data/assumptions_block.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/reweight.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/pair_diff.h"
#include "src/common/distance/show_dist.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/export.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/pscores.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/search/distance_commands.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_settings.h"
#include "src/gui/program_dialogs.h"
#include "tests/src/gui/program_dialog_fixture.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_commands.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/tree_commands.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/settings_store.h"
#include "zek/gui/document.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_splash.h"
#include "zek/gui/window_records.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/user_activity.h"

namespace {

using dialog_test::optionValues;

// The command a dialog echoed at the start of lines (after blank lines; the
// prompt before it and the display's wrapping taken away), and the lines
// after it.
std::string echoedCommand(const std::vector<std::string>& lines, std::vector<std::string>* rest) {
    size_t i = 0;
    while (i < lines.size() && lines[i].empty())
        ++i;
    std::string echo;
    for (; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.rfind("vorn> ", 0) == 0) line.erase(0, 6);
        echo += (echo.empty() ? "" : " ") + line;
        if (line.empty() || line.back() != ';') continue;
        // A dialog may echo a Set command before its own.
        size_t next = i + 1;
        while (next < lines.size() && lines[next].empty())
            ++next;
        if (next < lines.size() && lines[next].rfind("vorn> ", 0) == 0) {
            i = next - 1;
            continue;
        }
        ++i;
        break;
    }
    if (rest != nullptr) rest->assign(lines.begin() + std::ptrdiff_t(i), lines.end());
    return echo;
}

// Output lines without blank lines, the in-memory input's own beginning and
// end, and the times a search took.
std::vector<std::string> commandOutput(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (!l.empty() && l != "Processing Python code..." &&
            l != "Processing of input file \"stdin\" completed." && l.find("ime used") == std::string::npos)
            out.push_back(l);
    return out;
}

// A command chosen from a menu: its handler in menu mode, which shows the
// dialog in place of reading options (-1: not run).
template <int (*command)()> int fromMenu() {
    const int was = setMenuMode(1);
    const int result = command();
    setMenuMode(was);
    return result == 0 ? 0 : -1;
}
const auto hsearchFromMenu = fromMenu<doHSearchCmd>;

// The options whose values differ, for a failure's message.
std::string differences(const std::vector<std::pair<std::string, std::string>>& a,
                        const std::vector<std::pair<std::string, std::string>>& b) {
    std::string out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out += a[i].first + "=" + a[i].second + " / " + b[i].first + "=" + b[i].second + "; ";
    if (a.size() != b.size()) out += "sizes differ";
    return out;
}

const auto bandbFromMenu = fromMenu<doBandbCmd>;
const auto allTreesFromMenu = fromMenu<doAllTreesCmd>;

struct DialogCase {
    const char* name;                                // the case
    const char* window;                              // the dialog's definition
    int listId;                                      // the options it edits
    int (*open)();                                   // opens it
    const char* setup;                               // commands run first, after the data
    std::function<void(HlDialogDriver&)> checkShown; // what it shows at factory values
    std::function<void(HlDialogDriver&)> change;     // the user's changes
    const char* echo;                                // the command it echoes
    // For a command that changes the data or the trees: the commands that
    // put them back as they were before the dialog's run.
    const char* reset = "";
    // For a dialog without options (listId -1) that changes the data: what
    // it changes, compared in place of option values.
    std::function<std::vector<std::pair<std::string, std::string>>()> state = nullptr;
};

// What a case compares: its option values, or the data it changes.
std::vector<std::pair<std::string, std::string>> valuesOf(const DialogCase& c) {
    return c.state ? c.state() : optionValues(c.listId);
}

// The excluded characters of the active data set.
std::vector<std::pair<std::string, std::string>> excludedCharacters() {
    std::string members;
    if (const DataInfo* data = activeDataInfo())
        for (uint32_t c = 0; c < data->nchar; ++c)
            if (isItemInSet(data->excludedChars, c)) members += std::to_string(c + 1) + " ";
    return {{"excluded", members}};
}

// SaveDist chosen from a menu: the Save dialog, whose panel switches the
// format to NEXUS (the proposed name follows) and opens the options dialog
// the case drives; a user who cancels the options gives up the file too.
std::string savedDistancesPath() {
    return dialog_test::tempDir() + "dialog_distances.nxd";
}
int saveDistFromMenu() {
    std::remove(savedDistancesPath().c_str()); // no replacement to ask about
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_EQ(f.panelValue(4), 1) << "one column";
        EXPECT_EQ(f.fileName().substr(f.fileName().size() - 4), ".txt");
        f.panelPick(4, 3);
        EXPECT_EQ(f.fileName().substr(f.fileName().size() - 4), ".nxd") << "the name follows the format";
        const auto beforeOptions = optionValues(kListSaveDist);
        f.panelClick(5);
        EXPECT_EQ(f.panelValue(4), 3);
        if (optionValues(kListSaveDist) == beforeOptions)
            f.cancel();
        else
            EXPECT_EQ(f.choose(savedDistancesPath()), 0);
    });
    return fromMenu<doExportDistCmd>();
}
const std::string& saveDistEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("SaveDist format=Nexus file=") +
               nexusizeString(savedDistancesPath().c_str(), quoted, sizeof quoted) +
               " triangle=both undefined=asterisk ndecimals=3 replace;";
    }();
    return echo;
}

// The quartet file of SVDQuartets chosen in the dialog's Save dialog.
std::string quartetFilePath() {
    return dialog_test::tempDir() + "dialog_quartets.dat";
}
void chooseQuartetFile(HlDialogDriver& d) {
    std::remove(quartetFilePath().c_str()); // no replacement to ask about
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_EQ(f.fileName(), "quartets.dat") << "the remembered name";
        EXPECT_EQ(f.choose(quartetFilePath()), 0);
    });
    d.click(21);
}
const std::string& svdqFileEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("SVDQuartets seed=11 bootstrap=standard nreps=3 qfile=") +
               nexusizeString(quartetFilePath().c_str(), quoted, sizeof quoted) + " qformat=qfm replace;";
    }();
    return echo;
}

// The file of the puzzling steps' trees, chosen with the Puzzle dialog's
// file button, which ticks the box.
std::string puzzleTreeFilePath() {
    return dialog_test::tempDir() + "dialog_puzzle.tre";
}
void choosePuzzleTreeFile(HlDialogDriver& d) {
    std::remove(puzzleTreeFilePath().c_str()); // no replacement to ask about
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_EQ(f.fileName(), "puzzle.tre") << "the proposed name";
        EXPECT_EQ(f.choose(puzzleTreeFilePath()), 0);
    });
    d.click(14);
}
const std::string& puzzleFileEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("Puzzle nPuzzles=20 seed=3 showTree=no cutoffPct=10 treeFile=") +
               nexusizeString(puzzleTreeFilePath().c_str(), quoted, sizeof quoted) + " replace;";
    }();
    return echo;
}

// The files of Evaluate Random Trees, chosen with its two save boxes.
std::string randTreesFile(const char* name) {
    return dialog_test::tempDir() + name;
}
void chooseRandTreesFiles(HlDialogDriver& d) {
    for (const auto& [item, proposed, name] : {std::tuple{13, "scoredist.txt", "dialog_randtrees.fd"},
                                               {15, "treescores.txt", "dialog_randtrees.sc"}}) {
        std::remove(randTreesFile(name).c_str()); // no replacement to ask about
        hlExpectFileDialog(
            [proposed = std::string(proposed), name = std::string(name)](HlFileDialogDriver& f) {
                EXPECT_EQ(f.fileName(), proposed) << "the proposed name";
                EXPECT_EQ(f.choose(randTreesFile(name.c_str())), 0);
            });
        d.click(item);
        EXPECT_TRUE(d.checked(item));
    }
}
const std::string& randTreesFileEcho() {
    static const std::string echo = [] {
        char fd[2100], sc[2100];
        return std::string("RandTrees nreps=20 seed=3 fdFile=") +
               nexusizeString(randTreesFile("dialog_randtrees.fd").c_str(), fd, sizeof fd) +
               " replace scoreFile=" +
               nexusizeString(randTreesFile("dialog_randtrees.sc").c_str(), sc, sizeof sc) + ";";
    }();
    return echo;
}

// Import chosen from a menu: the Open dialog's panel switches to strict
// PHYLIP and opens the special symbols, the dialog the case drives; the
// file is then chosen, unless the symbols were cancelled (the user then
// gives up the import too).
std::string importedFilePath() {
    return dialog_test::tempDir() + "dialog_import.phy";
}
// The converted texts, caught where the graphical program opens them in
// editor windows.
std::vector<std::string> gConvertedTexts;
int catchConvertedText(ResizText* text) {
    gConvertedTexts.emplace_back(getResizTextBuffer(text), getResizTextLength(text));
    return 0;
}
int importFromMenu() {
    setImportEditorDestination(catchConvertedText);
    if (FILE* f = std::fopen(importedFilePath().c_str(), "w")) {
        std::fputs("4 6\nalpha     ACGTAC\nbeta      ACGTTC\ngamma     AC-TNC\ndelta     ACGAAC\n", f);
        std::fclose(f);
    }
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_FALSE(f.isSave());
        EXPECT_EQ(f.panelValue(2), 2) << "relaxed PHYLIP";
        EXPECT_EQ(f.panelValue(4), 1) << "nucleotides";
        f.panelPick(2, 1);
        const auto beforeSymbols = optionValues(kListToNexus);
        f.panelClick(6);
        if (optionValues(kListToNexus) == beforeSymbols)
            f.cancel();
        else
            EXPECT_EQ(f.choose(importedFilePath()), 0);
    });
    return fromMenu<importFile>();
}
const std::string& importEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("ToNEXUS format=PHYLIP fromFile=") +
               nexusizeString(importedFilePath().c_str(), quoted, sizeof quoted) +
               " gapSymbol=~ missSymbol=N;";
    }();
    return echo;
}

// Standard data with a four-state character, which a strict PHYLIP file
// cannot hold as it is.
constexpr const char* kFourStateData =
    "set warnReset=no;\nbegin data; dimensions ntax=4 nchar=3; format symbols=\"0123\";\n"
    "matrix a 010 b 121 c 301 d 000; end;\n";
// Export chosen from a menu: the Save dialog's panel switches to strict
// PHYLIP and the file is chosen; the recoding question follows (the case's
// dialog).
std::string exportedFilePath() {
    return dialog_test::tempDir() + "dialog_export.phy";
}
int exportFromMenu() {
    std::remove(exportedFilePath().c_str()); // no replacement to ask about
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_TRUE(f.isSave());
        EXPECT_EQ(f.panelValue(2), 2) << "relaxed PHYLIP";
        f.panelPick(2, 1);
        EXPECT_EQ(f.fileName().substr(f.fileName().size() - 4), ".phy");
        EXPECT_EQ(f.choose(exportedFilePath()), 0);
    });
    return fromMenu<doExportCmd>();
}
const std::string& exportEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("Export format=PHYLIP file=") +
               nexusizeString(exportedFilePath().c_str(), quoted, sizeof quoted) +
               " unordPhylip=Unmodified ordPhylip=Unmodified replace;";
    }();
    return echo;
}

// Standard data whose first taxon holds three states of a character, which
// a Hennig86 file cannot hold as it is.
constexpr const char* kMultistateTaxonData =
    "set warnReset=no;\nbegin data; dimensions ntax=4 nchar=3; format symbols=\"0123\";\n"
    "matrix a 0(012)1 b 131 c 201 d 000; end;\n";
// Export chosen from a menu with the panel switched to Hennig86: the
// question about multistate taxa follows (the case's dialog).
std::string hennigFilePath() {
    return dialog_test::tempDir() + "dialog_export.hen";
}
int hennigExportFromMenu() {
    std::remove(hennigFilePath().c_str());
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        f.panelPick(2, 4);
        EXPECT_EQ(f.choose(hennigFilePath()), 0);
    });
    return fromMenu<doExportCmd>();
}
const std::string& hennigExportEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("Export format=Hennig file=") +
               nexusizeString(hennigFilePath().c_str(), quoted, sizeof quoted) +
               " mstaxaHennig=Missing replace;";
    }();
    return echo;
}

// GetTrees chosen from a menu: the Open dialog of a file of three trees,
// whose panel forces unrooted trees and opens the tree-reading options the
// case drives; a user who cancels the options gives up the file too.  The
// trees in memory are read from the file (a GetTrees that leaves no tree
// range behind).
std::string treeFilePath() {
    return dialog_test::tempDir() + "dialog_trees.tre";
}
const char* treeFileReset() {
    static const std::string reset = "gettrees file=" + treeFilePath() + ";\n";
    return reset.c_str();
}
const char* treeFileSetup() {
    static const std::string setup = "set warnTree=no;\nhsearch nbest=3;\nsavetrees file=" + treeFilePath() +
                                     " replace;\n" + treeFileReset();
    return setup.c_str();
}
int getTreesFromMenu() {
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_FALSE(f.panelChecked(1)) << "no rooting forced";
        f.panelClick(1);
        EXPECT_TRUE(f.panelChecked(2)) << "forcing starts with unrooted trees";
        f.panelClick(3);
        EXPECT_FALSE(f.panelChecked(2));
        f.panelClick(2);
        const auto beforeOptions = optionValues(kListGetTrees);
        f.panelClick(4);
        if (optionValues(kListGetTrees) == beforeOptions)
            f.cancel();
        else
            EXPECT_EQ(f.choose(treeFilePath()), 0);
    });
    return fromMenu<doGetTreesCmd>();
}
const char* getTreesEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("GetTrees file=") + nexusizeString(treeFilePath().c_str(), quoted, sizeof quoted) +
               " from=2 to=3 mode=7 allBlocks dupTrees=eliminate unrooted;";
    }();
    return echo.c_str();
}

// SaveTrees chosen from a menu: the Save dialog, whose panel picks the
// Newick format and opens the options of the file the case drives; a user
// who cancels the options gives up the file too.
std::string savedTreesPath() {
    return dialog_test::tempDir() + "dialog_saved.tre";
}
int saveTreesFromMenu() {
    std::remove(savedTreesPath().c_str()); // no replacement to ask about
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_EQ(f.panelValue(1), 1) << "NEXUS";
        f.panelPick(1, 4);
        const auto beforeOptions = optionValues(kListSaveTrees);
        f.panelClick(2);
        EXPECT_EQ(f.panelValue(1), 4);
        if (optionValues(kListSaveTrees) == beforeOptions)
            f.cancel();
        else
            EXPECT_EQ(f.choose(savedTreesPath()), 0);
    });
    return fromMenu<doSaveTreesCmd>();
}
const char* saveTreesEcho() {
    static const std::string echo = [] {
        char quoted[2100];
        return std::string("SaveTrees file=") +
               nexusizeString(savedTreesPath().c_str(), quoted, sizeof quoted) +
               " format=Newick treeWts brLens=yes maxDecimals=3 from=2 to=3 replace;";
    }();
    return echo.c_str();
}

// The constraint definitions ShowConstr marks to show.
std::vector<std::pair<std::string, std::string>> shownConstraints() {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const ConstraintDef* d = firstConstraint(); d != nullptr; d = d->next)
        shown.emplace_back(d->name, std::to_string(d->shown));
    return shown;
}

constexpr const char* kTwoConstraintTrees = "constraints grp = ((t0,t1),t2,t3,t4,t5,t6,t7);\n"
                                            "constraints other = ((t2,t3),t0,t1,t4,t5,t6,t7);\n";

const std::vector<DialogCase>& cases() {
    static const std::vector<DialogCase> all = {
        {"PSetEveryPane", "PSet", kListPSet, psetDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_FALSE(d.checked(6)) << "goloboff";
             EXPECT_FALSE(d.enabled(8)) << "K only with Goloboff";
             EXPECT_EQ(d.text(8), "2");
             EXPECT_TRUE(d.checked(12)) << "collapse=maxBrlen";
             EXPECT_EQ(d.value(16), 0);
             EXPECT_EQ(d.value(23), 0) << "accTran";
             EXPECT_EQ(d.value(26), 1) << "threePlus1 is not obsOnly";
             EXPECT_EQ(d.value(29), 1);
             EXPECT_EQ(d.value(35), 0);
             EXPECT_EQ(d.value(39), 0);
             EXPECT_EQ(d.value(43), 0);
         },
         [](HlDialogDriver& d) {
             d.click(6);
             d.setText(8, "5");
             d.click(14);
             d.choosePane(1);
             d.click(21);
             d.choosePane(2);
             d.click(27);
             d.choosePane(3);
             d.click(33);
             d.click(38);
             d.choosePane(4);
             d.click(42);
         },
         "PSet collapse=minBrlen msTaxa=polymorph opt=delTran stepMatrix=allStates goloboff gK=5 "
         "minForFit=range gapMode=newState;"},
        {"PSetNoCollapseObservedOnly", "PSet", kListPSet, psetDlg, "", nullptr,
         [](HlDialogDriver& d) {
             d.click(12);
             EXPECT_FALSE(d.enabled(16)) << "the collapse rules go with the box";
             d.choosePane(2);
             d.click(24);
             EXPECT_FALSE(d.enabled(29)) << "no candidates without short-cuts";
             d.choosePane(0);
             d.click(9);
         },
         "PSet collapse=no stepMatrix=obsOnly;"},
        {"RootingOutgroupForms", "RootingOptions", kListRootTrees, doRootingOptionsCmd, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(8), 0) << "outgroup";
             EXPECT_FALSE(d.enabled(6)) << "no ancestral states defined: no Lundberg rooting";
             EXPECT_TRUE(d.enabled(7));
             EXPECT_TRUE(d.enabled(15));
             EXPECT_FALSE(d.enabled(22));
             EXPECT_FALSE(d.enabled(23)) << "user branch lengths only for RootTrees";
         },
         [](HlDialogDriver& d) {
             d.click(14);
             d.click(18);
         },
         "Set outRoot=monophyletic forcePolytomy;"},
        {"RootingMidpoint", "RootingOptions", kListRootTrees, doRootingOptionsCmd, "", nullptr,
         [](HlDialogDriver& d) {
             d.click(7);
             EXPECT_FALSE(d.enabled(15)) << "the outgroup forms only for outgroup rooting";
             EXPECT_FALSE(d.enabled(20));
         },
         "Set rootMethod=midpoint;"},
        {"RootingLundbergWithAnAncestor", "RootingOptions", kListRootTrees, doRootingOptionsCmd,
         "ancstates anc = A: all;\n",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.enabled(6));
             EXPECT_EQ(d.popupText(22, 1), "standard");
             EXPECT_EQ(d.popupText(22, 2), "anc");
         },
         [](HlDialogDriver& d) {
             d.click(6);
             EXPECT_TRUE(d.enabled(22));
         },
         "Set rootMethod=lundberg;"},
        {"DSetEveryPane", "DSet", kListDSet, dsetDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(10), 1) << "a DNA distance";
             EXPECT_EQ(d.value(12), 2) << "uncorrected p";
             EXPECT_FALSE(d.enabled(8)) << "restriction sites need binary characters";
             EXPECT_FALSE(d.enabled(9)) << "no distances block";
             EXPECT_EQ(d.value(107), 0);
             EXPECT_FALSE(d.enabled(111));
             EXPECT_EQ(d.value(203), 1);
             EXPECT_EQ(d.value(207), 1) << "setZero";
             EXPECT_FALSE(d.enabled(305)) << "no invariable sites";
             EXPECT_EQ(d.text(313), "0.5");
             EXPECT_EQ(d.text(518), "5");
         },
         [](HlDialogDriver& d) {
             d.pick(12, 6);
             d.click(102);
             EXPECT_TRUE(d.enabled(111));
             d.click(109);
             d.choosePane(1);
             d.click(201);
             EXPECT_FALSE(d.enabled(207));
             d.choosePane(2);
             d.setText(302, "0.25");
             EXPECT_TRUE(d.enabled(305));
             d.click(303);
             d.setText(313, "0.8");
             EXPECT_EQ(d.value(312), 1) << "typing a shape chooses gamma";
             d.choosePane(3);
             d.click(403);
             d.choosePane(4);
             d.click(503);
             d.setText(508, "3");
             d.click(510);
             d.setText(514, "2");
             d.setText(518, "7");
         },
         "DSet distance=K2P power=2 pInvar=0.25 rates=gamma shape=0.8 removeFreq=equal subst=tv "
         "missDist=ignore "
         "negBrLen=prohibit undefMult=3 psdk=1 psdAddK=2 precision=7;"},
        {"DSetCustomDistance", "DSet", kListDSet, dsetDlg, "", nullptr,
         [](HlDialogDriver& d) {
             hlExpectDialog("CustomDist", [](HlDialogDriver& custom) {
                 EXPECT_EQ(custom.value(22), 0);
                 custom.click(24); // AG in class b
                 custom.click(45); // CT in class b
                 custom.click(53); // GT in class c
                 custom.click(59);
                 EXPECT_TRUE(custom.pressOK());
             });
             d.pick(12, 12);
             EXPECT_EQ(d.value(10), 1);
             d.click(105);
         },
         "DSet distance=custom objective=BME class=(abaabc) baseFreq=equal;"},
        {"NexusFormat", "NexusOptions", kListSet, nexusOptsDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(6), 0);
             EXPECT_EQ(d.value(11), 1) << "allDigLab=warn";
             EXPECT_EQ(d.value(15), 0);
             EXPECT_EQ(d.value(19), 0);
         },
         [](HlDialogDriver& d) {
             d.click(5);
             d.click(10);
             d.click(14);
             d.click(18);
         },
         "Set allDigLab=noWarn allowPunct nexusBlocks=taxaChar underscores=keep;"},
        {"TreeDrawing", "TreeDrawing", kListTreeDrawing, treeDrawingOptsDlg, "", nullptr,
         [](HlDialogDriver& d) {
             d.click(9);
             d.click(14);
             d.click(15);
             d.click(16);
         },
         "Set tOrder=right tCompress showTaxNum taxLabels=full;"},
        {"CharacterMatrixFormat", "CharMatFmt", kListSet, charMatrixFmtDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.text(12), "1");
             EXPECT_EQ(d.focus(), 12);
             EXPECT_TRUE(d.checked(8));
         },
         [](HlDialogDriver& d) {
             d.click(5);
             d.click(8);
             d.click(9);
             d.click(10);
             d.setText(12, "3");
         },
         "Set showExcluded cmLabels cmShowEq=no cmColWidth=3 cmCstatus;"},
        {"Semigraphics", "Semigraphics", kListSet, semigrafDlg, "", nullptr,
         [](HlDialogDriver& d) { d.click(6); }, "Set semiGraph;"},
        {"WarningsAndErrors", "WarningErrorPrefs", kListSet, warnPrefsDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(7), 0) << "the test runs with errorStop off";
             EXPECT_TRUE(d.checked(8));
         },
         [](HlDialogDriver& d) {
             d.click(6);
             for (int item : {8, 9, 10, 11, 12, 13, 15, 16})
                 d.click(item);
         },
         "Set warnReset=no warnTree=no warnTSave=no warnBlkName=no warnRoot=no warnRedef=no errorStop "
         "errorBeep=no queryBeep=no;"},
        {"SearchPreferences", "SearchPrefs", kListSearchEnd, searchPrefsDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.checked(4));
             EXPECT_TRUE(d.checked(5));
             EXPECT_EQ(d.text(7), "60");
             EXPECT_TRUE(d.checked(9));
             EXPECT_FALSE(d.checked(10));
         },
         [](HlDialogDriver& d) {
             d.click(4);
             d.setText(7, "30");
             d.click(9);
             d.click(10);
         },
         "Set statusWin=no dStatus=30 autoClose=no notifyBeep;"},
        {"HSearchEveryPane", "HSearch", kListHSearch, hsearchFromMenu, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(11), 0) << "optimal trees only";
             EXPECT_FALSE(d.enabled(15)) << "no constraints";
             EXPECT_EQ(d.popupText(15, 1), "none defined");
             EXPECT_EQ(d.value(28), 0) << "stepwise";
             EXPECT_FALSE(d.enabled(26)) << "no trees in memory";
             EXPECT_FALSE(d.enabled(35));
             EXPECT_EQ(d.value(40), 0) << "simple";
             EXPECT_FALSE(d.enabled(44)) << "replicates only for random addition";
             EXPECT_TRUE(d.enabled(42));
             EXPECT_EQ(d.text(52), "1");
             EXPECT_EQ(d.value(58), 3) << "TBR";
             EXPECT_TRUE(d.checked(68));
             EXPECT_EQ(d.text(69), "8");
             EXPECT_TRUE(d.checked(70));
             EXPECT_FALSE(d.checked(72));
             EXPECT_FALSE(d.enabled(77));
             EXPECT_TRUE(d.checked(82));
             EXPECT_TRUE(d.checked(83));
             EXPECT_EQ(d.text(85), "60");
         },
         [](HlDialogDriver& d) {
             d.setText(7, "5");
             EXPECT_EQ(d.value(11), 2) << "typing a count chooses N best";
             d.choosePane(1);
             d.click(32);
             d.choosePane(2);
             d.click(37);
             EXPECT_FALSE(d.enabled(42)) << "a reference taxon only for simple addition";
             d.setText(52, "2");
             d.choosePane(3);
             d.click(56);
             d.setText(61, "100");
             EXPECT_TRUE(d.checked(60)) << "typing a time limit checks its box";
             d.click(68);
             d.choosePane(4);
             d.click(83);
         },
         "HSearch swap=SPR reconLimit=infinity addSeq=closest hold=2 nbest=5 useNonMin dStatus=none "
         "timeLimit=100;"},
        {"HSearchRandomAdditionAndChuck", "HSearch", kListHSearch, hsearchFromMenu, "", nullptr,
         [](HlDialogDriver& d) {
             d.choosePane(2);
             d.click(39);
             EXPECT_TRUE(d.enabled(44));
             d.setText(44, "3");
             d.setText(46, "17");
             d.click(48);
             d.choosePane(3);
             d.setText(73, "4");
             EXPECT_TRUE(d.checked(72));
             d.setText(75, "1000");
             d.click(77);
             d.click(66);
             d.choosePane(4);
             d.click(87);
         },
         "Set autoClose=no; HSearch nchuck=4 chuckScore=1000 addSeq=random nreps=3 rseed=17 saveReps "
         "abortRep limitPerRep;"},
        {"HSearchFromTreesInMemory", "HSearch", kListHSearch, hsearchFromMenu, "hsearch;\n",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.enabled(26));
             EXPECT_TRUE(d.enabled(35));
         },
         [](HlDialogDriver& d) {
             d.choosePane(1);
             d.click(26);
             d.click(35);
             d.choosePane(2);
             EXPECT_FALSE(d.enabled(38)) << "no addition sequence without stepwise addition";
             d.choosePane(3);
             d.click(55);
         },
         "HSearch swap=NNI start=current retain;"},
        {"HSearchEnforcingAConstraint", "HSearch", kListHSearch, hsearchFromMenu,
         "constraints pair = ((t0,t1),t2,t3,t4,t5,t6,t7);\n",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.enabled(14));
             EXPECT_FALSE(d.checked(14));
             EXPECT_EQ(d.popupText(15, 1), "pair");
             EXPECT_FALSE(d.enabled(15)) << "the constraint only while enforcing";
             EXPECT_FALSE(d.enabled(19));
         },
         [](HlDialogDriver& d) {
             d.click(14);
             EXPECT_TRUE(d.enabled(15));
             EXPECT_TRUE(d.enabled(19));
             d.click(18);
         },
         "HSearch enforce converse;"},
        {"BandBBoundAndAdditionSequence", "BranchAndBound", kListBandB, bandbFromMenu, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(7), 0) << "bound computed";
             EXPECT_EQ(d.value(12), 0);
             EXPECT_FALSE(d.checked(14));
             EXPECT_FALSE(d.enabled(15)) << "distribution options only with fdOnly";
             EXPECT_TRUE(d.checked(16));
             EXPECT_EQ(d.value(29), 0) << "furthest";
             EXPECT_EQ(d.popupText(18, 1), "none defined");
         },
         [](HlDialogDriver& d) {
             d.click(25);
             d.setText(4, "70");
             EXPECT_EQ(d.value(7), 1) << "typing a bound sets it";
             d.click(16);
         },
         "BandB upBound=70 mulTrees=no addSeq=asIs;"},
        {"BandBFrequencyDistributionOnly", "BranchAndBound", kListBandB, bandbFromMenu, "", nullptr,
         [](HlDialogDriver& d) {
             d.setText(9, "66");
             EXPECT_EQ(d.value(12), 1);
             d.click(14);
             EXPECT_FALSE(d.enabled(6)) << "no bound with fdOnly";
             hlExpectDialog("FDOptions", [](HlDialogDriver& fd) {
                 EXPECT_EQ(fd.text(3), "20");
                 fd.setText(3, "5");
                 fd.click(5);
                 EXPECT_TRUE(fd.pressOK());
             });
             d.click(15);
         },
         "BandB keep=66 fdOnly fdType=barChart fdClasses=5;"},
        {"AllTreesHistogramAndKeep", "Exhaustive", kListAllTrees, allTreesFromMenu, "",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.checked(10));
             EXPECT_EQ(d.value(7), 0);
             EXPECT_EQ(d.text(4), "20");
             EXPECT_EQ(d.value(14), 0);
         },
         [](HlDialogDriver& d) {
             d.setText(4, "10");
             d.setText(11, "64");
             EXPECT_EQ(d.value(14), 1);
         },
         "AllTrees keep=64 fdClasses=10;"},
        {"RandTreesBarChartOfFiftyTrees", "RandTrees", kListRandTrees, fromMenu<doRandTreesCmd>, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.text(4), "1000");
             EXPECT_EQ(d.value(11), 0) << "histogram";
             EXPECT_TRUE(d.enabled(10)) << "parsimony lengths are whole numbers";
             EXPECT_EQ(d.text(8), "20");
             EXPECT_FALSE(d.checked(13));
             EXPECT_FALSE(d.checked(15));
         },
         [](HlDialogDriver& d) {
             d.setText(4, "50");
             d.setText(7, "7");
             d.click(10);
             d.setText(8, "10");
         },
         "RandTrees nreps=50 seed=7 fdType=barChart fdClasses=10;"},
        // Distance scores are real values: no bar chart; both files written.
        {"RandTreesDistanceScoresToFiles", "RandTrees", kListRandTrees, fromMenu<doRandTreesCmd>,
         "set criterion=distance;\n",
         [](HlDialogDriver& d) {
             EXPECT_FALSE(d.enabled(10));
             EXPECT_EQ(d.value(11), 0);
         },
         [](HlDialogDriver& d) {
             d.setText(4, "20");
             d.setText(7, "3");
             chooseRandTreesFiles(d);
         },
         randTreesFileEcho().c_str()},
        {"CondenseMinimumLengthKeepingDuplicates", "CondenseTrees", kListCondense, fromMenu<doCondenseCmd>,
         "HSearch;\n",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.checked(4));
             EXPECT_EQ(d.value(8), 0) << "maxBrlen";
             EXPECT_TRUE(d.checked(9));
         },
         [](HlDialogDriver& d) {
             d.click(6);
             d.click(9);
             EXPECT_TRUE(d.enabled(1));
         },
         "Condense collapse=minBrlen delDupes=no;", "Set warnTree=no; ClearTrees; HSearch;\n"},
        {"CondenseDuplicatesOnly", "CondenseTrees", kListCondense, fromMenu<doCondenseCmd>, "HSearch;\n",
         nullptr,
         [](HlDialogDriver& d) {
             d.click(4);
             EXPECT_FALSE(d.enabled(5)) << "the rules go with the box";
             d.click(9);
             EXPECT_FALSE(d.enabled(1)) << "nothing to do: OK is off";
             d.click(9);
         },
         "Condense collapse=no;", "Set warnTree=no; ClearTrees; HSearch;\n"},
        {"MergeTaxaSimilarChosenRandomly", "MergeTaxa", kListMergeTaxa, fromMenu<doMergeTaxaCmd>, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(10), 0) << "mostComplete";
             EXPECT_FALSE(d.checked(13));
             EXPECT_EQ(d.text(14), "0.99");
             EXPECT_EQ(d.text(17), "3");
         },
         [](HlDialogDriver& d) {
             d.click(9);
             d.setText(12, "7");
             d.setText(14, "0.3");
             EXPECT_TRUE(d.checked(13)) << "typing a threshold asks for similar taxa";
             d.setText(17, "5");
         },
         "MergeTaxa choose=random simThreshold=0.3 seed=7 minKeep=5;", "Restore all;\n"},
        {"LSetEveryPane", "LSet", kListLSet, lsetDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(10), 1) << "2 ST";
             EXPECT_TRUE(d.enabled(10)) << "nucleotide data";
             EXPECT_FALSE(d.enabled(35)) << "no amino-acid matrix for DNA";
             EXPECT_EQ(d.value(14), 1);
             EXPECT_EQ(d.text(6), "2");
             EXPECT_FALSE(d.enabled(16)) << "no rate matrix with 2 ST";
             EXPECT_EQ(d.value(44), 0) << "empirical frequencies";
             EXPECT_FALSE(d.enabled(36));
             EXPECT_EQ(d.value(75), 0) << "equal rates";
             EXPECT_FALSE(d.enabled(77)) << "the shape only with gamma rates";
             EXPECT_FALSE(d.enabled(90)) << "no partition or rate set";
             EXPECT_EQ(d.value(94), 0);
             EXPECT_FALSE(d.enabled(101));
             EXPECT_TRUE(d.checked(103));
             EXPECT_EQ(d.value(115), 0);
             EXPECT_TRUE(d.enabled(118));
             EXPECT_FALSE(d.checked(135)) << "one thread";
             EXPECT_FALSE(d.enabled(139));
             EXPECT_FALSE(d.enabled(145)) << "no clock";
             EXPECT_FALSE(d.enabled(15)) << "no previous estimate";
         },
         [](HlDialogDriver& d) {
             d.click(9);
             EXPECT_TRUE(d.enabled(16));
             EXPECT_FALSE(d.enabled(25)) << "a submodel only for an estimated matrix";
             d.setText(16, "2");
             d.setText(17, "4");
             d.choosePane(1);
             d.click(43);
             EXPECT_TRUE(d.enabled(36));
             d.setText(36, "0.3");
             d.setText(37, "0.3");
             d.setText(38, "0.3");
             EXPECT_EQ(d.text(39), "0.1");
             d.click(51);
             d.choosePane(2);
             d.click(74);
             EXPECT_TRUE(d.enabled(77));
             d.setText(77, "0.7");
             d.setText(83, "6");
             d.click(86);
             d.setText(68, "0.2");
             d.choosePane(3);
             d.click(93);
             EXPECT_TRUE(d.enabled(101));
             d.setText(101, "0.05");
             d.click(103);
             EXPECT_FALSE(d.enabled(107));
             d.click(110);
             d.choosePane(4);
             d.click(114);
             EXPECT_FALSE(d.enabled(118)) << "no one-dimensional method with multidimensional";
             d.click(127);
             d.click(131);
             EXPECT_FALSE(d.enabled(134)) << "vectorizing only in single precision";
             d.click(135);
             EXPECT_TRUE(d.enabled(139));
             d.setText(139, "3");
             EXPECT_EQ(d.value(138), 1) << "typing a count fixes the threads";
             d.choosePane(5);
             d.click(140);
             EXPECT_TRUE(d.enabled(145));
             d.click(143);
             d.click(147);
             d.click(148);
             d.click(150);
             d.click(155);
         },
         "LSet NST=6 rmatrix=(2 4 1 1 1) variant=F84 baseFreq=(0.3 0.3 0.3) rates=gamma shape=0.7 ncat=6 "
         "repRate=median pinvar=0.2 initBrLen=0.05 lCollapse=no approxLim=none zeroLenTest=crude recon=joint "
         "clock startVals=arbitrary paramClock=relAge optimizer=LBFGS blopt=multiDim precision=double "
         "nthreads=3;"},
        // The classes of a custom GTR submodel typed with LSet are what the
        // submodel dialog shows, and the classes it sets are echoed in the
        // form LSet reads.
        {"LSetCustomGTRClasses", "LSet", kListLSet, lsetDlg, "lset nst=6 rmatrix=estimate rclass=(aabbcc);\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(10), 2);
             EXPECT_EQ(d.value(24), 0);
             EXPECT_TRUE(d.enabled(25));
             hlExpectDialog("CustomGTR", [](HlDialogDriver& gtr) {
                 const int shown[6] = {0, 0, 1, 1, 2, 2};
                 for (int row = 0; row < 6; ++row)
                     EXPECT_EQ(gtr.value(22 + 7 * row), shown[row]) << row;
                 gtr.click(17);
                 gtr.pressCancel();
             });
             d.click(25);
         },
         [](HlDialogDriver& d) {
             hlExpectDialog("CustomGTR", [](HlDialogDriver& gtr) {
                 EXPECT_EQ(gtr.value(22), 0) << "Cancel kept the classes";
                 gtr.click(30); // A-T in class a
                 gtr.click(47); // C-T in class d
                 EXPECT_TRUE(gtr.pressOK());
             });
             d.click(25);
         },
         "LSet rclass=(aaabdc);"},
        {"LSetProteinModel", "LSet", kListLSet, lsetDlg,
         "set warnReset=no; begin data; dimensions ntax=4 nchar=12; format datatype=protein; matrix\n"
         "a ARNDCQEGHILK\nb ARNDCQEGHILV\nc ARNDCQEGHIKV\nd ARNDCQEGHLKV\n;\nend;\n",
         [](HlDialogDriver& d) {
             EXPECT_FALSE(d.enabled(10)) << "no nucleotide model for protein data";
             EXPECT_TRUE(d.enabled(35));
             EXPECT_EQ(d.popupText(35, 1), "Equal rates");
             EXPECT_EQ(d.popupText(35, 6), "WAG");
             EXPECT_TRUE(d.enabled(59));
             EXPECT_FALSE(d.enabled(56));
             EXPECT_FALSE(d.enabled(44)) << "no nucleotide frequencies";
         },
         [](HlDialogDriver& d) {
             d.pick(35, 6);
             d.choosePane(1);
             d.click(55);
         },
         "LSet aaFreq=equal aaRMatrix=WAG;"},
        {"PScoresTreesAndMeasures", "PScores", kListPScores, fromMenu<doPScoresCmd>, "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(22), 3u);
             EXPECT_EQ(d.selectedRows(22), (std::vector<uint32_t>{0, 1, 2})) << "every tree";
             EXPECT_FALSE(d.enabled(21)) << "all trees are selected";
             EXPECT_TRUE(d.checked(4));
             EXPECT_TRUE(d.checked(14));
             EXPECT_TRUE(d.enabled(6));
             EXPECT_FALSE(d.enabled(23)) << "details only with the nonparametric test";
             EXPECT_FALSE(d.enabled(12)) << "a range only with single-character output";
             EXPECT_FALSE(d.enabled(27)) << "the display is suppressed only when saving";
         },
         [](HlDialogDriver& d) {
             d.selectRows(22, {0, 2});
             EXPECT_TRUE(d.enabled(21));
             d.click(15);
             d.click(16);
             d.click(7);
             EXPECT_TRUE(d.enabled(23));
             d.click(11);
             EXPECT_TRUE(d.enabled(12));
             d.click(25);
         },
         "PScores 1 3 / single=all CI RI nonparamTest means;"},
        {"PScoresOneTreeNoPairwiseTests", "PScores", kListPScores, fromMenu<doPScoresCmd>,
         "hsearch nbest=3;\n", nullptr,
         [](HlDialogDriver& d) {
             d.selectRows(22, {1});
             EXPECT_FALSE(d.enabled(6)) << "pairwise tests need two trees";
             EXPECT_FALSE(d.enabled(7));
             d.click(14);
             EXPECT_FALSE(d.enabled(1)) << "nothing to compute";
             d.click(18);
             EXPECT_TRUE(d.enabled(1));
             d.click(24);
         },
         "PScores 2 / TL=no HI sortTrees;"},
        // The likelihood settings changed in the nested dialog are in the
        // echo: with one model the command reads them too.
        {"LScoresOutputsAndSettings", "LScores", kListLScoresOneModel, fromMenu<doLScoresCmd>,
         "hsearch nbest=2;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(5), 2u);
             EXPECT_FALSE(d.checked(13));
             EXPECT_FALSE(d.enabled(14)) << "category shares only with site likelihoods";
             EXPECT_FALSE(d.enabled(17));
         },
         [](HlDialogDriver& d) {
             d.selectRows(5, {0});
             d.click(10);
             d.click(13);
             EXPECT_TRUE(d.enabled(14));
             d.click(14);
             hlExpectDialog("LSet", [](HlDialogDriver& lset) {
                 lset.click(7);
                 EXPECT_TRUE(lset.pressOK());
             });
             d.click(6);
         },
         "LScores 1 / siteLikes categLikes AIC NST=1;"},
        {"LScoresTopologyTests", "LScores", kListLScoresOneModel, fromMenu<doLScoresCmd>,
         "hsearch nbest=2;\n", nullptr,
         [](HlDialogDriver& d) {
             hlExpectDialog("SKHTests", [](HlDialogDriver& t) {
                 EXPECT_FALSE(t.checked(4));
                 EXPECT_FALSE(t.enabled(8)) << "the null distribution only with the KH test";
                 EXPECT_FALSE(t.enabled(18)) << "replicates only when resampling";
                 EXPECT_EQ(t.text(18), "10000");
                 t.click(4);
                 t.click(7);
                 EXPECT_TRUE(t.enabled(18));
                 t.setText(18, "100");
                 t.setText(20, "5");
                 EXPECT_TRUE(t.pressOK());
             });
             d.click(18);
         },
         "LScores / KHTest=bootstrap bootReps=100 seed=5;"},
        {"DScoresTreeAndSettings", "DScores", kListDScores, fromMenu<doDScoresCmd>, "hsearch nbest=2;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(5), 2u);
             EXPECT_FALSE(d.checked(9));
             EXPECT_FALSE(d.enabled(8));
         },
         [](HlDialogDriver& d) {
             d.selectRows(5, {1});
             d.click(9);
             hlExpectDialog("DSet", [](HlDialogDriver& dset) {
                 dset.pick(12, 3);
                 EXPECT_TRUE(dset.pressOK());
             });
             d.click(6);
         },
         "DScores 2 / lsDetails distance=JC;"},
        {"ShowTreesChosenTrees", "ShowTrees", kListShowTrees, fromMenu<doShowTreesCmd>, "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(4), 3u);
             EXPECT_EQ(d.selectedRows(4), (std::vector<uint32_t>{0, 1, 2})) << "every tree";
             EXPECT_TRUE(d.enabled(5)) << "unrooted trees can be rooted";
             EXPECT_FALSE(d.checked(7));
         },
         [](HlDialogDriver& d) {
             d.selectRows(4, {1, 2});
             d.click(7);
             hlExpectDialog("RootingOptions", [](HlDialogDriver& r) {
                 r.click(14);
                 EXPECT_TRUE(r.pressOK());
             });
             d.click(5);
         },
         "ShowTrees 2-3 / outRoot=monophyletic userBrLens;"},
        {"DefaultMode", "DefaultMode", kListSet, defaultModeDlg, "",
         [](HlDialogDriver& d) { EXPECT_EQ(d.value(6), 0); }, [](HlDialogDriver& d) { d.click(5); },
         "Set defaultMode;"},
        // Resampling: the search's dialog follows and ends the echo after a "/".
        {"BootstrapHeuristicReplicates", "Bootstrap", kListBootstrap, fromMenu<doBootstrapCmd>, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(7), 0) << "bootstrap";
             EXPECT_FALSE(d.checked(4));
             EXPECT_FALSE(d.enabled(8)) << "the count only when resampling another number";
             EXPECT_FALSE(d.enabled(12)) << "Jac emulation only for the jackknife";
             EXPECT_EQ(d.text(10), "50");
             EXPECT_EQ(d.text(15), "100");
             EXPECT_EQ(d.value(23), 0) << "full heuristic";
             EXPECT_FALSE(d.enabled(22)) << "no distance replicates under parsimony";
             EXPECT_EQ(d.text(1), "Continue");
             EXPECT_EQ(d.value(27), 0);
             EXPECT_EQ(d.text(24), "50");
             EXPECT_TRUE(d.checked(30));
             EXPECT_EQ(d.text(32), "5");
             EXPECT_FALSE(d.enabled(34)) << "every weight is 1";
         },
         [](HlDialogDriver& d) {
             d.click(4);
             EXPECT_TRUE(d.enabled(8));
             EXPECT_EQ(d.text(8), "40") << "every included character";
             d.setText(8, "30");
             d.setText(15, "10");
             d.setText(17, "5");
             d.click(26);
             d.click(30);
             EXPECT_FALSE(d.enabled(32)) << "the cutoff goes with the table";
             hlExpectDialog("HSearch", [](HlDialogDriver& h) {
                 EXPECT_FALSE(h.enabled(11)) << "no trees kept from replicates";
                 h.choosePane(3);
                 h.click(56);
                 EXPECT_TRUE(h.pressOK());
             });
         },
         "Bootstrap nchar=30 nreps=10 seed=5 keepAll grpFreq=no / swap=SPR;",
         "Set warnTree=no; ClearTrees;\n"},
        {"JackknifeFastStepwise", "Bootstrap", kListJackknife, fromMenu<doBootstrapCmd>, "", nullptr,
         [](HlDialogDriver& d) {
             d.setText(10, "37");
             EXPECT_EQ(d.value(7), 1) << "typing a percentage chooses the jackknife";
             EXPECT_FALSE(d.enabled(4));
             EXPECT_TRUE(d.enabled(12));
             d.click(12);
             d.click(21);
             EXPECT_EQ(d.text(1), "Start");
             d.click(26);
             d.setText(24, "60");
             EXPECT_EQ(d.value(27), 0) << "typing a level retains the groups above it";
             d.setText(15, "20");
             d.setText(17, "3");
         },
         "Jackknife PctDelete=37 Resample=Jac nreps=20 search=fastStep seed=3 conLevel=60;",
         "Set warnTree=no; ClearTrees;\n"},
        {"DescribeTreesTablesAndPlots", "DescribeTrees", kListDescribeTrees, fromMenu<doDescribeTreesCmd>,
         "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(6), 3u);
             EXPECT_EQ(d.rowText(6, 0), "Vorn_1") << "trees found by a search have no names of their own";
             EXPECT_EQ(d.rowText(6, 2), "Vorn_3");
             EXPECT_EQ(d.selectedRows(6), (std::vector<uint32_t>{0, 1, 2}));
             EXPECT_FALSE(d.enabled(5)) << "every tree is selected";
             EXPECT_TRUE(d.enabled(7)) << "unrooted trees can be rooted";
             EXPECT_TRUE(d.checked(20)) << "a cladogram";
             EXPECT_FALSE(d.checked(21));
             EXPECT_TRUE(d.checked(22));
             EXPECT_FALSE(d.checked(9));
             EXPECT_TRUE(d.enabled(10)) << "characters to reconstruct";
         },
         [](HlDialogDriver& d) {
             d.selectRows(6, {0});
             EXPECT_TRUE(d.enabled(5));
             d.click(9);
             d.click(10);
             d.click(12);
             d.click(13);
             d.click(14);
             d.click(20);
             EXPECT_FALSE(d.enabled(22)) << "no node labels without a plot";
             d.click(21);
             EXPECT_TRUE(d.enabled(22));
         },
         "DescribeTrees 1 / plot=phylogram brLens=yes xout=Both apoList chgList;"},
        // A sums-only table is shown checked and becomes the full table.
        {"DescribeTreesSumsOnlyBecomesTheTable", "DescribeTrees", kListDescribeTrees,
         fromMenu<doDescribeTreesCmd>, "hsearch nbest=3; describetrees 2 / brLens=sumOnly plot=none;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.selectedRows(6), (std::vector<uint32_t>{1}));
             EXPECT_TRUE(d.checked(9));
             EXPECT_FALSE(d.enabled(22));
         },
         [](HlDialogDriver& d) { d.click(11); }, "DescribeTrees 2 / brLens=yes diagnose;"},
        {"ReweightByMeanCI", "ReweightChars", kListReweight, fromMenu<doReweightCmd>, "hsearch;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(8), 0) << "RC";
             EXPECT_EQ(d.value(13), 0) << "best fit";
             EXPECT_FALSE(d.checked(9));
             EXPECT_EQ(d.text(16), "1");
             EXPECT_EQ(d.focus(), 16);
             EXPECT_FALSE(d.enabled(18)) << "no rounding with base weight 1";
         },
         [](HlDialogDriver& d) {
             d.click(6);
             d.click(12);
             d.click(9);
             d.setText(16, "10");
             EXPECT_TRUE(d.enabled(18));
             d.click(18);
         },
         "Reweight index=ci fit=mean baseWt=10 truncate minForFit=minLength;", "weights 1:all;\n"},
        {"CStatusFullHidingExcluded", "ShowCharStatus", kListCStatus, fromMenu<doCStatusCmd>,
         "exclude 3-5;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(5), 0) << "brief";
             EXPECT_EQ(d.value(9), 0) << "excluded shown";
             EXPECT_FALSE(d.enabled(7)) << "excluded characters are listed only in full";
         },
         [](HlDialogDriver& d) {
             d.click(4);
             EXPECT_TRUE(d.enabled(7));
             d.click(8);
         },
         "CStatus full excluded=hide;"},
        {"TStatusFullHidingDeleted", "ShowTaxStatus", kListTStatus, fromMenu<doTStatusCmd>, "delete 3;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(5), 0) << "brief";
             EXPECT_EQ(d.value(9), 0) << "deleted shown";
             EXPECT_FALSE(d.enabled(7)) << "deleted taxa are hidden only from the full table";
         },
         [](HlDialogDriver& d) {
             d.click(4);
             EXPECT_TRUE(d.enabled(7));
             d.click(8);
         },
         "TStatus full deleted=hide;"},
        {"PairDiffThreeTaxaBothFormats", "PairDiffs", kListPairDiff, fromMenu<doPairDiffCmd>, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(4), 8u);
             EXPECT_EQ(d.selectedRows(4), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7})) << "every taxon";
             EXPECT_FALSE(d.enabled(5)) << "all taxa are selected";
             EXPECT_FALSE(d.enabled(6)) << "no taxon set is defined";
             EXPECT_FALSE(d.checked(8));
             EXPECT_TRUE(d.checked(9));
         },
         [](HlDialogDriver& d) {
             d.selectRows(4, {0, 2, 4});
             EXPECT_TRUE(d.enabled(5));
             d.click(8);
         },
         "PairDiff 1-5\\2 / shortFmt;"},
        {"ExcludeMovedCharacters", "IncludeExclude", -1, excludeCharDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(4), 40u);
             EXPECT_EQ(d.rowCount(10), 0u);
             EXPECT_FALSE(d.enabled(1)) << "nothing moved";
             EXPECT_FALSE(d.enabled(7)) << "nothing selected";
         },
         [](HlDialogDriver& d) {
             d.selectRows(4, {2, 3, 4});
             EXPECT_TRUE(d.enabled(7));
             d.click(7);
             EXPECT_EQ(d.rowCount(10), 3u);
             EXPECT_TRUE(d.enabled(1));
             d.doubleClickRow(10, 0);
             EXPECT_EQ(d.rowCount(10), 2u) << "a double click moves the character back";
         },
         "Exclude 4-5;", "include all;\n", excludedCharacters},
        {"ExcludeAPickedCharacterSet", "IncludeExclude", -1, excludeCharDlg, "charset firstFive = 1-5;\n",
         [](HlDialogDriver& d) { EXPECT_EQ(d.popupText(6, 7), "firstFive"); },
         [](HlDialogDriver& d) {
             d.pick(6, 7);
             EXPECT_EQ(d.selectedRows(4), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
             d.click(7);
         },
         "Exclude firstFive;", "include all;\n", excludedCharacters},
        {"IncludeAllByTheExclusionSet", "IncludeExclude", -1, excludeCharDlg, "exclude 1-10;\n",
         [](HlDialogDriver& d) { EXPECT_EQ(d.rowCount(10), 10u); },
         [](HlDialogDriver& d) {
             d.pick(13, 1);
             EXPECT_EQ(d.rowCount(10), 0u) << "every character included";
             EXPECT_EQ(d.rowCount(4), 40u);
         },
         "Include all;", "exclude 1-10;\n", excludedCharacters},
        // The likelihood commands that judge the model, and the tree and distance commands.
        {"GammaPlotAppliedMedianRates", "GammaPlot", kListGammaPlot, fromMenu<doGammaPlotCmd>, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.text(4), "0.5");
             EXPECT_FALSE(d.enabled(5)) << "no shape estimated yet";
             EXPECT_EQ(d.text(7), "4");
             EXPECT_EQ(d.value(11), 0) << "mean rates";
             EXPECT_FALSE(d.checked(12));
         },
         [](HlDialogDriver& d) {
             d.setText(4, "0.8");
             d.setText(7, "6");
             d.click(10);
             d.click(12);
         },
         "GammaPlot shape=0.8 ncat=6 repRate=Median apply;"},
        {"ClockCheckerOneTreeExcludingBySubset", "ClockChecker", kListClockChecker,
         fromMenu<doClockCheckerCmd>,
         "charpartition p = one: 1-20, two: 21-40;\nhsearch nbest=3;\nroottrees;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(5), 3u);
             EXPECT_EQ(d.selectedRows(5), (std::vector<uint32_t>{0, 1, 2})) << "every tree";
             EXPECT_FALSE(d.enabled(6)) << "All: every tree is chosen";
             EXPECT_TRUE(d.checked(22)) << "lrt";
             EXPECT_FALSE(d.checked(23));
             EXPECT_FALSE(d.checked(7));
             EXPECT_TRUE(d.enabled(7)) << "a partition is defined";
             EXPECT_EQ(d.popupText(8, 1), "p");
             EXPECT_FALSE(d.enabled(9)) << "exclusion only per subset";
             EXPECT_FALSE(d.enabled(13));
             EXPECT_EQ(d.text(13), "0.05");
             EXPECT_EQ(d.text(14), "2");
         },
         [](HlDialogDriver& d) {
             d.selectRows(5, {0});
             EXPECT_TRUE(d.enabled(6));
             d.click(22);
             EXPECT_FALSE(d.enabled(1)) << "nothing to compare";
             d.click(24);
             EXPECT_TRUE(d.enabled(1));
             d.click(7);
             d.click(9);
             EXPECT_TRUE(d.enabled(13));
             EXPECT_FALSE(d.enabled(20)) << "the criterion goes with its rule";
             d.setText(14, "3");
             EXPECT_EQ(d.value(12), 1) << "typing a score difference chooses its rule";
             d.click(19);
         },
         "ClockChecker tree=1 partition=p lrt=no aicc exclude=BIC xicThreshold=3;", "include all;\n"},
        {"ClockCheckerChosenTreesWithoutAPartition", "ClockChecker", kListClockChecker,
         fromMenu<doClockCheckerCmd>, "hsearch nbest=3;\nroottrees;\n",
         [](HlDialogDriver& d) {
             EXPECT_FALSE(d.enabled(7));
             EXPECT_FALSE(d.enabled(8));
             EXPECT_EQ(d.popupText(8, 1), "none defined");
         },
         [](HlDialogDriver& d) {
             d.selectRows(5, {0, 2});
             d.click(23);
             d.click(25);
         },
         "ClockChecker tree=(1 3) aic bic;"},
        {"AutoModelTwoTreesFewerCandidates", "AutoModel", kListAutoModel, fromMenu<doAutoModelCmd>,
         "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_FALSE(d.checked(5));
             EXPECT_TRUE(d.checked(6)) << "AICc";
             EXPECT_TRUE(d.checked(7)) << "BIC";
             EXPECT_TRUE(d.checked(9)) << "the AICc model is applied";
             EXPECT_EQ(d.value(14), 1);
             EXPECT_EQ(d.value(20), 2) << "j7";
             EXPECT_TRUE(d.checked(25));
             EXPECT_TRUE(d.checked(26));
             EXPECT_EQ(d.rowCount(29), 3u);
             EXPECT_EQ(d.selectedRows(29), (std::vector<uint32_t>{0})) << "the first tree";
             EXPECT_TRUE(d.enabled(30));
         },
         [](HlDialogDriver& d) {
             d.click(5);
             d.click(9);
             EXPECT_FALSE(d.enabled(11)) << "no model applied: no criterion for it";
             d.click(16);
             d.click(24);
             d.click(25);
             d.click(22);
             d.click(23);
             EXPECT_FALSE(d.enabled(1)) << "no rate variation to consider";
             d.click(22);
             d.click(23);
             d.selectRows(29, {0, 2});
         },
         "AutoModel AIC modelset=j3 gammaRates=no IplusG=no lset=no trees=(1 3);"},
        {"AutopartitionAllSchemesOnTheSecondTree", "AutoPartition", kListAutopartition,
         fromMenu<doAutoPartCmd>, "charpartition p = one: 1-20, two: 21-40;\nhsearch nbest=2;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.popupText(5, 1), "p");
             EXPECT_EQ(d.value(8), 1) << "greedy";
             EXPECT_EQ(d.value(13), 2) << "BIC";
             EXPECT_EQ(d.value(20), 2) << "j7";
             EXPECT_EQ(d.value(29), 1) << "empirical";
             EXPECT_EQ(d.value(33), 0) << "early";
             EXPECT_FALSE(d.checked(34));
             EXPECT_EQ(d.selectedRows(37), (std::vector<uint32_t>{0}));
         },
         [](HlDialogDriver& d) {
             d.click(6);
             d.click(10);
             d.click(15);
             d.click(24);
             d.click(25);
             d.click(27);
             d.click(32);
             d.click(34);
             d.selectRows(37, {1});
         },
         "Autopartition partition=p method=allSchemes criterion=AIC modelset=j3 gammaRates=no IplusG=no "
         "stateFreq=estimate modSel=late showSchemes=yes tree=2;"},
        {"NJBioNJRandomTies", "NJ_UPGMA", kListNJ, fromMenu<doNJCmd>, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(6), 0) << "neighbor joining";
             EXPECT_FALSE(d.checked(7));
             EXPECT_FALSE(d.enabled(8)) << "no constraints defined";
             EXPECT_EQ(d.value(13), 0) << "systematic ties";
             EXPECT_TRUE(d.checked(16));
             EXPECT_FALSE(d.checked(17));
             EXPECT_FALSE(d.checked(18));
         },
         [](HlDialogDriver& d) {
             d.click(7);
             d.setText(15, "7");
             EXPECT_EQ(d.value(13), 1) << "typing a seed asks for random ties";
             d.click(17);
         },
         "NJ BioNJ breakTies=random tieSeed=7 brLens;"},
        {"UPGMAChosenWithoutTheTree", "NJ_UPGMA", kListNJ, fromMenu<doNJCmd>, "", nullptr,
         [](HlDialogDriver& d) {
             d.click(5);
             EXPECT_FALSE(d.enabled(7)) << "BioNJ is a neighbor-joining method";
             d.click(16);
         },
         "UPGMA showTree=no;"},
        {"NJEnforcingAConstraint", "NJ_UPGMA", kListNJ, fromMenu<doNJCmd>,
         "constraints grp = ((1,2,3),4,5,6,7,8);\nconstraints other = ((1,2),3,4,5,6,7,8);\n",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.enabled(8));
             EXPECT_FALSE(d.enabled(9)) << "the constraint goes with its box";
             EXPECT_EQ(d.popupText(9, 2), "other");
         },
         [](HlDialogDriver& d) {
             d.click(8);
             d.pick(9, 2);
         },
         "NJ enforce constraints=other;"},
        {"ResetOptionsToFactory", "ResetOptions", kListSet, resetOptionsDlg, "set increase=no maxtrees=50;\n",
         [](HlDialogDriver& d) { EXPECT_EQ(d.value(6), 0) << "the start-up defaults"; },
         [](HlDialogDriver& d) { d.click(5); }, "Factory;"},
        // The character, taxon and assumption dialogs.
        {"LogToAFileThatExistsReplacingIt", "LogOutput", kListLog, dialog_test::logFromMenu, "",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.checked(3));
             EXPECT_TRUE(d.enabled(1)) << "no log is open";
             EXPECT_FALSE(d.checked(6));
             EXPECT_FALSE(d.checked(7));
         },
         [](HlDialogDriver& d) {
             hlExpectFileDialog([](HlFileDialogDriver& f) { EXPECT_EQ(f.choose(dialog_test::logPath()), 0); });
             hlAnswerAlert(1);
             d.click(4);
             EXPECT_NE(d.text(5).find("dialog_log.txt"), std::string::npos) << d.text(5);
         },
         dialog_test::logEcho().c_str(), "log stop;\n", dialog_test::logState},
        {"ReconstructChosenCharactersAndTrees", "ShowRecon", kListReconstruct, fromMenu<doChgPlotCmd>,
         "hsearch nbest=3; charset c = 5-7; reconstruct 1 / trees=1;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(6), 40u);
             EXPECT_EQ(d.selectedRows(6), std::vector<uint32_t>{0}) << "the characters plotted last";
             EXPECT_EQ(d.rowCount(9), 3u);
             EXPECT_EQ(d.selectedRows(9), std::vector<uint32_t>{0});
             EXPECT_EQ(d.value(12), 0) << "character changes";
             EXPECT_TRUE(d.enabled(5)) << "a character set is defined";
             EXPECT_TRUE(d.enabled(1));
         },
         [](HlDialogDriver& d) {
             d.pick(5, 7);
             EXPECT_EQ(d.selectedRows(6), (std::vector<uint32_t>{4, 5, 6}));
             d.selectRows(9, {});
             EXPECT_FALSE(d.enabled(1)) << "no tree chosen";
             d.selectRows(9, {0, 2});
             EXPECT_TRUE(d.enabled(1));
         },
         "Reconstruct 5-7 /trees=(1 3);", "reconstruct 1 / trees=1;\n", dialog_test::plotSelections},
        {"MPRSetsOfEveryTree", "ShowRecon", kListReconstruct, fromMenu<doChgPlotCmd>,
         "hsearch nbest=3; reconstruct 2 / trees=1;\n", nullptr,
         [](HlDialogDriver& d) {
             d.click(11);
             d.click(8);
             EXPECT_EQ(d.selectedRows(9), (std::vector<uint32_t>{0, 1, 2}));
         },
         "MPRSets /trees=all;", "reconstruct 2 / trees=1;\n", dialog_test::plotSelections},
        {"SetMaxtreesAutomaticIncrease", "SetMaxtrees", kListMaxtrees, [] { return setMaxtreesDlg(0, "Set"); },
         "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.text(5), "100");
             EXPECT_EQ(d.text(6), "100");
             EXPECT_EQ(d.value(10), 1) << "prompt";
             EXPECT_EQ(d.text(1), "Set");
             EXPECT_EQ(d.focus(), 5);
         },
         [](HlDialogDriver& d) {
             d.setText(5, "250");
             d.setText(6, "40");
             EXPECT_EQ(d.value(10), 2) << "typing an amount chooses the automatic increase";
         },
         "Set maxtrees=250 increase=auto autoInc=40;"},
        {"OutgroupMovedBothWays", "DefineOutgroup", -1, [] { return taxStatusDlg(1); }, "outgroup 1-2;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(4), 6u);
             EXPECT_EQ(d.rowCount(10), 2u);
             EXPECT_FALSE(d.enabled(1)) << "nothing moved";
         },
         [](HlDialogDriver& d) {
             d.selectRows(4, {1, 2});
             d.click(7);
             d.selectRows(10, {0});
             d.click(8);
             EXPECT_EQ(d.rowCount(10), 3u);
         },
         "Outgroup 4-5; Ingroup 1;", "outgroup 1-2 / only;\n", dialog_test::taxonStatus},
        {"DeleteTaxaWithoutTrees", "DeleteTaxa", -1, [] { return taxStatusDlg(0); }, "",
         [](HlDialogDriver& d) { EXPECT_EQ(d.rowText(4, 7), "t7"); },
         [](HlDialogDriver& d) {
             d.selectRows(4, {6, 7});
             d.click(7);
         },
         "Delete 7-8;", "undelete all;\n", dialog_test::taxonStatus},
        {"DeleteTaxaPruningTheTrees", "DeleteTaxa", -1, [] { return taxStatusDlg(0); }, "hsearch;\n", nullptr,
         [](HlDialogDriver& d) {
             d.selectRows(4, {7});
             d.click(7);
             hlExpectDialog("DelTaxTreeWng", [](HlDialogDriver& t) {
                 EXPECT_EQ(t.value(5), 1) << "pruning is possible";
                 EXPECT_FALSE(t.checked(6));
                 t.click(6);
                 EXPECT_TRUE(t.pressOK());
             });
         },
         "Delete 8 /prune condense;", "undelete all /clear; hsearch;\n", dialog_test::taxonStatus},
        {"AssumeTypeWeightAndExclusionSets", "ChooseAssum", -1, chooseAssumDlg,
         "typeset t = ord: 1-5; wtset w = 3: 2-4; exset e = 10-12;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.popupText(3, 1), "All unordered");
             EXPECT_EQ(d.popupText(3, 3), "t");
             EXPECT_EQ(d.popupText(3, 4), "No change");
             EXPECT_EQ(d.popupText(5, 2), "Informative only");
             EXPECT_EQ(d.value(4), 1) << "equal weights";
             EXPECT_EQ(d.value(5), 1) << "all included";
             EXPECT_FALSE(d.enabled(1)) << "nothing chosen yet";
         },
         [](HlDialogDriver& d) {
             d.pick(4, 2);
             EXPECT_TRUE(d.enabled(1));
             d.pick(4, 1);
             EXPECT_FALSE(d.enabled(1)) << "the weight set of the data set again";
             d.pick(5, 3);
             d.pick(4, 2);
             d.pick(3, 3);
         },
         "Assume typeSet=t wtSet=w exSet=e;", "assume typeset=AllUnord wtset=EqualWts exset=AllIncl;\n",
         [] {
             auto values = excludedCharacters();
             const DataInfo* data = activeDataInfo();
             std::string weights, types;
             for (uint32_t c = 0; c < data->nchar; ++c) {
                 weights += std::to_string(data->weights[c].wt) + " ";
                 types += std::to_string(data->charFlags[c] & kCharTypeMask) + " ";
             }
             const NexusObjects* r = getNexObjs();
             values.push_back({"weights", weights});
             values.push_back({"types", types});
             values.push_back({"sets", std::string(getNexObjName(r->curTypeset)) + " " +
                                           getNexObjName(r->curWtset) + " " + getNexObjName(r->curExset)});
             return values;
         }},

        // The tree file and tree comparison dialogs.
        {"ExportHennigMultistateTaxaAsMissing", "HennigExport", kListExport, hennigExportFromMenu,
         kMultistateTaxonData, [](HlDialogDriver& d) { EXPECT_EQ(d.value(8), 0) << "recoded as additive binary"; },
         [](HlDialogDriver& d) { d.click(7); }, hennigExportEcho().c_str()},
        {"GetTreesRangeUnrootedAddedToMemory", "GetTreeOpt", kListGetTrees, getTreesFromMenu, treeFileSetup(),
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(6), 0) << "the first TREES block";
             EXPECT_EQ(d.value(11), 0) << "all trees";
             EXPECT_EQ(d.value(15), 3) << "the file's trees replace those in memory";
             EXPECT_FALSE(d.checked(16));
             EXPECT_TRUE(d.checked(17));
             EXPECT_TRUE(d.checked(18));
             EXPECT_FALSE(d.checked(19));
         },
         [](HlDialogDriver& d) {
             d.click(5);
             d.setText(7, "2");
             EXPECT_EQ(d.value(11), 1) << "typing a tree number chooses a range";
             d.setText(8, "3");
             d.clickRegion(15, 4);
             d.clickRegion(15, 1);
             EXPECT_EQ(d.value(15), 6);
             EXPECT_FALSE(d.enabled(1)) << "the trees in memory that are in the file: nothing read is kept";
             d.clickRegion(15, 1);
             EXPECT_TRUE(d.enabled(1));
             d.click(16);
         },
         getTreesEcho(), treeFileReset()},
        // A SaveTrees without trees leaves no range and no replacement behind.
        {"SaveTreesNewickRangeWithBranchLengths", "SaveTreeOpt", kListSaveTrees, saveTreesFromMenu,
         "savetrees;\nhsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.enabled(3)) << "the trees are unrooted";
             EXPECT_FALSE(d.checked(5));
             EXPECT_FALSE(d.enabled(7)) << "decimals only with branch lengths";
             EXPECT_FALSE(d.enabled(10)) << "no TAXA block in a Newick file";
             EXPECT_FALSE(d.enabled(17)) << "no consensus with support values";
             EXPECT_EQ(d.value(23), 0) << "every tree";
             EXPECT_EQ(d.text(18), "1");
             EXPECT_EQ(d.text(20), "3");
         },
         [](HlDialogDriver& d) {
             d.click(5);
             EXPECT_TRUE(d.enabled(7));
             EXPECT_FALSE(d.enabled(8)) << "no user branch lengths";
             d.setText(7, "3");
             d.click(11);
             d.setText(18, "2");
             EXPECT_EQ(d.value(23), 1) << "typing a tree number chooses a range";
         },
         saveTreesEcho()},
        {"ShowConstrEveryDefinition", "ShowConstrs", -1, fromMenu<doShowConstraintsCmd>,
         "constraints grp = ((t0,t1),t2,t3,t4,t5,t6,t7);\n"
         "constraints other = ((t2,t3),t0,t1,t4,t5,t6,t7);\nshowconstr;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(4), 2u);
             EXPECT_EQ(d.rowText(4, 1), "other");
             EXPECT_EQ(d.selectedRows(4), (std::vector<uint32_t>{0})) << "the active constraint";
             EXPECT_TRUE(d.enabled(5));
         },
         [](HlDialogDriver& d) {
             d.selectRows(4, {});
             EXPECT_FALSE(d.enabled(1)) << "nothing to show";
             d.click(5);
             EXPECT_EQ(d.selectedRows(4), (std::vector<uint32_t>{0, 1}));
             EXPECT_FALSE(d.enabled(5));
             EXPECT_TRUE(d.enabled(1));
         },
         "ShowConstr all;", "showconstr;\n", shownConstraints},
        {"ShowConstrTheOtherOneQuoted", "ShowConstrs", -1, fromMenu<doShowConstraintsCmd>,
         "constraints grp = ((t0,t1),t2,t3,t4,t5,t6,t7);\n"
         "constraints 'other-one' = ((t2,t3),t0,t1,t4,t5,t6,t7);\nshowconstr;\n",
         nullptr, [](HlDialogDriver& d) { d.selectRows(4, {1}); }, "ShowConstr 'other-one';", "showconstr;\n",
         shownConstraints},
        {"ConTreeMajorityRuleOfChosenTrees", "ConsensusTrees", kListConTree, fromMenu<doContreeCmd>,
         "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(5), 3u);
             EXPECT_EQ(d.selectedRows(5), (std::vector<uint32_t>{0, 1, 2})) << "every tree";
             EXPECT_TRUE(d.checked(7)) << "strict";
             EXPECT_FALSE(d.checked(10));
             EXPECT_EQ(d.text(12), "50");
             EXPECT_FALSE(d.enabled(12)) << "the percent only with majority rule";
             EXPECT_FALSE(d.enabled(13));
             EXPECT_TRUE(d.checked(14));
             EXPECT_FALSE(d.checked(17));
             EXPECT_TRUE(d.checked(18)) << "support as node labels";
             EXPECT_TRUE(d.checked(19));
             EXPECT_FALSE(d.checked(20));
             EXPECT_FALSE(d.checked(21)) << "no tree file unless asked for";
         },
         [](HlDialogDriver& d) {
             d.selectRows(5, {0, 2});
             d.click(7);
             d.click(8);
             d.click(10);
             EXPECT_TRUE(d.enabled(13)) << "LE50 with a percent of 50";
             EXPECT_FALSE(d.enabled(15)) << "the trees carry no weights";
             d.setText(12, "60");
             EXPECT_FALSE(d.enabled(13)) << "LE50 only below 51 percent";
             d.click(14);
             d.click(17);
             d.click(20);
         },
         "ConTree 1 3 / strict=no semistrict majRule percent=60 grpFreq=no indices saveSupport=Both;"},
        {"ConTreeAdamsAndLE50OfEveryTree", "ConsensusTrees", kListConTree, fromMenu<doContreeCmd>,
         "hsearch nbest=3;\n", nullptr,
         [](HlDialogDriver& d) {
             d.click(7);
             EXPECT_TRUE(d.enabled(1));
             d.selectRows(5, {});
             EXPECT_FALSE(d.enabled(1)) << "no tree chosen";
             d.click(6);
             d.click(9);
             d.click(10);
             d.click(13);
             d.click(18);
             d.click(19);
         },
         "ConTree / strict=no adams majRule LE50 showTree=no saveSupport=no;"},
        {"TreeDistToAReferenceTree", "TreeDist", kListTreeDist, fromMenu<doTreeDistCmd>, "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(7), 0) << "all pairs";
             EXPECT_EQ(d.value(15), 0) << "RF";
             EXPECT_TRUE(d.checked(17));
             EXPECT_TRUE(d.checked(18));
             EXPECT_FALSE(d.enabled(19)) << "error rates only against a reference tree";
             EXPECT_EQ(d.selectedRows(23), (std::vector<uint32_t>{0, 1, 2}));
         },
         [](HlDialogDriver& d) {
             d.setText(4, "2");
             EXPECT_EQ(d.value(7), 1) << "typing a tree number compares with it";
             EXPECT_TRUE(d.enabled(19));
             d.click(19);
             d.click(18);
             d.selectRows(23, {0, 2});
         },
         "TreeDist 1 3 / refTree=2 fd=no errorRates;"},
        {"TreeDistAgreementOfEveryPair", "TreeDist", kListTreeDist, fromMenu<doTreeDistCmd>,
         "hsearch nbest=3;\n", nullptr,
         [](HlDialogDriver& d) {
             d.click(12);
             d.click(17);
             d.click(18);
             EXPECT_FALSE(d.enabled(1)) << "neither table nor distribution: nothing to do";
             d.click(18);
             EXPECT_TRUE(d.enabled(1));
         },
         "TreeDist / measure=agreement showAll=no;"},
        {"AgreeAllAsTreesOfTwoTrees", "AgreementDlg", kListAgree, fromMenu<doAgreeCmd>, "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_FALSE(d.checked(4));
             EXPECT_FALSE(d.enabled(5)) << "the output forms go with the box";
             EXPECT_TRUE(d.checked(12));
             EXPECT_EQ(d.selectedRows(11), (std::vector<uint32_t>{0, 1, 2}));
             EXPECT_FALSE(d.checked(13));
         },
         [](HlDialogDriver& d) {
             d.click(4);
             EXPECT_EQ(d.value(8), 0) << "sets";
             EXPECT_TRUE(d.enabled(12));
             d.click(6);
             EXPECT_FALSE(d.enabled(12)) << "the diagrams are the output";
             d.selectRows(11, {1, 2});
         },
         "Agree 2-3 / all=trees;"},
        {"AgreeSetsWithoutDiagrams", "AgreementDlg", kListAgree, fromMenu<doAgreeCmd>, "hsearch nbest=3;\n",
         nullptr,
         [](HlDialogDriver& d) {
             d.click(4);
             d.click(12);
         },
         "Agree / all=sets showTree=no;"},
        {"RootTreesByAMonophyleticOutgroup", "RootingQuery", kListRootTrees, fromMenu<doRootDerootMenuCmd>,
         "hsearch nbest=3;\n", nullptr,
         [](HlDialogDriver& d) {
             hlExpectDialog("RootingOptions", [](HlDialogDriver& r) {
                 EXPECT_EQ(r.value(8), 0) << "outgroup";
                 r.click(14);
                 EXPECT_TRUE(r.pressOK());
             });
             d.click(3);
         },
         "RootTrees outRoot=monophyletic;", "DerootTrees;\n"},
        {"FilterNumberedTreesAlways", "Filter", kListFilter, fromMenu<doFilterCmd>, "hsearch nbest=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_FALSE(d.checked(4));
             EXPECT_TRUE(d.enabled(4)) << "the trees can be scored";
             EXPECT_FALSE(d.enabled(9)) << "no constraint trees defined";
             EXPECT_FALSE(d.enabled(21)) << "no taxon sets defined";
             EXPECT_FALSE(d.enabled(1)) << "no criterion chosen";
         },
         [](HlDialogDriver& d) {
             d.setText(19, "2");
             EXPECT_TRUE(d.checked(18)) << "typing a number asks for it";
             EXPECT_TRUE(d.enabled(1));
             d.click(26);
         },
         "Filter numLE=2 always;", "Set warnTree=no; ClearTrees; hsearch nbest=3;\n"},
        {"FilterReversedBestScoreWithATaxonSet", "Filter", kListFilter, fromMenu<doFilterCmd>,
         "taxset firstFour = 1-4;\nhsearch nbest=3;\n", nullptr,
         [](HlDialogDriver& d) {
             d.setText(6, "500");
             EXPECT_TRUE(d.checked(5));
             EXPECT_FALSE(d.enabled(4)) << "a score limit rules out the best score";
             d.click(5);
             d.click(4);
             EXPECT_FALSE(d.enabled(6)) << "the best score rules out the limits";
             d.click(21);
             d.pick(22, 1);
             d.click(24);
         },
         "Filter reverse best taxset=firstFour;", "Set warnTree=no; ClearTrees; hsearch nbest=3;\n"},
        {"GenerateRandomRootedTrees", "GenerateTrees", kListGenerateTrees, fromMenu<doGenerateTreesCmd>,
         "Set warnTree=no;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(7), 0) << "random trees";
             EXPECT_FALSE(d.enabled(6)) << "no tree to permute";
             EXPECT_EQ(d.value(10), 0) << "equiprobable";
             EXPECT_FALSE(d.enabled(11)) << "polytomies only among all trees";
             EXPECT_EQ(d.text(14), "100");
             EXPECT_EQ(d.value(27), 0) << "unrooted";
             EXPECT_FALSE(d.enabled(17)) << "no constraints defined";
         },
         [](HlDialogDriver& d) {
             d.click(5);
             EXPECT_TRUE(d.enabled(11));
             EXPECT_FALSE(d.enabled(14)) << "no count for all trees";
             EXPECT_FALSE(d.enabled(9));
             d.click(4);
             d.setText(14, "20");
             d.setText(16, "7");
             d.click(9);
             d.click(26);
         },
         "GenerateTrees random model=Markovian ntrees=20 seed=7 rooted;", "ClearTrees;\n"},
        {"GeneratePermutedTipsOfTheSecondTree", "GenerateTrees", kListGenerateTrees,
         fromMenu<doGenerateTreesCmd>, "Set warnTree=no; hsearch nbest=3;\n", nullptr,
         [](HlDialogDriver& d) {
             d.setText(12, "2");
             EXPECT_EQ(d.value(7), 2) << "typing a tree number asks for permuted labels";
             d.setText(14, "5");
             EXPECT_EQ(d.value(7), 0);
             d.click(6);
             d.setText(16, "11");
         },
         "GenerateTrees permuteTips ntrees=5 seed=11 treeNum=2;", "ClearTrees; hsearch nbest=3;\n"},

        // The distance, quartet, import and export dialogs.
        {"PuzzleStepTreesToAFile", "Puzzle", kListPuzzle, fromMenu<doPuzzleCmd>, "set criterion=parsimony;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.text(5), "1000");
             EXPECT_EQ(d.text(7), "0");
             EXPECT_EQ(d.text(9), "5");
             EXPECT_TRUE(d.checked(10));
             EXPECT_FALSE(d.enabled(10)) << "approximate likelihoods only under likelihood";
             EXPECT_TRUE(d.checked(11));
             EXPECT_TRUE(d.checked(12));
             EXPECT_FALSE(d.checked(13)) << "the step trees are not saved unless asked";
             EXPECT_EQ(d.text(15), "puzzle.tre");
         },
         [](HlDialogDriver& d) {
             d.setText(5, "20");
             d.setText(7, "3");
             d.setText(9, "10");
             d.click(11);
             choosePuzzleTreeFile(d);
             EXPECT_TRUE(d.checked(13)) << "choosing the file saves the trees";
             EXPECT_EQ(d.text(15), puzzleTreeFilePath());
         },
         puzzleFileEcho().c_str()},
        {"PuzzleExactLikelihoods", "Puzzle", kListPuzzle, fromMenu<doPuzzleCmd>, "set criterion=likelihood;\n",
         [](HlDialogDriver& d) { EXPECT_TRUE(d.enabled(10)); },
         [](HlDialogDriver& d) {
             d.setText(5, "10");
             d.setText(7, "5");
             d.click(10);
             d.click(12);
         },
         "Puzzle nPuzzles=10 seed=5 grpFreq=no useApproxLim=no;"},
        {"ImportStrictPhylipWithItsSymbols", "ImportSymbols", kListToNexus, importFromMenu,
         "set criterion=parsimony;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.text(4), "-");
             EXPECT_EQ(d.text(6), "?");
             EXPECT_EQ(d.text(8), ".");
             EXPECT_EQ(d.focus(), 4) << "the gap symbol first";
         },
         [](HlDialogDriver& d) {
             d.setText(4, "~");
             d.setText(6, "N");
         },
         importEcho().c_str()},
        {"ExportStrictPhylipKeepsManyStates", "PhylipExport", kListExport, exportFromMenu, kFourStateData,
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(8), 0) << "unordered characters of many states left out";
             EXPECT_EQ(d.value(13), 1) << "ordered ones recoded";
         },
         [](HlDialogDriver& d) {
             d.click(7);
             d.click(12);
         },
         exportEcho().c_str()},
        {"StarDecompRandomTies", "StarDecomp", kListStarDecomp, fromMenu<doStarDecompCmd>, "hsearch;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(6), 0) << "systematic ties";
             EXPECT_EQ(d.text(8), "0");
             EXPECT_EQ(d.focus(), 8);
         },
         [](HlDialogDriver& d) {
             d.setText(8, "7");
             EXPECT_EQ(d.value(6), 1) << "typing a seed asks for random ties";
         },
         "StarDecomp breakTies=random tieSeed=7;"},
        {"StarDecompBackToSystematicTies", "StarDecomp", kListStarDecomp, fromMenu<doStarDecompCmd>,
         "stardecomp breakTies=random tieSeed=3;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(6), 1);
             EXPECT_EQ(d.text(8), "3");
         },
         [](HlDialogDriver& d) { d.click(4); }, "StarDecomp breakTies=systematic;"},
        {"SaveDistNexusBothTriangles", "SaveDistOptions", kListSaveDist, saveDistFromMenu,
         "dset distance=JC;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(6), 0) << "twice the largest";
             EXPECT_EQ(d.value(11), 0) << "lower";
             EXPECT_FALSE(d.checked(12));
             EXPECT_TRUE(d.enabled(12));
             EXPECT_EQ(d.text(14), "8");
         },
         [](HlDialogDriver& d) {
             d.click(5);
             d.click(10);
             EXPECT_TRUE(d.checked(12)) << "both triangles have their diagonal";
             EXPECT_FALSE(d.enabled(12));
             d.setText(14, "3");
         },
         saveDistEcho().c_str()},
        {"PermutePTPBranchAndBoundIngroup", "PTP", kListPermute, fromMenu<doPermuteCmd>, "outgroup 1 2;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(7), 0) << "PTP";
             EXPECT_FALSE(d.enabled(5)) << "T-PTP needs a constraint tree";
             EXPECT_FALSE(d.enabled(6));
             EXPECT_FALSE(d.enabled(14)) << "converse only for the T-PTP tests";
             EXPECT_EQ(d.value(18), 0) << "heuristic";
             EXPECT_EQ(d.value(22), 0) << "all taxa";
             EXPECT_EQ(d.text(24), "100");
             EXPECT_EQ(d.text(26), "0");
         },
         [](HlDialogDriver& d) {
             d.click(17);
             d.click(21);
             d.setText(24, "20");
             d.setText(26, "5");
         },
         "Permute pseed=5 nreps=20 search=BandB randomize=ingroup;"},
        {"PermuteCompare2Converse", "PTP", kListPermute, fromMenu<doPermuteCmd>, kTwoConstraintTrees,
         [](HlDialogDriver& d) {
             EXPECT_TRUE(d.enabled(5));
             EXPECT_TRUE(d.enabled(6));
             EXPECT_FALSE(d.enabled(11)) << "the trees compared only for compare-2";
             EXPECT_EQ(d.value(11), 1) << "the first constraint tree";
             EXPECT_EQ(d.value(13), 2) << "and the next";
             EXPECT_EQ(d.popupText(13, 2), "other");
         },
         [](HlDialogDriver& d) {
             d.click(6);
             EXPECT_TRUE(d.enabled(11));
             EXPECT_TRUE(d.enabled(14));
             EXPECT_FALSE(d.enabled(9)) << "the T-PTP constraint only for T-PTP";
             d.click(14);
             d.setText(24, "10");
             d.setText(26, "3");
         },
         "Permute test=Compare2 pseed=3 nreps=10 converse first=grp second=other;"},
        {"PermuteTPTPAgainstTheSecondTree", "PTP", kListPermute, fromMenu<doPermuteCmd>, kTwoConstraintTrees,
         nullptr,
         [](HlDialogDriver& d) {
             d.click(5);
             EXPECT_TRUE(d.enabled(9));
             d.pick(9, 2);
             d.setText(24, "10");
             d.setText(26, "4");
         },
         "Permute test=TPTP pseed=4 nreps=10 constraints=other;"},
        {"HomPartBranchAndBoundOnThePartition", "PartHomTest", kListHomPart, fromMenu<doPartHomTest>,
         "charpartition p = one: 1-20, two: 21-40;\nset increase=auto;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.text(4), "100");
             EXPECT_EQ(d.focus(), 4);
             EXPECT_EQ(d.value(8), 0) << "heuristic";
             EXPECT_EQ(d.text(10), "0");
             EXPECT_EQ(d.popupText(12, 1), "p");
             EXPECT_EQ(d.value(12), 1) << "the first partition when none is chosen";
         },
         [](HlDialogDriver& d) {
             d.setText(4, "10");
             d.click(7);
             d.setText(10, "9");
         },
         "HomPart partition=p nreps=10 seed=9 search=BandB;"},
        {"SVDQuartetsAllQuartetsGivenRank", "SVDQuartets", kListSVDQuartets, fromMenu<doSVDQuartetsCmd>,
         "set criterion=parsimony;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.value(6), 1) << "random quartets";
             EXPECT_EQ(d.text(7), "100000");
             EXPECT_TRUE(d.checked(8));
             EXPECT_EQ(d.value(13), 0) << "QFM";
             EXPECT_FALSE(d.enabled(11)) << "no trees in memory to score";
             EXPECT_FALSE(d.checked(14));
             EXPECT_EQ(d.text(18), "0");
             EXPECT_FALSE(d.enabled(19)) << "no taxon partition";
             EXPECT_EQ(d.popupText(20, 1), "none defined");
             EXPECT_EQ(d.value(31), 0) << "multispecies coalescent";
             EXPECT_EQ(d.value(36), 1) << "ambiguities distributed";
             EXPECT_FALSE(d.enabled(39)) << "singular values only with the scores";
             EXPECT_EQ(d.text(41), "auto");
         },
         [](HlDialogDriver& d) {
             d.click(4);
             d.click(12);
             d.setText(32, "6");
             EXPECT_EQ(d.value(31), 2) << "typing a rank uses it";
             d.click(38);
             EXPECT_TRUE(d.enabled(39));
             d.click(39);
             d.click(34);
         },
         "SVDQuartets evalQuartets=all treeInf=none showScores showSV forceRank=6 ambigs=missing;"},
        {"SVDQuartetsBootstrapAndQuartetFile", "SVDQuartets", kListSVDQuartets, fromMenu<doSVDQuartetsCmd>,
         "hsearch;\n",
         [](HlDialogDriver& d) { EXPECT_TRUE(d.enabled(11)) << "trees in memory to score"; },
         [](HlDialogDriver& d) {
             d.setText(16, "3");
             EXPECT_TRUE(d.checked(14)) << "typing replicates asks for the bootstrap";
             d.setText(18, "11");
             EXPECT_FALSE(d.enabled(23)) << "the format goes with the file";
             chooseQuartetFile(d);
             EXPECT_TRUE(d.checked(21));
             d.click(23);
         },
         svdqFileEcho().c_str()},
        // The distance dialog of the replicates ends the resampling command.
        {"BootstrapNeighborJoiningReplicates", "Bootstrap", kListBootstrap, fromMenu<doBootstrapCmd>,
         "set criterion=distance;\n", nullptr,
         [](HlDialogDriver& d) {
             d.click(22);
             d.setText(15, "10");
             d.setText(17, "5");
             hlExpectDialog("NJ_UPGMA", [](HlDialogDriver& nj) {
                 EXPECT_EQ(nj.value(6), 0) << "neighbor joining";
                 EXPECT_FALSE(nj.enabled(11)) << "the resampling breaks the ties";
                 EXPECT_FALSE(nj.enabled(15));
                 EXPECT_FALSE(nj.enabled(16)) << "no tree shown per replicate";
                 EXPECT_FALSE(nj.enabled(18));
                 nj.click(7);
                 EXPECT_TRUE(nj.pressOK());
             });
         },
         "Bootstrap nreps=10 search=NJ seed=5 / BioNJ;", "Set warnTree=no; ClearTrees;\n"},
        {"JackknifeUPGMAReplicates", "Bootstrap", kListJackknife, fromMenu<doBootstrapCmd>,
         "set criterion=distance;\n", nullptr,
         [](HlDialogDriver& d) {
             d.click(6);
             d.click(22);
             d.setText(15, "10");
             d.setText(17, "2");
             hlExpectDialog("NJ_UPGMA", [](HlDialogDriver& nj) {
                 nj.click(5);
                 EXPECT_FALSE(nj.enabled(7));
                 EXPECT_TRUE(nj.pressOK());
             });
         },
         "Jackknife nreps=10 search=UPGMA seed=2;", "Set warnTree=no; ClearTrees;\n"},
    };
    return all;
}

class ProgramDialogs : public dialog_test::ProgramDialogTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ProgramDialogs, EchoIsAcceptedByTheParserAndRunsWhatItSays) {
    const DialogCase& c = cases()[GetParam()];
    loadData();
    ASSERT_EQ(run(c.setup), 0) << display();
    const auto before = valuesOf(c);
    CmdParamList* opened = c.listId >= 0 ? allocAndSaveParamVals(c.listId) : nullptr;
    if (c.listId >= 0) ASSERT_NE(opened, nullptr);
    const int first = lineCount();
    hlExpectDialog(c.window, [&](HlDialogDriver& d) {
        if (c.checkShown) c.checkShown(d);
        c.change(d);
        EXPECT_TRUE(d.pressOK()) << display();
    });
    EXPECT_EQ(c.open(), 0) << display();
    EXPECT_EQ(hlUnscriptedCount(), 0);
    std::vector<std::string> dialogOutput;
    EXPECT_EQ(echoedCommand(linesFrom(first), &dialogOutput), c.echo) << display();
    const auto afterDialog = valuesOf(c);
    EXPECT_NE(afterDialog, before);

    // The echoed command typed at the prompt, from the values the dialog
    // opened with, is accepted and leaves the same values.
    if (opened != nullptr) restoreCmdParamVals(opened);
    destroyCmdParamList(opened);
    // The default mode itself lives outside its option's variable.
    if (c.listId == kListSet) setDefaultMode(0);
    if (!c.state) ASSERT_EQ(optionValues(c.listId), before);
    // A search's trees go, and the trees it started from come back.
    if (c.listId == kListHSearch || c.listId == kListBandB || c.listId == kListAllTrees)
        ASSERT_EQ(run(std::string("Set warnTree=no; ClearTrees;\n") + c.setup), 0);
    ASSERT_EQ(run(c.reset), 0) << display();
    if (c.state) ASSERT_EQ(valuesOf(c), before);
    const int typedFirst = lineCount();
    EXPECT_EQ(run(std::string(c.echo) + "\n"), 0) << display();
    const auto typed = valuesOf(c);
    EXPECT_EQ(typed, afterDialog) << differences(typed, afterDialog);
    // What the dialog printed after its echo is what the typed command
    // printed.
    EXPECT_EQ(commandOutput(linesFrom(typedFirst)), commandOutput(dialogOutput)) << display();
}

TEST_P(ProgramDialogs, CancelPutsEveryValueBack) {
    const DialogCase& c = cases()[GetParam()];
    loadData();
    ASSERT_EQ(run(c.setup), 0) << display();
    hs.retain = false; // an option of one command: every HSearch starts without it
    const auto before = valuesOf(c);
    const int first = lineCount();
    hlExpectDialog(c.window, [&](HlDialogDriver& d) {
        c.change(d);
        d.pressCancel();
    });
    EXPECT_EQ(c.open(), -1);
    const auto after = valuesOf(c);
    EXPECT_EQ(after, before) << differences(after, before);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();
}

// With no data set open each of these dialogs still edits its options (as
// the typed commands do): whatever it echoes is accepted by the parser and
// leaves the values the dialog left.
TEST_P(ProgramDialogs, WithoutDataTheEchoIsStillWhatTheParserAccepts) {
    const DialogCase& c = cases()[GetParam()];
    if (c.setup[0] != '\0') GTEST_SKIP() << "the case needs data of its own";
    if (c.listId < 0) GTEST_SKIP() << "the dialog changes the data";
    if (c.listId == kListHSearch || c.listId == kListBandB || c.listId == kListAllTrees ||
        c.listId == kListCondense || c.listId == kListMergeTaxa || c.listId == kListPScores ||
        c.listId == kListLScoresOneModel || c.listId == kListDScores || c.listId == kListShowTrees ||
        c.listId == kListNJ || c.listId == kListBootstrap || c.listId == kListJackknife ||
        c.listId == kListDescribeTrees || c.listId == kListReweight || c.listId == kListCStatus ||
        c.listId == kListRandTrees || c.listId == kListTStatus || c.listId == kListPairDiff)
        GTEST_SKIP() << "a command without its data shows no dialog (tested below)";
    CmdParamList* opened = allocAndSaveParamVals(c.listId);
    ASSERT_NE(opened, nullptr);
    const int first = lineCount();
    hlExpectDialog(c.window, [&](HlDialogDriver& d) {
        c.change(d);
        EXPECT_TRUE(d.pressOK()) << display();
    });
    hlExpectDialog("CustomDist", [](HlDialogDriver& d) { d.pressOK(); });
    EXPECT_EQ(c.open(), 0) << display();
    const std::string echo = echoedCommand(linesFrom(first), nullptr);
    const auto afterDialog = optionValues(c.listId);
    restoreCmdParamVals(opened);
    destroyCmdParamList(opened);
    if (echo.empty()) return; // nothing changed
    EXPECT_EQ(run(echo + "\n"), 0) << display();
    EXPECT_EQ(optionValues(c.listId), afterDialog) << echo;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ProgramDialogs, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

// A numeric field given text, a value out of range or nothing: the option's
// own message, the dialog stays open on the field, and the value is kept.
struct BadField {
    const char* window;
    int (*open)();
    int listId;
    std::function<void(HlDialogDriver&)> reach; // makes the field editable
    int item;
    const char* text;
    const char* message; // a part of the message shown
};

class ProgramDialogBadInput : public dialog_test::ProgramDialogTest {
  protected:
    // A command chosen from a menu with no data set open.
    struct WithoutData {
        const char* command;
        int (*open)();
        int listId;
        const char* message = nullptr; // null: the command's "only valid when" message
    };
    // Each command says what is missing, shows no dialog and changes no
    // option.
    void expectSaysSoAndRunsNothing(const std::vector<WithoutData>& cases) {
        for (const WithoutData& c : cases) {
            SCOPED_TRACE(c.command);
            const auto before = optionValues(c.listId);
            const int first = lineCount();
            EXPECT_EQ(c.open(), -1);
            EXPECT_EQ(hlUnscriptedCount(), 0) << "no dialog was shown";
            std::string shown;
            for (const auto& l : linesFrom(first))
                shown += l + " ";
            const std::string expected = c.message != nullptr ? std::string(c.message)
                                                              : std::string("The \"") + c.command +
                                                                    "\" command is only valid when an active";
            EXPECT_NE(shown.find(expected), std::string::npos) << shown;
            EXPECT_EQ(optionValues(c.listId), before);
        }
    }
    // Each field given its bad text: OK keeps the dialog open on it, the
    // message is shown, and no value changed.
    void expectRefused(const std::vector<BadField>& fields) {
        for (const BadField& f : fields) {
            SCOPED_TRACE(std::string(f.window) + " item " + std::to_string(f.item) + " '" + f.text + "'");
            const auto before = optionValues(f.listId);
            const int first = lineCount();
            hlExpectDialog(f.window, [&](HlDialogDriver& d) {
                f.reach(d);
                d.setText(f.item, f.text);
                EXPECT_FALSE(d.pressOK());
                EXPECT_TRUE(d.open());
                EXPECT_EQ(d.focus(), f.item);
                d.pressCancel();
            });
            EXPECT_EQ(f.open(), -1);
            std::string shown;
            for (const auto& l : linesFrom(first)) // the display wraps and indents long messages
                shown += l.substr(std::min(l.find_first_not_of(' '), l.size())) + " ";
            EXPECT_NE(shown.find(f.message), std::string::npos) << shown;
            EXPECT_EQ(optionValues(f.listId), before);
        }
    }
};

TEST_F(ProgramDialogBadInput, NumericFieldsRefuseTextOutOfRangeAndEmptyValues) {
    const auto goloboff = [](HlDialogDriver& d) { d.click(6); };
    std::vector<BadField> fields = {
        {"PSet", psetDlg, kListPSet, goloboff, 8, "2147483647",
         "K parameter for Goloboff criterion ('Gk') must not exceed 2147483646."},
        {"PSet", psetDlg, kListPSet, goloboff, 8, "-3",
         "K parameter for Goloboff criterion ('Gk') must not be negative."},
        {"PSet", psetDlg, kListPSet, goloboff, 8, "", "gK"},
        {"PSet", psetDlg, kListPSet, goloboff, 8, "-", "gK"},
    };
    const auto dsetPane = [](int pane) { return [pane](HlDialogDriver& d) { d.choosePane(pane); }; };
    fields.push_back(
        {"DSet", dsetDlg, kListDSet, dsetPane(2), 302, "1.5",
         "Proportion of invariable sites ('PInvar') must be greater than or equal to 0 and less than 1."});
    fields.push_back({"DSet", dsetDlg, kListDSet, dsetPane(2), 302, "", "pInvar"});
    fields.push_back({"DSet", dsetDlg, kListDSet, dsetPane(2), 313, "abc", "shape"});
    fields.push_back({"DSet", dsetDlg, kListDSet, dsetPane(2), 313, "-1", "shape"});
    fields.push_back({"DSet", dsetDlg, kListDSet, dsetPane(4), 518, "", "precision"});
    fields.push_back({"DSet", dsetDlg, kListDSet, dsetPane(4), 508, "x", "undefMult"});
    fields.push_back({"DSet", dsetDlg, kListDSet, dsetPane(4), 514, "99999999999", "psdAddK"});
    const auto hsPane = [](int pane, std::vector<int> clicks) {
        return [pane, clicks](HlDialogDriver& d) {
            d.choosePane(pane);
            for (int item : clicks)
                d.click(item);
        };
    };
    for (const char* hold : {"0", ""})
        fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, hsPane(2, {}), 52, hold,
                          "Value specified for number of trees to be held ('Hold') is invalid."});
    fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, hsPane(2, {39}), 44, "0",
                      "The value specified for the number of replicates is invalid."});
    fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, hsPane(2, {}), 42, "9",
                      "The reference taxon number must be between 1 and 8"});
    fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, hsPane(0, {10}), 7, "", "nbest"});
    fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, hsPane(0, {9}), 6, "1e", "keep"});
    fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, hsPane(3, {72}), 75, "",
                      "You must specify a tree score."});
    fields.push_back({"HSearch", hsearchFromMenu, kListHSearch,
                      [](HlDialogDriver& d) {
                          d.choosePane(3);
                          d.setText(75, "500");
                      },
                      73, "", "You must specify a number of trees."});
    fields.push_back(
        {"HSearch", hsearchFromMenu, kListHSearch, hsPane(3, {}), 61, "99999999999", "timeLimit"});
    fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, hsPane(4, {}), 85, "0",
                      "A nonzero value must be specified for \"number of seconds\" field."});
    fields.push_back(
        {"Exhaustive", allTreesFromMenu, kListAllTrees, [](HlDialogDriver&) {}, 4, "1",
         "The number of classes for the tree-score frequency distribution must be greater than 1."});
    fields.push_back({"SearchPrefs", searchPrefsDlg, kListSearchEnd, [](HlDialogDriver&) {}, 7, "",
                      "A nonzero value must be specified for \"number of seconds\" field."});
    const auto lsetPane = [](int pane, std::vector<int> clicks) {
        return [pane, clicks](HlDialogDriver& d) {
            d.choosePane(pane);
            for (int item : clicks)
                d.click(item);
        };
    };
    const char* const k818 =
        "Proportion of invariable sites ('PInvar') must be greater than or equal to 0 and less than 1.";
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(0, {}), 6, "abc", "tratio"});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(0, {}), 6, "0",
                      "The ti/tv ratio ('TRatio') must be nonnegative."});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(0, {9}), 18, "", "rmatrix"});
    // 0.3 + 0.3 + 0.4 is not below 1; the dialog stays on the first field.
    fields.push_back({"LSet", lsetDlg, kListLSet,
                      [](HlDialogDriver& d) {
                          d.choosePane(1);
                          d.click(43);
                          d.setText(37, "0.3");
                          d.setText(38, "0.4");
                      },
                      36, "0.3", "User-input state frequencies are invalid."});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(1, {43}), 36, "", "baseFreq"});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(2, {}), 68, "1", k818});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(2, {}), 68, "", "pinvar"});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(2, {74}), 77, "0",
                      "Gamma shape parameter must be greater than 0."});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(2, {74}), 77, "501",
                      "Gamma shape parameter exceeds maximum allowed (=500)"});
    fields.push_back(
        {"LSet", lsetDlg, kListLSet, lsetPane(2, {74}), 83, "1",
         "Number of rate categories for discrete gamma distribution ('NCat') must be greater than 1."});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(3, {93}), 101, "0",
                      "Initial branch lengths must be greater than 0 for maximum-likelihood analysis."});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(3, {}), 105, "", "approxLim"});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(4, {}), 120, "99999999999", "maxPass"});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(4, {}), 122, "0",
                      "The value of 'spToler' must be greater than 0"});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(4, {}), 124, "x", "dpToler"});
    fields.push_back({"LSet", lsetDlg, kListLSet, lsetPane(4, {135, 137}), 139, "", "nthreads"});
    fields.push_back(
        {"CharMatFmt", charMatrixFmtDlg, kListSet, [](HlDialogDriver&) {}, 12, "", "cmColWidth"});
    fields.push_back(
        {"CharMatFmt", charMatrixFmtDlg, kListSet, [](HlDialogDriver&) {}, 12, "99999999999", "cmColWidth"});
    const auto mergeTaxa = fromMenu<doMergeTaxaCmd>;
    const auto nothing = [](HlDialogDriver&) {};
    fields.push_back({"MergeTaxa", mergeTaxa, kListMergeTaxa, nothing, 12, "1:x",
                      "A seed must be either given as a single integer value"});
    fields.push_back({"MergeTaxa", mergeTaxa, kListMergeTaxa, nothing, 17, "-1", "minKeep"});
    fields.push_back({"MergeTaxa", mergeTaxa, kListMergeTaxa, nothing, 17, "", "minKeep"});
    fields.push_back({"MergeTaxa", mergeTaxa, kListMergeTaxa, nothing, 14, "abc", "simThreshold"});
    fields.push_back({"MergeTaxa", mergeTaxa, kListMergeTaxa, nothing, 14, "", "simThreshold"});
    // Resampling: each field's own range message.
    const auto resampling = fromMenu<doBootstrapCmd>;
    const char* const k525 = "Jackknife deletion percentage must be greater than 0 and less than 100.";
    const char* const k510 =
        "The minimum frequency for retaining groups in the consensus tree (ConLevel) must be between 50% and "
        "100%.";
    for (const char* pct : {"0", "100"})
        fields.push_back({"Bootstrap", resampling, kListBootstrap, nothing, 10, pct, k525});
    fields.push_back({"Bootstrap", resampling, kListBootstrap, [](HlDialogDriver& d) { d.click(6); }, 10, "",
                      "PctDelete"});
    fields.push_back({"Bootstrap", resampling, kListBootstrap, [](HlDialogDriver& d) { d.click(4); }, 8, "0",
                      "The number of characters to resample in each replicate must be an integer value"});
    fields.push_back(
        {"Bootstrap", resampling, kListBootstrap, [](HlDialogDriver& d) { d.click(4); }, 8, "", "nchar"});
    for (const char* level : {"49", "101"})
        fields.push_back({"Bootstrap", resampling, kListBootstrap, nothing, 24, level, k510});
    fields.push_back({"Bootstrap", resampling, kListBootstrap, nothing, 24, "", "conLevel"});
    fields.push_back({"Bootstrap", resampling, kListBootstrap, nothing, 15, "0",
                      "The value specified for the number of replicates is invalid."});
    fields.push_back({"Bootstrap", resampling, kListBootstrap, nothing, 15, "", "nreps"});
    fields.push_back({"Bootstrap", resampling, kListBootstrap, nothing, 17, "x",
                      "A seed must be either given as a single integer value"});
    fields.push_back({"Bootstrap", resampling, kListBootstrap, nothing, 32, "", "cutoffPct"});
    const auto gammaPlot = fromMenu<doGammaPlotCmd>;
    fields.push_back({"GammaPlot", gammaPlot, kListGammaPlot, nothing, 4, "abc", "shape"});
    fields.push_back({"GammaPlot", gammaPlot, kListGammaPlot, nothing, 4, "", "shape"});
    fields.push_back({"GammaPlot", gammaPlot, kListGammaPlot, nothing, 4, "0",
                      "Gamma shape parameter must be greater than 0."});
    fields.push_back({"GammaPlot", gammaPlot, kListGammaPlot, nothing, 4, "501",
                      "Gamma shape parameter exceeds maximum allowed (=500)"});
    fields.push_back(
        {"GammaPlot", gammaPlot, kListGammaPlot, nothing, 7, "1",
         "Number of rate categories for discrete gamma distribution ('NCat') must be greater than 1."});
    fields.push_back({"GammaPlot", gammaPlot, kListGammaPlot, nothing, 7, "", "ncat"});
    fields.push_back({"NJ_UPGMA", fromMenu<doNJCmd>, kListNJ, nothing, 15, "1:x",
                      "A seed must be either given as a single integer value"});
    for (const char* text : {"", "x", "-1"})
        fields.push_back({"CharMatFmt", charMatrixFmtDlg, kListSet, nothing, 12, text,
                          "Invalid value specified for 'cmColWidth'"});
    loadData();
    expectRefused(fields);
}

// The fields of dialogs that open only with rooted trees in memory.
TEST_F(ProgramDialogBadInput, FieldsOfTreeDialogsRefuseBadValues) {
    const auto clockChecker = fromMenu<doClockCheckerCmd>;
    const auto excludeBySubset = [](HlDialogDriver& d) {
        d.click(7);
        d.click(9);
    };
    loadData();
    ASSERT_EQ(run("charpartition p = one: 1-20, two: 21-40; hsearch; roottrees;\n"), 0) << display();
    expectRefused(
        {{"ClockChecker", clockChecker, kListClockChecker, excludeBySubset, 13, "1e", "lrtThreshold"},
         {"ClockChecker", clockChecker, kListClockChecker, excludeBySubset, 14, "", "xicThreshold"}});
}

// HSearch chosen from the menu with no data set open says what is missing,
// shows no dialog and runs nothing.
TEST_F(ProgramDialogBadInput, ACommandWithoutItsDataSaysSoAndRunsNothing) {
    // The score commands stop at their own first check, before the dialog.
    const char* const kFewTaxa = "This operation is not allowed when there are fewer than 3 nondeleted taxa.";
    const std::vector<WithoutData> cases = {
        {"HSearch", hsearchFromMenu, kListHSearch, nullptr},
        {"Condense", fromMenu<doCondenseCmd>, kListCondense, nullptr},
        {"MergeTaxa", fromMenu<doMergeTaxaCmd>, kListMergeTaxa, nullptr},
        {"PScores", fromMenu<doPScoresCmd>, kListPScores, kFewTaxa},
        {"DScores", fromMenu<doDScoresCmd>, kListDScores, kFewTaxa},
        {"LScores", fromMenu<doLScoresCmd>, kListLScores, "No character-data are currently available."},
        {"Bootstrap", fromMenu<doBootstrapCmd>, kListBootstrap, nullptr},
        {"CStatus", fromMenu<doCStatusCmd>, kListCStatus, nullptr},
        {"ClockChecker", fromMenu<doClockCheckerCmd>, kListClockChecker,
         "No character-data are currently available."},
        {"AutoModel", fromMenu<doAutoModelCmd>, kListAutoModel, "One or more trees must be in memory"},
        {"NJ", fromMenu<doNJCmd>, kListNJ, kFewTaxa},
        {"Autopartition", fromMenu<doAutoPartCmd>, kListAutopartition, "One or more trees must be in memory"},
        {"RandTrees", fromMenu<doRandTreesCmd>, kListRandTrees, nullptr},
        {"TStatus", fromMenu<doTStatusCmd>, kListTStatus, nullptr},
        {"PairDiff", fromMenu<doPairDiffCmd>, kListPairDiff, nullptr}};
    expectSaysSoAndRunsNothing(cases);
}

// Pairs need two taxa: OK only while more than one taxon is selected, All
// only while some taxon is not; a taxon set picked selects its taxa.
TEST_F(ProgramDialogBadInput, PairDiffNeedsTwoTaxaSelected) {
    loadData();
    ASSERT_EQ(run("begin sets; taxset firstTwo = 1 2; end;\n"), 0) << display();
    hlExpectDialog("PairDiffs", [](HlDialogDriver& d) {
        EXPECT_TRUE(d.enabled(6)) << "a taxon set is defined";
        d.selectRows(4, {3});
        EXPECT_FALSE(d.enabled(1)) << "one taxon makes no pair";
        EXPECT_TRUE(d.enabled(5));
        d.pick(6, 1);
        EXPECT_EQ(d.selectedRows(4), (std::vector<uint32_t>{0, 1}));
        EXPECT_TRUE(d.enabled(1));
        d.click(5);
        EXPECT_EQ(d.selectedRows(4).size(), 8u);
        EXPECT_FALSE(d.enabled(5));
        d.selectRows(4, {});
        EXPECT_FALSE(d.enabled(1));
        d.pressCancel();
    });
    EXPECT_EQ(fromMenu<doPairDiffCmd>(), -1);
    EXPECT_EQ(hlUnscriptedCount(), 0);
}

// Data that are not nucleotides are refused before the dialog.
TEST_F(ProgramDialogBadInput, PairDiffOfNonNucleotideDataShowsNoDialog) {
    ASSERT_EQ(run("#nexus\nbegin data; dimensions ntax=4 nchar=3; format datatype=standard symbols=\"01\";\n"
                  "matrix a 010 b 110 c 011 d 001;\nend;\n"),
              0)
        << display();
    const auto before = optionValues(kListPairDiff);
    const int first = lineCount();
    EXPECT_EQ(fromMenu<doPairDiffCmd>(), -1);
    EXPECT_EQ(hlUnscriptedCount(), 0) << "no dialog was shown";
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l + " ";
    EXPECT_NE(shown.find("The 'PairDiff' command is only valid for nucleotide (DNA/RNA) data."),
              std::string::npos)
        << shown;
    EXPECT_EQ(optionValues(kListPairDiff), before);
}

// The tree-range starting trees: 0 to 0 and a first tree beyond the trees
// in memory are refused; 0 to N means 1 to N, N to 0 means N to the last.
TEST_F(ProgramDialogBadInput, TheStartingTreeRangeFollowsTheTreesInMemory) {
    loadData();
    ASSERT_EQ(run("hsearch;\n"), 0);
    struct Range {
        const char *first, *last;
        const char* start; // null: refused
    };
    for (const Range& r :
         {Range{"0", "0", nullptr}, Range{"99", "", nullptr}, Range{"0", "1", "1"}, Range{"1", "0", "1"}}) {
        SCOPED_TRACE(std::string(r.first) + "-" + r.last);
        const int first = lineCount();
        hlExpectDialog("HSearch", [&](HlDialogDriver& d) {
            d.choosePane(1);
            d.setText(22, r.first);
            d.setText(23, r.last);
            EXPECT_EQ(d.value(28), 3) << "typing a tree number chooses the range";
            if (r.start != nullptr) {
                EXPECT_TRUE(d.pressOK());
                return;
            }
            EXPECT_FALSE(d.pressOK());
            EXPECT_EQ(d.focus(), 22);
            d.pressCancel();
        });
        EXPECT_EQ(hsearchFromMenu(), r.start != nullptr ? 0 : -1) << display();
        std::string shown;
        for (const auto& l : linesFrom(first))
            shown += l + " ";
        if (r.start == nullptr)
            EXPECT_NE(shown.find("Invalid tree identifier(s) for starting tree(s)."), std::string::npos)
                << shown;
        else
            EXPECT_NE(shown.find(std::string("HSearch start=") + r.start), std::string::npos) << shown;
    }
}

// A Lundberg rooting stored while no ancestral states are defined is shown
// and kept as outgroup rooting.
TEST_F(ProgramDialogBadInput, LundbergRootingWithoutAnAncestorBecomesOutgroup) {
    loadData();
    rooting.rootMethod = kRootLundberg;
    hlExpectDialog("RootingOptions", [](HlDialogDriver& d) {
        EXPECT_EQ(d.value(8), 0);
        EXPECT_FALSE(d.enabled(6));
        EXPECT_EQ(d.popupText(22, 1), "standard");
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(doRootingOptionsCmd(), 0);
    EXPECT_EQ(rooting.rootMethod, kRootOutgroup);
}

// The default mode is off while its dialog is open (or the dialog would not
// be shown), is set from the dialog on OK and comes back as it was on
// Cancel.
TEST_F(ProgramDialogBadInput, DefaultModeIsOffWhileItsDialogIsOpen) {
    loadData();
    for (const bool ok : {false, true}) {
        setDefaultMode(1);
        hlExpectDialog("DefaultMode", [ok](HlDialogDriver& d) {
            EXPECT_EQ(d.value(6), 1);
            EXPECT_FALSE(inDefaultMode());
            d.click(4);
            if (ok)
                EXPECT_TRUE(d.pressOK());
            else
                d.pressCancel();
        });
        EXPECT_EQ(defaultModeDlg(), ok ? 0 : -1);
        EXPECT_EQ(inDefaultMode() != 0, !ok);
    }
}

// With multidimensional branch-length optimisation the pass and tolerance
// fields are not read: what they hold does not keep the dialog open.
TEST_F(ProgramDialogBadInput, MultidimensionalOptimisationLeavesThePassFieldsUnread) {
    loadData();
    const int first = lineCount();
    hlExpectDialog("LSet", [](HlDialogDriver& d) {
        d.choosePane(4);
        d.click(114);
        d.setText(120, "");
        d.setText(122, "0");
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(lsetDlg(), 0);
    EXPECT_EQ(echoedCommand(linesFrom(first), nullptr), "LSet blopt=multiDim;");
    EXPECT_EQ(ml.maxPass, 20);
}

// GammaPlot's "Previous" shows the shape the last likelihood run estimated;
// without "apply" the plot is drawn for it and the likelihood settings stay
// as they were.  An estimate beyond the largest shape a user may give (a
// data set without rate variation) is refused as a typed one is.
TEST_F(ProgramDialogBadInput, GammaPlotOfThePreviousShapeLeavesTheSettings) {
    loadData();
    Model* model = getModel0();
    ASSERT_NE(model, nullptr);
    const double shapeBefore = ml.userGammaShape;
    const auto before = optionValues(kListGammaPlot);
    for (const double estimate : {0.3712345678, 766.9377}) {
        SCOPED_TRACE(estimate);
        model->prevEstShape = estimate; // as a likelihood run with an estimated shape leaves it
        const bool inRange = estimate <= 500;
        std::string shown;
        const int first = lineCount();
        hlExpectDialog("GammaPlot", [&](HlDialogDriver& d) {
            EXPECT_TRUE(d.enabled(5));
            d.click(5);
            shown = d.text(4);
            EXPECT_NEAR(std::stod(shown), estimate, 1e-5 * estimate) << "eight characters";
            d.setText(7, "8");
            EXPECT_EQ(d.pressOK(), inRange);
            if (!inRange) {
                EXPECT_EQ(d.focus(), 4);
                d.pressCancel();
            }
        });
        EXPECT_EQ(fromMenu<doGammaPlotCmd>(), inRange ? 0 : -1) << display();
        std::vector<std::string> rest;
        const std::string echo = echoedCommand(linesFrom(first), &rest);
        if (inRange) {
            EXPECT_EQ(echo, "GammaPlot shape=" + shown + " ncat=8;");
            char heading[96];
            std::snprintf(heading, sizeof heading, "Gamma distribution with shape parameter (alpha) = %g",
                          std::stod(shown));
            EXPECT_NE(std::find(rest.begin(), rest.end(), heading), rest.end()) << display();
        } else {
            EXPECT_EQ(echo, "Error(#806): Gamma shape parameter exceeds maximum allowed (=500)");
        }
        EXPECT_EQ(ml.userGammaShape, shapeBefore);
        EXPECT_EQ(optionValues(kListGammaPlot), before);
    }
}

// The "Previous" buttons offer the estimates of the last likelihood run: a
// value kept as shown is echoed as "previous" and takes the estimate at full
// precision, as the typed command does; a value edited after the button is
// echoed as the number typed.
TEST_F(ProgramDialogBadInput, PreviousEstimatesAreEchoedAsPreviousUnlessEdited) {
    loadData();
    ASSERT_EQ(run("hsearch; lset tratio=estimate rates=gamma shape=estimate; lscores 1;\n"), 0) << display();
    const Model* model = getDefaultModel();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->prevEstTratio, 0.0);
    ASSERT_GT(model->prevEstShape, 0.0);
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "kept");
        ASSERT_EQ(run("lset tratio=estimate shape=estimate;\n"), 0);
        const int first = lineCount();
        hlExpectDialog("LSet", [edit](HlDialogDriver& d) {
            EXPECT_TRUE(d.enabled(15));
            EXPECT_EQ(d.value(14), 0);
            d.click(15);
            EXPECT_EQ(d.value(14), 1) << "Previous sets the ratio";
            if (edit) d.setText(6, "3.5");
            d.choosePane(2);
            EXPECT_TRUE(d.enabled(81));
            d.click(81);
            EXPECT_EQ(d.value(80), 1);
            EXPECT_TRUE(d.pressOK());
        });
        EXPECT_EQ(lsetDlg(), 0) << display();
        EXPECT_EQ(echoedCommand(linesFrom(first), nullptr),
                  edit ? "LSet tratio=3.5 shape=previous;" : "LSet tratio=previous shape=previous;");
        EXPECT_EQ(ml.userTratio, edit ? 3.5 : model->prevEstTratio);
        EXPECT_EQ(ml.userGammaShape, model->prevEstShape) << "the estimate at full precision";
        EXPECT_FALSE(ml.estTratio);
    }
}

// A double click on a tree in a score dialog's list accepts the dialog with
// that tree.
TEST_F(ProgramDialogBadInput, DoubleClickingATreeScoresIt) {
    loadData();
    ASSERT_EQ(run("hsearch nbest=3;\n"), 0);
    const int first = lineCount();
    hlExpectDialog("PScores", [](HlDialogDriver& d) {
        d.doubleClickRow(22, 1);
        EXPECT_FALSE(d.open());
    });
    EXPECT_EQ(fromMenu<doPScoresCmd>(), 0) << display();
    std::vector<std::string> rest;
    EXPECT_EQ(echoedCommand(linesFrom(first), &rest), "PScores 2;");
    EXPECT_NE(std::find(rest.begin(), rest.end(), "Tree #     2"), rest.end()) << display();
}

// The topology tests' replicates refuse text, nothing and 0, keeping their
// dialog open on the field.
TEST_F(ProgramDialogBadInput, TopologyTestReplicatesRefuseBadValues) {
    loadData();
    ASSERT_EQ(run("hsearch nbest=2;\n"), 0);
    for (const char* text : {"0", "", "x"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        const int first = lineCount();
        hlExpectDialog("LScores", [text](HlDialogDriver& d) {
            hlExpectDialog("SKHTests", [text](HlDialogDriver& t) {
                t.click(14);
                t.setText(18, text);
                EXPECT_FALSE(t.pressOK());
                EXPECT_EQ(t.focus(), 18);
                t.pressCancel();
            });
            d.click(18);
            d.pressCancel();
        });
        EXPECT_EQ(fromMenu<doLScoresCmd>(), -1);
        std::string shown;
        for (const auto& l : linesFrom(first))
            shown += l + " ";
        EXPECT_NE(shown.find("bootReps"), std::string::npos) << shown;
        EXPECT_EQ(lscOpt.bootReps, 10000);
        EXPECT_FALSE(lscOpt.SHTest);
    }
}

// Saving the scores to a file asks for the file and allows the display to be
// suppressed; the scores then go to the file only.
TEST_F(ProgramDialogBadInput, ScoresSavedToAFileWithTheDisplaySuppressed) {
    loadData();
    ASSERT_EQ(run("hsearch nbest=2;\n"), 0);
    const std::string path = dialog_test::tempDir() + "dialog_pscores.txt";
    std::remove(path.c_str());
    const int first = lineCount();
    hlExpectDialog("PScores", [&path](HlDialogDriver& d) {
        EXPECT_FALSE(d.enabled(27));
        hlExpectFileDialog([&path](HlFileDialogDriver& f) {
            EXPECT_TRUE(f.isSave());
            EXPECT_EQ(f.choose(path), 0);
        });
        d.click(26);
        EXPECT_TRUE(d.checked(26));
        EXPECT_TRUE(d.enabled(27));
        d.click(27);
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(fromMenu<doPScoresCmd>(), 0) << display();
    std::vector<std::string> rest;
    const std::string echo = echoedCommand(linesFrom(first), &rest);
    EXPECT_NE(echo.find("scoreFile="), std::string::npos) << echo;
    EXPECT_NE(echo.find("displayOut=no"), std::string::npos) << echo;
    for (const auto& l : rest)
        EXPECT_NE(l.rfind("Length ", 0), 0u) << "the table is not displayed: " << l;
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char buffer[4096] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_GT(n, 0u);
    std::remove(path.c_str());
}

// K's limits: the largest accepted value round-trips through the echo.
TEST_F(ProgramDialogBadInput, TheLargestKIsAccepted) {
    loadData();
    const int first = lineCount();
    hlExpectDialog("PSet", [](HlDialogDriver& d) {
        d.click(6);
        d.setText(8, "2147483646");
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(psetDlg(), 0);
    EXPECT_EQ(echoedCommand(linesFrom(first), nullptr), "PSet goloboff gK=2147483646;");
}

// A neighbor-joining search stored under parsimony is shown and kept as the
// full heuristic search; unchecking "Resample" asks for every character;
// the limits of the consensus level are accepted.
TEST_F(ProgramDialogBadInput, ResamplingDialogKeepsOnlyWhatTheCriterionAllows) {
    loadData();
    btjkOpt.search = kBtjkNJ;
    btjkOpt.nchar = 12;
    const int first = lineCount();
    hlExpectDialog("Bootstrap", [](HlDialogDriver& d) {
        EXPECT_EQ(d.value(23), 0);
        EXPECT_FALSE(d.enabled(22));
        EXPECT_TRUE(d.checked(4));
        EXPECT_EQ(d.text(8), "12");
        d.click(4);
        EXPECT_EQ(d.text(8), "");
        EXPECT_FALSE(d.enabled(8));
        d.click(21);
        d.setText(15, "2");
        d.setText(17, "9");
        d.setText(24, "100");
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(fromMenu<doBootstrapCmd>(), 0) << display();
    EXPECT_EQ(echoedCommand(linesFrom(first), nullptr),
              "Bootstrap nchar=current nreps=2 search=fastStep seed=9 conLevel=100;");
    EXPECT_EQ(btjkOpt.nchar, 0);
    EXPECT_EQ(btjkOpt.conLevel, 100);
}

// Reweighting needs trees to fit: the base weight must be a whole number
// above 0 (the message, the field selected, nothing kept); 3 is accepted.
TEST_F(ProgramDialogBadInput, ReweightBaseWeightIsAWholeNumber) {
    loadData();
    ASSERT_EQ(run("hsearch;\n"), 0);
    const auto before = optionValues(kListReweight);
    for (const char* base : {"2.5", "0", "", "x"}) {
        SCOPED_TRACE(std::string("'") + base + "'");
        const int first = lineCount();
        hlExpectDialog("ReweightChars", [base](HlDialogDriver& d) {
            d.setText(16, base);
            EXPECT_FALSE(d.pressOK());
            EXPECT_EQ(d.focus(), 16);
            d.pressCancel();
        });
        EXPECT_EQ(fromMenu<doReweightCmd>(), -1);
        std::string shown;
        for (const auto& l : linesFrom(first))
            shown += l + " ";
        EXPECT_NE(shown.find("Base weight must be an integer value."), std::string::npos) << shown;
        EXPECT_EQ(optionValues(kListReweight), before);
    }
    const int first = lineCount();
    hlExpectDialog("ReweightChars", [](HlDialogDriver& d) {
        d.setText(16, "3");
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(fromMenu<doReweightCmd>(), 0) << display();
    EXPECT_EQ(echoedCommand(linesFrom(first), nullptr), "Reweight baseWt=3;");
}

// Characters moved both ways with no character set picked are echoed as
// an Exclude and then an Include of the characters moved, which typed leave
// the same exclusions.
TEST_F(ProgramDialogBadInput, CharactersMovedBothWaysAreEchoedAsTwoCommands) {
    loadData();
    ASSERT_EQ(run("exclude 1-3;\n"), 0);
    const int first = lineCount();
    hlExpectDialog("IncludeExclude", [](HlDialogDriver& d) {
        d.selectRows(4, {0});
        d.click(7);
        d.selectRows(10, {0});
        d.click(8);
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(excludeCharDlg(), 0);
    const std::string echo = echoedCommand(linesFrom(first), nullptr);
    EXPECT_EQ(echo, "Exclude 4; Include 1;");
    const auto afterDialog = excludedCharacters();
    ASSERT_EQ(run("exclude 1-3 / only;\n"), 0);
    ASSERT_EQ(run(echo + "\n"), 0);
    EXPECT_EQ(excludedCharacters(), afterDialog);
}

// Cancelling the replicates' search dialog cancels the analysis: the
// resampling options go back, the echo's beginning is discarded and nothing
// runs.
TEST_F(ProgramDialogBadInput, CancellingTheReplicateSearchCancelsTheAnalysis) {
    loadData();
    const auto before = optionValues(kListResamplingDialog);
    const int first = lineCount();
    hlExpectDialog("Bootstrap", [](HlDialogDriver& d) {
        d.setText(15, "3");
        d.setText(10, "20");
        hlExpectDialog("HSearch", [](HlDialogDriver& h) { h.pressCancel(); });
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(fromMenu<doBootstrapCmd>(), -1);
    EXPECT_EQ(optionValues(kListResamplingDialog), before);
    EXPECT_FALSE(btjkOpt.initJackKnife);
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l;
    EXPECT_EQ(shown.find("Jackknife"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("replicates"), std::string::npos) << shown;
}

// The character, taxon and assumption dialogs refuse bad input.

// The types and weights of the active data set's characters.
std::vector<std::pair<std::string, std::string>> charTypesAndWeights() {
    std::vector<std::pair<std::string, std::string>> values;
    if (const DataInfo* data = activeDataInfo())
        for (uint32_t c = 0; c < data->nchar; ++c) {
            const char* type = getCharTypeString(data, c);
            char weight[32];
            formatCharWt(data->weights[c].wt, data->weights[c].decimals, weight, sizeof weight);
            values.emplace_back(std::to_string(c + 1),
                                std::string(type != nullptr ? type : "?") + " " + weight);
        }
    return values;
}

// The dialogs that change the data set's characters in place and close with
// Done: they print the data set's character summary and then echo the
// command that makes the same change.
struct CharacterDialogCase {
    const char* name;
    const char* window;
    int (*open)();
    const char* setup;
    std::function<void(HlDialogDriver&)> change;
    const char* echo;
    int summary; // the summary printed at Done
};

class CharacterDialogs : public ProgramDialogBadInput {
  protected:
    // The dialog's lines: the echo (from its prompt on) and what came before.
    static std::string splitEcho(const std::vector<std::string>& lines, std::vector<std::string>* before) {
        size_t i = 0;
        while (i < lines.size() && lines[i].rfind("vorn> ", 0) != 0)
            ++i;
        before->assign(lines.begin(), lines.begin() + std::ptrdiff_t(i));
        return echoedCommand(std::vector<std::string>(lines.begin() + std::ptrdiff_t(i), lines.end()),
                             nullptr);
    }
};

// Each dialog on a loaded data set: Done echoes exactly the changes, grouped
// by value and named by the character sets picked for them; the echo typed
// from the data set as it was leaves the same types and weights; the dialog
// printed what the typed command and the summary print; Cancel after the
// same changes puts every type and weight back and prints nothing.
TEST_F(CharacterDialogs, DoneEchoesTheChangesAndCancelPutsThemBack) {
    const auto charset = [](HlDialogDriver& d, int item, int row) { d.pick(item, row); };
    const std::vector<CharacterDialogCase> cases = {
        {"two groups", "SetCharTypes", setCharTypesDlg, "",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowCount(7), 40u);
             EXPECT_EQ(d.rowText(7, 0, 2), "Unord");
             EXPECT_FALSE(d.enabled(1)) << "Done only after a change";
             EXPECT_FALSE(d.enabled(8)) << "nothing selected";
             EXPECT_FALSE(d.enabled(10)) << "no user types";
             d.selectRows(7, {0, 1, 2});
             d.click(8);
             EXPECT_EQ(d.rowText(7, 0, 2), "Ord");
             d.selectRows(7, {5, 6});
             d.pick(11, 2);
             EXPECT_EQ(d.rowText(7, 6, 2), "Dollo.Dn");
             d.selectRows(7, {39});
             d.pick(12, 1);
         },
         "CType Ord: 1-3, Dollo.Dn: 6-7, Irrev.Up: 40;", 2},
        {"picked sets named", "SetCharTypes", setCharTypesDlg, "charset a = 1-2; charset b = 3-4;\n",
         [charset](HlDialogDriver& d) {
             charset(d, 5, 7);
             EXPECT_EQ(d.selectedRows(7), (std::vector<uint32_t>{0, 1}));
             d.click(8);
             charset(d, 5, 8);
             d.click(8);
             charset(d, 5, 7);
             d.click(9);
             d.click(8);
         },
         "CType Ord: a b;", 2},
        {"every character, then a type set", "SetCharTypes", setCharTypesDlg, "typeset t = ord: 1-10;\n",
         [](HlDialogDriver& d) {
             d.click(4);
             EXPECT_FALSE(d.enabled(4)) << "every row is selected";
             d.click(8);
             d.pick(6, 1);
             EXPECT_EQ(d.rowText(7, 0, 2), "Unord") << "all unordered";
             d.pick(6, 3);
             EXPECT_EQ(d.rowText(7, 0, 2), "Ord");
             EXPECT_EQ(d.rowText(7, 10, 2), "Unord");
         },
         "CType Ord: 1-10;", 2},
        {"assigned and set weights", "SetCharWts", setCharWtsDlg, "wtset w = 2: 1-5;\n",
         [](HlDialogDriver& d) {
             EXPECT_EQ(d.rowText(8, 0, 2), "1");
             EXPECT_EQ(d.text(13), "1");
             EXPECT_EQ(d.value(15), 0) << "assign";
             EXPECT_FALSE(d.enabled(3)) << "nothing to apply";
             EXPECT_FALSE(d.enabled(1));
             d.pick(7, 2);
             EXPECT_EQ(d.rowText(8, 4, 2), "2");
             d.selectRows(8, {38, 39});
             d.setText(9, "2.5");
             EXPECT_TRUE(d.enabled(3));
             EXPECT_FALSE(d.pressOK()) << "Return applies the typed weight";
             EXPECT_EQ(d.rowText(8, 39, 2), "2.5");
             EXPECT_FALSE(d.enabled(3));
         },
         "Weights 2: 1-5, 2.5: 39-40;", 4},
        {"scaled weights", "SetCharWts", setCharWtsDlg, "",
         [](HlDialogDriver& d) {
             d.selectRows(8, {0, 1, 2});
             d.setText(13, "6");
             EXPECT_EQ(d.value(15), 1) << "typing a base weight chooses scaling";
             d.click(3);
             d.selectRows(8, {9});
             d.click(10);
             d.setText(9, "4");
             d.click(3);
         },
         nullptr, 4},
    };
    for (const CharacterDialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadData();
        ASSERT_EQ(run(c.setup), 0) << display();
        const auto before = charTypesAndWeights();
        const int first = lineCount();
        hlExpectDialog(c.window, [&](HlDialogDriver& d) {
            c.change(d);
            d.click(1);
            EXPECT_FALSE(d.open());
        });
        EXPECT_EQ(c.open(), 0) << display();
        std::vector<std::string> printed;
        const std::string echo = splitEcho(linesFrom(first), &printed);
        if (c.echo != nullptr) EXPECT_EQ(echo, c.echo) << display();
        const auto afterDialog = charTypesAndWeights();
        EXPECT_NE(afterDialog, before);

        // The echo typed from the data set as it was.
        ASSERT_EQ(run("ctype unord: all; weights 1: all;\n"), 0);
        ASSERT_EQ(charTypesAndWeights(), before);
        const int typedFirst = lineCount();
        EXPECT_EQ(run(echo + "\n"), 0) << display();
        EXPECT_EQ(charTypesAndWeights(), afterDialog) << echo;
        showCStatusSummary(c.summary, activeDataInfo(), myprintf);
        EXPECT_EQ(commandOutput(linesFrom(typedFirst)), commandOutput(printed)) << display();

        // Cancel after the same changes.
        ASSERT_EQ(run("ctype unord: all; weights 1: all;\n"), 0);
        const int cancelFirst = lineCount();
        hlExpectDialog(c.window, [&](HlDialogDriver& d) {
            c.change(d);
            d.pressCancel();
        });
        EXPECT_EQ(c.open(), -1);
        EXPECT_EQ(charTypesAndWeights(), before);
        EXPECT_TRUE(linesFrom(cancelFirst).empty() || linesFrom(cancelFirst) == std::vector<std::string>{""})
            << display();
    }
}

// The weights dialog refuses a base weight that is not a whole number above
// 0 (error 433) and a weight it cannot keep (error 405), changes nothing and
// stays open on the field; a typed weight makes Apply the default button
// only when it differs from the last one typed.
TEST_F(CharacterDialogs, WeightFieldsRefuseBadValuesAndStayOpen) {
    loadData();
    const auto before = charTypesAndWeights();
    struct Bad {
        int item;
        const char* text;
        const char* message;
    };
    for (const Bad& b : {Bad{13, "2.5", "Base weight must be an integer value."},
                         Bad{13, "0", "Base weight must be an integer value."},
                         Bad{9, "1e21", "Character weights may not exceed 1e+20."}}) {
        SCOPED_TRACE(std::string("item ") + std::to_string(b.item) + " '" + b.text + "'");
        const int first = lineCount();
        hlExpectDialog("SetCharWts", [&](HlDialogDriver& d) {
            d.selectRows(8, {0, 1});
            d.setText(b.item, b.text);
            d.click(3);
            EXPECT_TRUE(d.open());
            EXPECT_EQ(d.focus(), b.item);
            EXPECT_FALSE(d.enabled(1)) << "nothing was changed";
            EXPECT_EQ(d.rowText(8, 0, 2), "1");
            d.pressCancel();
        });
        EXPECT_EQ(setCharWtsDlg(), -1);
        std::string shown;
        for (const auto& l : linesFrom(first))
            shown += l.substr(std::min(l.find_first_not_of(' '), l.size())) + " ";
        EXPECT_NE(shown.find(b.message), std::string::npos) << shown;
        EXPECT_EQ(charTypesAndWeights(), before);
    }
    hlExpectDialog("SetCharWts", [](HlDialogDriver& d) {
        d.selectRows(8, {0});
        d.setText(13, "3");
        EXPECT_EQ(d.dialog()->defaultItem, 3);
        d.click(3);
        EXPECT_EQ(d.dialog()->defaultItem, 1) << "Done after a change";
        d.setText(13, "3");
        EXPECT_EQ(d.dialog()->defaultItem, 1) << "the value typed last";
        d.setText(13, "4");
        EXPECT_EQ(d.dialog()->defaultItem, 3);
        d.pressCancel();
    });
    EXPECT_EQ(setCharWtsDlg(), -1);
}

// Without a data set the type, weight, assumption-set and taxon dialogs say
// so and show nothing.
TEST_F(CharacterDialogs, WithoutDataTheyShowNothing) {
    const char* const kNoCharacters = "No character-data are currently available.";
    const std::pair<int (*)(), const char*> cases[] = {
        {setCharTypesDlg, kNoCharacters},
        {setCharWtsDlg, kNoCharacters},
        {chooseAssumDlg, kNoCharacters},
        {+[] { return taxStatusDlg(0); },
         "The \"Delete\" command is only valid when an active DATA or TAXA block"},
        {+[] { return taxStatusDlg(1); },
         "The \"Outgroup\" command is only valid when an active DATA or TAXA block"}};
    for (const auto& [open, message] : cases) {
        SCOPED_TRACE(message);
        const int first = lineCount();
        EXPECT_EQ(open(), 1);
        EXPECT_EQ(hlUnscriptedCount(), 0) << "no dialog was shown";
        std::string shown;
        for (const auto& l : linesFrom(first))
            shown += l + " ";
        EXPECT_NE(shown.find(message), std::string::npos) << shown;
    }
}

// Deleting taxa while trees are in memory asks about the trees: Cancel in
// that question keeps the dialog open with the lists as they were and
// changes nothing; pruning is offered only while two taxa remain.
// Restoring taxa asks before the trees are lost: no keeps the dialog open,
// yes clears them and echoes the clearing with the Delete.
TEST_F(CharacterDialogs, DeletingTaxaWithTreesAsksAboutTheTrees) {
    loadData();
    ASSERT_EQ(run("delete 8; hsearch;\n"), 0);
    const auto before = dialog_test::taxonStatus();
    ASSERT_NE(before[2].second, "0");
    int first = lineCount();
    hlExpectDialog("DeleteTaxa", [](HlDialogDriver& d) {
        d.selectRows(4, {0, 1, 2, 3, 4, 5});
        d.click(7);
        hlExpectDialog("DelTaxTreeWng", [](HlDialogDriver& t) {
            EXPECT_FALSE(t.enabled(4)) << "one taxon would remain";
            EXPECT_EQ(t.value(5), 0) << "clear";
            EXPECT_FALSE(t.enabled(6));
            t.pressCancel();
        });
        EXPECT_FALSE(d.pressOK());
        EXPECT_EQ(d.rowCount(10), 1u) << "the lists as they were";
        d.pressCancel();
    });
    EXPECT_EQ(taxStatusDlg(0), -1);
    EXPECT_EQ(dialog_test::taxonStatus(), before);
    for (const auto& l : linesFrom(first))
        EXPECT_EQ(l.find("vorn>"), std::string::npos) << l;

    first = lineCount();
    hlExpectDialog("DeleteTaxa", [](HlDialogDriver& d) {
        d.selectRows(4, {0});
        d.click(7);
        d.selectRows(10, {1});
        d.click(8);
        hlAnswerQuery(false);
        EXPECT_FALSE(d.pressOK());
        EXPECT_EQ(d.rowCount(10), 1u);
        d.selectRows(4, {0});
        d.click(7);
        d.selectRows(10, {1});
        d.click(8);
        hlAnswerQuery(true);
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(taxStatusDlg(0), 0);
    EXPECT_EQ(echoedCommand(linesFrom(first), nullptr), "Delete 1 /clear; Undelete 8;") << display();
    EXPECT_EQ(dialog_test::taxonStatus(), (std::vector<std::pair<std::string, std::string>>{
                                              {"deleted", "1 "}, {"outgroup", ""}, {"trees", "0"}}));
}

// The Maxtrees field refuses 0, an empty field and a value above the
// largest, and, opened by the question asked when the trees fill the
// buffer, a value not above the trees in memory while the rule is to ask.
TEST_F(CharacterDialogs, MaxtreesRefusesValuesItCannotKeep) {
    loadData();
    const auto none = [](HlDialogDriver&) {};
    const auto menu = [] { return setMaxtreesDlg(0, "Set"); };
    const auto query = [] { return setMaxtreesDlg(101, nullptr); };
    expectRefused({{"SetMaxtrees", +menu, kListMaxtrees, none, 5, "0", "'Maxtrees' must be at least 1."},
                   {"SetMaxtrees", +menu, kListMaxtrees, none, 5, "", "'Maxtrees' must be at least 1."},
                   {"SetMaxtrees", +menu, kListMaxtrees, none, 5, "2147483647",
                    "'Maxtrees' may not exceed 2147483646 in this implementation."},
                   {"SetMaxtrees", +query, kListMaxtrees, none, 5, "100",
                    "Either cancel or specify a value for 'Maxtrees' greater than 100."}});
    hlExpectDialog("SetMaxtrees", [](HlDialogDriver& d) {
        d.setText(5, "100");
        EXPECT_TRUE(d.pressOK()) << "the same value from the menu";
    });
    EXPECT_EQ(setMaxtreesDlg(0, "Set"), 0);
}

// SaveAssum chosen from a menu asks for its file: the echo names the file
// chosen, and typed it writes the same file; Cancel writes nothing and
// echoes nothing.
TEST_F(CharacterDialogs, SaveAssumAsksForItsFile) {
    loadData();
    ASSERT_EQ(run("wtset w = 2: 1-3; exclude 5;\n"), 0);
    // SaveAssum chosen from a menu: its handler in menu mode.
    const auto saveAssumFromMenu = [] {
        const CmdTableEntry* entry = validCmd(getCmdTable(), "SaveAssum", 1);
        if (entry == nullptr) return 1;
        const int was = setMenuMode(1);
        const int result = entry->handler();
        setMenuMode(was);
        return result == 0 ? 0 : -1;
    };
    const std::string path = dialog_test::tempDir() + "dialog_assumptions.nex";
    std::remove(path.c_str());
    const auto contents = [&path] {
        std::string text;
        if (std::FILE* file = std::fopen(path.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                text.append(buffer, n);
            std::fclose(file);
        }
        // The date of writing differs from one run to the next.
        const size_t date = text.find("saved by VORN on");
        if (date != std::string::npos) text.erase(date, text.find(']', date) - date);
        return text;
    };
    int first = lineCount();
    hlExpectFileDialog([](HlFileDialogDriver& f) { f.cancel(); });
    EXPECT_EQ(saveAssumFromMenu(), -1);
    EXPECT_TRUE(contents().empty());
    for (const auto& l : linesFrom(first))
        EXPECT_EQ(l.find("SaveAssum"), std::string::npos) << l;

    first = lineCount();
    hlExpectFileDialog([&path](HlFileDialogDriver& f) {
        EXPECT_TRUE(f.isSave());
        EXPECT_EQ(f.fileName(), "untitled.nex");
        EXPECT_EQ(f.choose(path), 0);
    });
    EXPECT_EQ(saveAssumFromMenu(), 0) << display();
    std::vector<std::string> rest;
    const std::string echo = echoedCommand(linesFrom(first), &rest);
    char quoted[2100];
    EXPECT_EQ(echo, std::string("SaveAssum file=") + nexusizeString(path.c_str(), quoted, sizeof quoted) +
                        " replace;");
    const std::string written = contents();
    EXPECT_NE(written.find("begin assumptions;"), std::string::npos) << written;
    std::remove(path.c_str());
    const int typedFirst = lineCount();
    ASSERT_EQ(run(echo + "\n"), 0) << display();
    EXPECT_EQ(contents(), written);
    EXPECT_EQ(commandOutput(linesFrom(typedFirst)), commandOutput(rest));
    std::remove(path.c_str());
}

// Show Reconstructions: a double click on a character plots at once when a
// tree is chosen, and with nothing changed the echo is the command alone;
// with no tree chosen a double click only selects.  Without characters the
// menu says so and shows nothing.
TEST_F(CharacterDialogs, ShowReconstructionsRunsOnADoubleClick) {
    expectSaysSoAndRunsNothing({{"Reconstruct", fromMenu<doChgPlotCmd>, kListReconstruct}});
    loadData();
    ASSERT_EQ(run("hsearch nbest=3; reconstruct 3 / trees=2;\n"), 0) << display();
    int first = lineCount();
    hlExpectDialog("ShowRecon", [](HlDialogDriver& d) {
        d.selectRows(9, {});
        d.doubleClickRow(6, 2);
        EXPECT_TRUE(d.open()) << "no tree chosen";
        d.selectRows(9, {1});
        d.doubleClickRow(6, 2);
        EXPECT_FALSE(d.open());
    });
    EXPECT_EQ(fromMenu<doChgPlotCmd>(), 0) << display();
    std::vector<std::string> rest;
    EXPECT_EQ(echoedCommand(linesFrom(first), &rest), "Reconstruct;") << display();
    std::string plotted;
    for (const auto& l : rest)
        plotted += l + "\n";
    EXPECT_NE(plotted.find("character 3 on tree 2"), std::string::npos) << plotted;
}

// The CharSets menus list the character sets (an empty one disabled unless
// it is computed when used) and a submenu per character partition, whose
// rows select the characters of a subset: the first partition's third
// subset has the value 259.  The echo writes a subset's characters out.
TEST_F(CharacterDialogs, CharSetsMenusOfferThePartitionsSubsets) {
    loadData();
    ASSERT_EQ(run("charset c = 3-4; charpartition p = first: 1-10, second: 11-30, third: 31-40;\n"), 0)
        << display();
    const int first = lineCount();
    hlExpectDialog("SetCharTypes", [](HlDialogDriver& d) {
        const PlatformMenu* menu = getDlgMenuRef(getDlgRef(d.dialog()), 5, true);
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> names;
        for (const auto& row : menu->items) {
            names.push_back(row.text);
            if (row.text == "Gapped") EXPECT_FALSE(row.enabled) << "no character has a gap";
            if (row.text == "Constant" || row.text == "c") EXPECT_TRUE(row.enabled) << row.text;
        }
        ASSERT_EQ(names.back(), "p");
        ASSERT_NE(menu->items.back().submenu, nullptr);
        std::vector<std::string> subsets;
        for (const auto& row : menu->items.back().submenu->items)
            subsets.push_back(row.text);
        EXPECT_EQ(subsets, (std::vector<std::string>{"first", "second", "third"}));
        d.pick(5, 259);
        const std::vector<uint32_t> selected = d.selectedRows(7);
        ASSERT_EQ(selected.size(), 10u);
        EXPECT_EQ(selected.front(), 30u);
        EXPECT_EQ(selected.back(), 39u);
        d.click(8);
        d.click(1);
        EXPECT_FALSE(d.open());
    });
    EXPECT_EQ(setCharTypesDlg(), 0) << display();
    std::vector<std::string> printed;
    EXPECT_EQ(splitEcho(linesFrom(first), &printed), "CType Ord: 31-40;") << display();
}

// The Log dialog: Cancel in the question about a file that exists leaves
// the file as it was; OK is offered only for a change (a log to start or
// stop, or a file chosen); unchecking the box while a log is open stops it.
TEST_F(CharacterDialogs, LogDialogOffersOnlyAChange) {
    std::FILE* existing = std::fopen(dialog_test::logPath().c_str(), "w");
    ASSERT_NE(existing, nullptr);
    std::fclose(existing);
    hlExpectDialog("LogOutput", [](HlDialogDriver& d) {
        const std::string shown = d.text(5);
        hlExpectFileDialog([](HlFileDialogDriver& f) { EXPECT_EQ(f.choose(dialog_test::logPath()), 0); });
        hlAnswerAlert(2);
        d.click(4);
        EXPECT_EQ(d.text(5), shown) << "cancelled: the file as it was";
        d.click(3);
        EXPECT_FALSE(d.enabled(1)) << "no log is open";
        EXPECT_FALSE(d.enabled(4));
        d.pressCancel();
    });
    EXPECT_EQ(fromMenu<doVornLogCmd>(), -1);
    EXPECT_FALSE(logFile.logging);

    ASSERT_EQ(run("log file=" + dialog_test::logPath() + " replace;\n"), 0) << display();
    ASSERT_TRUE(logFile.logging);
    const int first = lineCount();
    hlExpectDialog("LogOutput", [](HlDialogDriver& d) {
        EXPECT_FALSE(d.enabled(1)) << "already logging";
        d.click(3);
        EXPECT_TRUE(d.enabled(1));
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(fromMenu<doVornLogCmd>(), 0) << display();
    std::vector<std::string> rest;
    EXPECT_EQ(echoedCommand(linesFrom(first), &rest), "Log stop;") << display();
    EXPECT_FALSE(logFile.logging);
    ASSERT_FALSE(rest.empty());
    EXPECT_NE(rest.back().find("discontinued"), std::string::npos) << display();
}

// The tree file and tree comparison dialogs refuse bad input.

// The consensus dialog's percent, with majority rule: the option's message
// for text and an empty field, the command's for a value outside 50..100;
// the reference tree of the distances: a number of a tree in memory.
TEST_F(ProgramDialogBadInput, TreeComparisonFieldsRefuseBadValues) {
    const auto majRule = [](HlDialogDriver& d) { d.click(10); };
    const char* const k730 = "The \"cutoff\" (majority) value must be between 50% and 100%.";
    const auto conTree = fromMenu<doContreeCmd>;
    loadData();
    ASSERT_EQ(run("hsearch nbest=3;\n"), 0) << display();
    const auto treeDist = fromMenu<doTreeDistCmd>;
    const auto toReference = [](HlDialogDriver& d) { d.click(6); };
    const char* const k749 = "You must specify a tree number between 1 and 3";
    expectRefused({{"TreeDist", treeDist, kListTreeDist, toReference, 4, "0", k749},
                   {"TreeDist", treeDist, kListTreeDist, toReference, 4, "4", k749},
                   {"TreeDist", treeDist, kListTreeDist, toReference, 4, "", k749}});
    const auto filter = fromMenu<doFilterCmd>;
    const auto ticking = [](std::vector<int> items, int field, const char* text) {
        return [items, field, text](HlDialogDriver& d) {
            for (int item : items)
                d.click(item);
            if (field != 0) d.setText(field, text);
        };
    };
    const char* const k739 = "No tree number specified.";
    expectRefused(
        {{"Filter", filter, kListFilter, ticking({5}, 0, ""), 6, "", "You must specify a tree score."},
         {"Filter", filter, kListFilter, ticking({11}, 14, "1"), 12, "",
          "Symmetric-difference tree distance (SD) not specified."},
         {"Filter", filter, kListFilter, ticking({11}, 12, "2"), 14, "", k739},
         {"Filter", filter, kListFilter, ticking({11}, 12, "2"), 14, "9",
          "Tree identifier \"9\" is invalid."},
         {"Filter", filter, kListFilter, ticking({18}, 0, ""), 19, "", k739},
         {"Filter", filter, kListFilter, ticking({16}, 0, ""), 17, "0", k739}});
    const auto generate = fromMenu<doGenerateTreesCmd>;
    const auto nothing = [](HlDialogDriver&) {};
    expectRefused({{"GenerateTrees", generate, kListGenerateTrees, nothing, 14, "", "ntrees"},
                   {"GenerateTrees", generate, kListGenerateTrees, nothing, 16, "1:x",
                    "A seed must be either given as a single integer value"},
                   {"GenerateTrees", generate, kListGenerateTrees, [](HlDialogDriver& d) { d.click(6); }, 12,
                    "", "treeNum"}});
    expectRefused({{"ConsensusTrees", conTree, kListConTree, majRule, 12, "49", k730},
                   {"ConsensusTrees", conTree, kListConTree, majRule, 12, "101", k730},
                   {"ConsensusTrees", conTree, kListConTree, majRule, 12, "", "percent"},
                   {"ConsensusTrees", conTree, kListConTree, majRule, 12, "x", "percent"}});
}

// Rooting from the menu: midpoint rooting of parsimony trees needs MINF
// optimisation, and refusing it keeps the query open; rooted trees are
// derooted only after the user agrees.
TEST_F(ProgramDialogBadInput, RootingFromTheMenuAsksFirst) {
    const auto rootDeroot = fromMenu<doRootDerootMenuCmd>;
    loadData();
    ASSERT_EQ(run("hsearch nbest=3;\n"), 0) << display();
    const auto before = optionValues(kListRootTrees);
    hlExpectDialog("RootingQuery", [](HlDialogDriver& d) {
        hlExpectDialog("RootingOptions", [](HlDialogDriver& r) {
            r.click(7);
            EXPECT_TRUE(r.pressOK());
        });
        d.click(3);
        hlAnswerQuery(false);
        EXPECT_FALSE(d.pressOK()) << "midpoint rooting without MINF";
        d.pressCancel();
    });
    EXPECT_EQ(rootDeroot(), -1);
    EXPECT_FALSE(areTreesRooted(nullptr));
    EXPECT_EQ(optionValues(kListRootTrees), before);

    ASSERT_EQ(run("roottrees;\n"), 0) << display();
    hlAnswerQuery(false);
    EXPECT_EQ(rootDeroot(), -1);
    EXPECT_TRUE(areTreesRooted(nullptr));
    hlAnswerQuery(true);
    EXPECT_EQ(rootDeroot(), 0) << display();
    EXPECT_FALSE(areTreesRooted(nullptr));
    EXPECT_EQ(hlQueries().back().text, "Convert all trees in memory from rooted to unrooted?");
}

// The tree commands chosen from a menu with no data set open say what is
// missing, show no dialog and run nothing.
TEST_F(ProgramDialogBadInput, TreeCommandsWithoutDataSaySoAndRunNothing) {
    const std::vector<WithoutData> cases = {
        {"ConTree", fromMenu<doContreeCmd>, kListConTree},
        {"TreeDist", fromMenu<doTreeDistCmd>, kListTreeDist},
        {"Agree", fromMenu<doAgreeCmd>, kListAgree},
        {"Filter", fromMenu<doFilterCmd>, kListFilter, "There are no trees in memory."},
        {"GenerateTrees", fromMenu<doGenerateTreesCmd>, kListGenerateTrees},
        {"ShowConstr", fromMenu<doShowConstraintsCmd>, -1},
        {"LoadConstr", fromMenu<doLoadConstrCmd>, kListLoadConstr}};
    expectSaysSoAndRunsNothing(cases);
}

// The tree range of the tree-reading options: whole numbers only, with the
// option's message; the dialog stays open on the field.
TEST_F(ProgramDialogBadInput, TreeRangeRefusesBadValues) {
    loadData();
    ASSERT_EQ(run(treeFileSetup()), 0) << display();
    const auto treeOptions = [] {
        hlExpectFileDialog([](HlFileDialogDriver& f) {
            f.panelClick(4);
            f.cancel();
        });
        return fromMenu<doGetTreesCmd>();
    };
    const auto range = [](HlDialogDriver& d) { d.setText(8, "3"); };
    std::vector<BadField> fields;
    for (const char* text : {"x", "", "-2"})
        fields.push_back({"GetTreeOpt", treeOptions, kListGetTrees, range, 7, text, "from"});
    fields.push_back({"GetTreeOpt", treeOptions, kListGetTrees, range, 8, "2.5", "to"});
    expectRefused(fields);
}

// The constraint trees and their kinds, as LoadConstr leaves them.
std::vector<std::pair<std::string, std::string>> constraintKinds() {
    std::vector<std::pair<std::string, std::string>> kinds;
    for (const ConstraintDef* d = firstConstraint(); d != nullptr; d = d->next)
        kinds.emplace_back(d->name, std::to_string(d->type));
    return kinds;
}

// Load Constraints chosen from a menu: the Open dialog's panel reads the
// trees as backbones and appends them once constraints exist; the echo
// names the file and typed reads the same constraints with the same
// output; Cancel reads and echoes nothing.
TEST_F(ProgramDialogBadInput, LoadConstraintsFromTheMenuRunsWhatItEchoes) {
    loadData();
    ASSERT_EQ(run(treeFileSetup()), 0) << display();
    ASSERT_EQ(run("constraints grp = ((t0,t1),t2,t3,t4,t5,t6,t7);\n"), 0) << display();
    const auto loadConstr = fromMenu<doLoadConstrCmd>;
    const auto defined = constraintKinds();
    int first = lineCount();
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        f.panelClick(2);
        f.cancel();
    });
    EXPECT_EQ(loadConstr(), -1);
    EXPECT_EQ(constraintKinds(), defined);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();
    EXPECT_FALSE(ldCnstrOpt.asBackbone);

    first = lineCount();
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_FALSE(f.panelChecked(1));
        f.panelClick(2);
        EXPECT_EQ(f.choose(treeFilePath()), 0);
    });
    EXPECT_EQ(loadConstr(), 0) << display();
    std::vector<std::string> rest;
    char quoted[2100];
    const std::string file = nexusizeString(treeFilePath().c_str(), quoted, sizeof quoted);
    const std::string echo = echoedCommand(linesFrom(first), &rest);
    EXPECT_EQ(echo, "LoadConstr file=" + file + " asBackbone;");
    const auto loaded = constraintKinds();
    ASSERT_EQ(loaded.size(), 3u) << "the three trees of the file replace the constraint defined";
    EXPECT_EQ(loaded[0].second, "1") << "backbone";
    ASSERT_EQ(run("constraints grp = ((t0,t1),t2,t3,t4,t5,t6,t7);\n"), 0) << display();
    const int typedFirst = lineCount();
    ASSERT_EQ(run(echo + "\n"), 0) << display();
    EXPECT_EQ(constraintKinds(), loaded);
    EXPECT_EQ(commandOutput(linesFrom(typedFirst)), commandOutput(rest));

    first = lineCount();
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        f.panelClick(1);
        EXPECT_EQ(f.choose(treeFilePath()), 0);
    });
    EXPECT_EQ(loadConstr(), 0) << display();
    EXPECT_EQ(echoedCommand(linesFrom(first), nullptr), "LoadConstr file=" + file + " append;");
    EXPECT_EQ(constraintKinds().size(), 6u) << "appended";
}

// MatrixRep chosen from a menu: the Save dialog's panel picks all trees or
// the first, and offers each kind of weight only when the trees have it.
// The echo names the file, the options changed and "replace" (the Save
// dialog asked); typed, it leaves the same options and writes the same
// file.  Cancelled, it puts the options back and writes nothing.
TEST_F(ProgramDialogBadInput, MatrixRepFromTheMenuWritesWhatItsEchoWrites) {
    loadData();
    const std::string lengths = dialog_test::tempDir() + "dialog_mrep_lengths.tre";
    ASSERT_EQ(run("set warnTree=no;\nhsearch nbest=3;\nsavetrees file=" + lengths +
                  " brlens=yes replace;\nset storeBrLens=yes;\ngettrees file=" + lengths + ";\n"),
              0)
        << display();
    ASSERT_TRUE(haveUserBranchLengths());
    const auto matrixRep = fromMenu<doMatrixRepCmd>;
    const std::string path = dialog_test::tempDir() + "dialog_mrep.nex";
    const auto contents = [&path] {
        std::string text;
        if (std::FILE* f = std::fopen(path.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    };
    gReplaceFile = false; // each command starts without it
    const auto factory = optionValues(kListMatrixRep);
    mrep.firstOnly = 1; // the dialog starts from every tree, even after a Cancel

    std::remove(path.c_str());
    int first = lineCount();
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_TRUE(f.panelChecked(2));
        f.panelClick(3);
        f.panelClick(5);
        f.cancel();
    });
    EXPECT_EQ(matrixRep(), -1);
    EXPECT_EQ(optionValues(kListMatrixRep), factory);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();
    struct stat info {};
    EXPECT_NE(stat(path.c_str(), &info), 0) << "no file was made";

    first = lineCount();
    hlExpectFileDialog([&path](HlFileDialogDriver& f) {
        EXPECT_TRUE(f.panelChecked(2)) << "every tree";
        EXPECT_FALSE(f.panelChecked(3));
        EXPECT_FALSE(f.panelEnabled(4)) << "no consensus with support values";
        EXPECT_FALSE(f.panelChecked(4));
        EXPECT_TRUE(f.panelEnabled(5)) << "the trees have user branch lengths";
        EXPECT_TRUE(f.panelChecked(5));
        f.panelClick(3);
        EXPECT_TRUE(f.panelChecked(3));
        EXPECT_FALSE(f.panelChecked(2)) << "one button of the two";
        f.panelClick(5);
        EXPECT_FALSE(f.panelChecked(5));
        EXPECT_EQ(f.choose(path), 0);
    });
    EXPECT_EQ(matrixRep(), 0) << display();
    EXPECT_EQ(hlUnscriptedCount(), 0);
    std::vector<std::string> rest;
    char quoted[2100];
    const std::string echo = echoedCommand(linesFrom(first), &rest);
    EXPECT_EQ(echo, std::string("MatrixRep trees=firstOnly file=") +
                        nexusizeString(path.c_str(), quoted, sizeof quoted) + " brlenWts=no replace;");
    const auto chosen = optionValues(kListMatrixRep);
    const std::string written = contents();
    EXPECT_NE(written.find("[Tree 1]"), std::string::npos) << written;
    EXPECT_EQ(written.find("[Tree 2]"), std::string::npos) << "the first tree only\n" << written;
    EXPECT_EQ(written.find("Wtset"), std::string::npos) << "no weights\n" << written;

    mrep.firstOnly = 0;
    mrep.brlenWts = true;
    std::remove(path.c_str());
    const int typedFirst = lineCount();
    ASSERT_EQ(run(echo + "\n"), 0) << display();
    EXPECT_EQ(optionValues(kListMatrixRep), chosen);
    EXPECT_EQ(contents(), written);
    EXPECT_EQ(commandOutput(linesFrom(typedFirst)), commandOutput(rest));
}

// With a data set but no trees the dialog still asks for the file, and the
// command then says there are no trees and writes nothing.
TEST_F(ProgramDialogBadInput, MatrixRepWithoutTreesSaysSoAndWritesNothing) {
    loadData();
    ASSERT_EQ(numTreesInMainBuffer(nullptr), 0u);
    const std::string path = dialog_test::tempDir() + "dialog_mrep_no_trees.nex";
    std::remove(path.c_str());
    hlExpectFileDialog([&path](HlFileDialogDriver& f) {
        EXPECT_FALSE(f.panelEnabled(4));
        EXPECT_FALSE(f.panelEnabled(5)) << "no user branch lengths";
        EXPECT_EQ(f.choose(path), 0);
    });
    const int first = lineCount();
    EXPECT_EQ(fromMenu<doMatrixRepCmd>(), 0) << display();
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l + " ";
    EXPECT_NE(shown.find("No trees in memory; \"MatrixRep\" command ignored."), std::string::npos) << shown;
    struct stat info {};
    EXPECT_NE(stat(path.c_str(), &info), 0) << "no file was made";
}

// Show Constraints chosen with Shift held shows the active constraint
// without a dialog, as a bare ShowConstr does; a double click on a row
// shows that one; without constraints the command says so and shows no
// dialog.
TEST_F(ProgramDialogBadInput, ShowConstraintsWithShiftOrWithoutConstraints) {
    loadData();
    int first = lineCount();
    EXPECT_EQ(fromMenu<doShowConstraintsCmd>(), 0);
    EXPECT_EQ(commandOutput(linesFrom(first)), std::vector<std::string>{"No constraints have been defined."});
    ASSERT_EQ(run(kTwoConstraintTrees), 0) << display();
    first = lineCount();
    ASSERT_EQ(run("showconstr;\n"), 0) << display();
    const auto typed = commandOutput(linesFrom(first));
    ASSERT_EQ(run("showconstr all;\n"), 0) << display();
    first = lineCount();
    hlSetKeyDown(kKeyShift, true);
    EXPECT_EQ(fromMenu<doShowConstraintsCmd>(), 0) << display();
    hlSetKeyDown(kKeyShift, false);
    EXPECT_EQ(hlUnscriptedCount(), 0) << "no dialog";
    EXPECT_EQ(commandOutput(linesFrom(first)), typed);
    EXPECT_EQ(shownConstraints(),
              (std::vector<std::pair<std::string, std::string>>{{"grp", "1"}, {"other", "0"}}));
    first = lineCount();
    hlExpectDialog("ShowConstrs", [](HlDialogDriver& d) {
        d.doubleClickRow(4, 1);
        EXPECT_FALSE(d.open());
    });
    EXPECT_EQ(fromMenu<doShowConstraintsCmd>(), 0) << display();
    std::vector<std::string> shown;
    EXPECT_EQ(echoedCommand(linesFrom(first), &shown), "ShowConstr other;");
    EXPECT_EQ(shownConstraints(),
              (std::vector<std::pair<std::string, std::string>>{{"grp", "0"}, {"other", "1"}}));
}

// The options of a saved tree file take whole numbers for the decimals and
// the range: text, a negative or too large value, a fraction and an empty
// field get the option's message and keep the dialog open on the field.
// (The fields' key filter takes back the last character of a bad text, so
// the message quotes what is left.)
TEST_F(ProgramDialogBadInput, SaveTreesOptionsRefuseBadValues) {
    loadData();
    ASSERT_EQ(run("hsearch nbest=3;\n"), 0) << display();
    const auto treeOptions = [] {
        hlExpectFileDialog([](HlFileDialogDriver& f) {
            f.panelClick(2);
            f.cancel();
        });
        return fromMenu<doSaveTreesCmd>();
    };
    const auto withBrLens = [](HlDialogDriver& d) { d.click(5); };
    const auto aRange = [](HlDialogDriver& d) { d.click(22); };
    const char* const decimals = "Invalid value specified for 'maxDecimals'";
    std::vector<BadField> fields;
    for (const char* text : {"x", "", "-1", "2147483647", "2.5"})
        fields.push_back({"SaveTreeOpt", treeOptions, kListSaveTrees, withBrLens, 7, text, decimals});
    for (const char* text : {"x", "", "-2"})
        fields.push_back({"SaveTreeOpt", treeOptions, kListSaveTrees, aRange, 18, text,
                          "Invalid value specified for 'from'"});
    for (const char* text : {"1.5", "", "99999999999"})
        fields.push_back({"SaveTreeOpt", treeOptions, kListSaveTrees, aRange, 20, text,
                          "Invalid value specified for 'to'"});
    expectRefused(fields);
}

// "Add Comments..." in the options of a saved tree file: the text, stripped
// and with its carriage returns made line feeds, goes into the file, whose
// comment keeps its nested brackets but not those that would end it early or
// leave it open (the file reads back without a message); Cancel keeps the
// text before it; the next run starts without a comment.
TEST_F(ProgramDialogBadInput, TheCommentOfASavedTreeFileLastsOneRun) {
    loadData();
    ASSERT_EQ(run("hsearch nbest=3;\n"), 0) << display();
    const std::string path = dialog_test::tempDir() + "dialog_commented.tre";
    std::remove(path.c_str());
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        EXPECT_EQ(f.panelValue(1), 1) << "NEXUS";
        hlExpectDialog("SaveTreeOpt", [](HlDialogDriver& o) {
            hlExpectDialog("TreefileText", [](HlDialogDriver& t) {
                EXPECT_EQ(t.text(4), "");
                t.setText(4, "  first ] line\r[second] [line  ");
                EXPECT_TRUE(t.pressOK());
            });
            o.click(25);
            hlExpectDialog("TreefileText", [](HlDialogDriver& t) {
                EXPECT_EQ(t.text(4), "first ] line\n[second] [line");
                t.setText(4, "not kept");
                t.pressCancel();
            });
            o.click(25);
            EXPECT_TRUE(o.pressOK());
        });
        f.panelClick(2);
        EXPECT_EQ(f.choose(path), 0);
    });
    ASSERT_EQ(fromMenu<doSaveTreesCmd>(), 0) << display();
    EXPECT_EQ(hlUnscriptedCount(), 0);
    std::string written;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        written.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    EXPECT_NE(written.find("[!first ) line\n[second] (line]\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("not kept"), std::string::npos) << written;
    int first = lineCount();
    ASSERT_EQ(run("set warnTree=no; gettrees file=" + path + ";\n"), 0) << display();
    EXPECT_EQ(numTreesInMainBuffer(nullptr), 3u) << display();
    for (const auto& l : linesFrom(first))
        EXPECT_TRUE(l.find("Error") == std::string::npos && l.find("Warning") == std::string::npos) << l;

    hlExpectFileDialog([](HlFileDialogDriver& f) {
        hlExpectDialog("SaveTreeOpt", [](HlDialogDriver& o) {
            hlExpectDialog("TreefileText", [](HlDialogDriver& t) {
                EXPECT_EQ(t.text(4), "") << "the comment of the last run is gone";
                t.pressCancel();
            });
            o.click(25);
            o.pressCancel();
        });
        f.panelClick(2);
        f.cancel();
    });
    EXPECT_EQ(fromMenu<doSaveTreesCmd>(), -1);
    EXPECT_EQ(hlUnscriptedCount(), 0);
}

// With no trees in memory: the options of a saved tree file offer no trees
// and the command then says so and writes nothing; the tree-reading options
// keep only the file's trees (the trees in memory cannot be chosen), and
// cancelling them reads nothing.
TEST_F(ProgramDialogBadInput, TreeFileOptionsWithNoTreesInMemory) {
    loadData();
    const std::string treeFile = dialog_test::tempDir() + "dialog_trees_to_read.tre";
    ASSERT_EQ(
        run("set warnTree=no;\nhsearch nbest=3;\nsavetrees file=" + treeFile + " replace;\ncleartrees;\n"), 0)
        << display();
    ASSERT_EQ(numTreesInMainBuffer(nullptr), 0u);

    const std::string path = dialog_test::tempDir() + "dialog_no_trees.tre";
    std::remove(path.c_str());
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        hlExpectDialog("SaveTreeOpt", [](HlDialogDriver& o) {
            EXPECT_EQ(o.text(20), "0") << "no tree to save";
            EXPECT_TRUE(o.pressOK());
        });
        f.panelClick(2);
        EXPECT_EQ(f.choose(path), 0);
    });
    int first = lineCount();
    EXPECT_EQ(fromMenu<doSaveTreesCmd>(), 0) << display();
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l + " ";
    EXPECT_NE(shown.find("No trees in memory; \"SaveTrees\" command ignored."), std::string::npos) << shown;
    struct stat info {};
    EXPECT_NE(stat(path.c_str(), &info), 0) << "no file was made";

    const auto readingOptions = [&treeFile](bool ok) {
        hlExpectFileDialog([ok, &treeFile](HlFileDialogDriver& f) {
            hlExpectDialog("GetTreeOpt", [ok](HlDialogDriver& o) {
                EXPECT_EQ(o.value(15), 3) << "the file's trees";
                o.clickRegion(15, 4);
                EXPECT_EQ(o.value(15), 3) << "the trees in memory cannot be chosen";
                if (ok)
                    EXPECT_TRUE(o.pressOK());
                else
                    o.pressCancel();
            });
            f.panelClick(4);
            if (ok)
                EXPECT_EQ(f.choose(treeFile), 0);
            else
                f.cancel();
        });
        return fromMenu<doGetTreesCmd>();
    };
    first = lineCount();
    EXPECT_EQ(readingOptions(false), -1);
    EXPECT_EQ(numTreesInMainBuffer(nullptr), 0u);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();
    EXPECT_EQ(readingOptions(true), 0) << display();
    EXPECT_EQ(numTreesInMainBuffer(nullptr), 3u) << display();
    EXPECT_EQ(hlUnscriptedCount(), 0);
}

// The fields of the exact searches and of Evaluate Random Trees.  The number
// of classes of a tree-score frequency distribution: 2 or more, in the
// options of a branch-and-bound search, the exhaustive search and random
// trees dialogs; text, an empty field and 1 are refused with the message and
// the field selected.  The upper bound and keep scores once chosen, the
// number of random trees and their seed refuse text and an empty field.
TEST_F(ProgramDialogBadInput, ExactSearchAndRandomTreeFieldsRefuseBadValues) {
    loadData();
    const char* const k539 =
        "The number of classes for the tree-score frequency distribution must be greater than 1.";
    const auto before = optionValues(kListBandB);
    for (const char* text : {"1", "", "x"}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        int first = lineCount();
        hlExpectDialog("BranchAndBound", [text](HlDialogDriver& d) {
            hlExpectDialog("FDOptions", [text](HlDialogDriver& fd) {
                fd.setText(3, text);
                EXPECT_FALSE(fd.pressOK());
                EXPECT_EQ(fd.focus(), 3);
                fd.pressCancel();
            });
            d.click(14); // a frequency distribution only: its options open
            d.click(15);
            d.pressCancel();
        });
        EXPECT_EQ(bandbFromMenu(), -1);
        EXPECT_EQ(hlUnscriptedCount(), 0);
        std::string shown;
        for (const auto& l : linesFrom(first))
            shown += l.substr(std::min(l.find_first_not_of(' '), l.size())) + " ";
        EXPECT_NE(shown.find(k539), std::string::npos) << shown;
        EXPECT_EQ(optionValues(kListBandB), before);
    }
    std::vector<BadField> fields;
    const auto randTrees = fromMenu<doRandTreesCmd>;
    const auto nothing = [](HlDialogDriver&) {};
    const auto click = [](int item) { return [item](HlDialogDriver& d) { d.click(item); }; };
    for (const char* text : {"", "x"}) {
        fields.push_back({"Exhaustive", allTreesFromMenu, kListAllTrees, nothing, 4, text, k539});
        // The upper bound and the keep scores, once chosen.
        fields.push_back({"BranchAndBound", bandbFromMenu, kListBandB, click(6), 4, text,
                          "Invalid value specified for 'upBound'"});
        fields.push_back({"BranchAndBound", bandbFromMenu, kListBandB, click(11), 9, text,
                          "Invalid value specified for 'keep'"});
        fields.push_back({"Exhaustive", allTreesFromMenu, kListAllTrees, click(13), 11, text,
                          "Invalid value specified for 'keep'"});
    }
    // Evaluate Random Trees: its classes, its number of trees and its seed.
    for (const char* text : {"1", "", "x"})
        fields.push_back({"RandTrees", randTrees, kListRandTrees, nothing, 8, text, k539});
    for (const char* text : {"", "x", "-5"})
        fields.push_back({"RandTrees", randTrees, kListRandTrees, nothing, 4, text,
                          "Invalid value specified for 'nreps'"});
    fields.push_back(
        {"RandTrees", randTrees, kListRandTrees, nothing, 4, "0", "The value must be at least 1."});
    for (const char* text : {"", "1:x"})
        fields.push_back(
            {"RandTrees", randTrees, kListRandTrees, nothing, 7, text, "Invalid seed specification"});
    expectRefused(fields);
}

// The remaining commands with a dialog, chosen from a menu with no data set
// open: each says what is missing, shows no dialog and runs nothing.
TEST_F(ProgramDialogBadInput, MoreCommandsWithoutDataSaySoAndRunNothing) {
    // The commands on trees stop at their own first check, before the dialog.
    const char* const kNoTrees = "There are no trees in memory.";
    const std::vector<WithoutData> cases = {
        {"BandB", bandbFromMenu, kListBandB},
        {"AllTrees", allTreesFromMenu, kListAllTrees},
        {"Jackknife", fromMenu<doJackknifeCmd>, kListJackknife},
        {"Reweight", fromMenu<doReweightCmd>, kListReweight, kNoTrees},
        {"SaveAssum", fromMenu<doSaveAssumCmd>, kListSaveAssum},
        {"SaveTrees", fromMenu<doSaveTreesCmd>, kListSaveTrees},
        {"MatrixRep", fromMenu<doMatrixRepCmd>, kListMatrixRep},
        {"ShowTrees", fromMenu<doShowTreesCmd>, kListShowTrees, kNoTrees},
        {"DescribeTrees", fromMenu<doDescribeTreesCmd>, kListDescribeTrees, kNoTrees}};
    expectSaysSoAndRunsNothing(cases);
}

// The numeric fields the other bad-input tests leave out: the swapping
// limits and the random-addition seed of the heuristic search, the powers
// of the distance objectives, the automatic increase of Maxtrees and the
// seed of the topology tests' replicates.
TEST_F(ProgramDialogBadInput, LimitsSeedsAndPowersRefuseBadValues) {
    loadData();
    ASSERT_EQ(run("hsearch nbest=2;\n"), 0) << display();
    const auto pane = [](int p, std::vector<int> clicks) {
        return [p, clicks](HlDialogDriver& d) {
            d.choosePane(p);
            for (int item : clicks)
                d.click(item);
        };
    };
    const auto maxtrees = [] { return setMaxtreesDlg(0, "Set"); };
    std::vector<BadField> fields;
    for (const char* text : {"", "x", "-1"}) {
        fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, pane(3, {63}), 64, text,
                          "Invalid value specified for 'rearrLimit'"});
        fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, pane(3, {}), 69, text,
                          "Invalid value specified for 'reconLimit'"});
    }
    for (const char* text : {"", "x"}) {
        fields.push_back({"HSearch", hsearchFromMenu, kListHSearch, pane(2, {39}), 46, text,
                          "Invalid seed specification"});
        fields.push_back({"DSet", dsetDlg, kListDSet, pane(0, {102, 110}), 112, text,
                          "Invalid value specified for 'power'"});
        fields.push_back(
            {"DSet", dsetDlg, kListDSet, pane(0, {103}), 113, text, "Invalid value specified for 'pexp'"});
    }
    for (const char* text : {"", "x"})
        fields.push_back({"SetMaxtrees", +maxtrees, kListMaxtrees, [](HlDialogDriver& d) { d.click(9); }, 6,
                          text, "Invalid value specified for 'autoInc'"});
    fields.push_back({"SetMaxtrees", +maxtrees, kListMaxtrees, [](HlDialogDriver& d) { d.click(9); }, 6, "0",
                      "'autoInc' must be at least 1."});
    expectRefused(fields);

    for (const char* text : {"", "x"}) {
        SCOPED_TRACE(std::string("topology-test seed '") + text + "'");
        const int first = lineCount();
        hlExpectDialog("LScores", [text](HlDialogDriver& d) {
            hlExpectDialog("SKHTests", [text](HlDialogDriver& t) {
                t.click(14);
                t.setText(20, text);
                EXPECT_FALSE(t.pressOK());
                EXPECT_EQ(t.focus(), 20);
                t.pressCancel();
            });
            d.click(18);
            d.pressCancel();
        });
        EXPECT_EQ(fromMenu<doLScoresCmd>(), -1);
        EXPECT_EQ(hlUnscriptedCount(), 0);
        std::string shown;
        for (const auto& l : linesFrom(first))
            shown += l.substr(std::min(l.find_first_not_of(' '), l.size())) + " ";
        EXPECT_NE(shown.find("Invalid seed specification"), std::string::npos) << shown;
    }
}

// The start-up preferences, saved to a settings store in a folder of the
// test's own.  Every case starts from the factory start-up settings, the
// output line length in use and a saved location of the main window.
class StartupPreferences : public dialog_test::ProgramDialogTest {
  protected:
    void SetUp() override {
        ProgramDialogTest::SetUp();
        // A folder of each test's own: ctest runs them side by side.
        folder_ = dialog_test::tempDir() + "startup_prefs_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(folder_.c_str(), 0700);
        setPreferencesFolder(folder_.c_str());
        lineLength_ = getOutputLineLength();
        startAfresh();
    }
    // No store, the factory start-up settings, the main window's place saved.
    void startAfresh() {
        std::remove(storePath().c_str());
        outInfo.outWidth = 0;
        outInfo.dBufSize = kDisplayBufFactoryKB;
        gDropExecMode = kDropEdit;
        gRememberWindowLocs = true;
        unsigned char record[kSavedWindowLocSize];
        encodeSavedWindowLoc(SavedWindowLoc{GRect{10, 10, 400, 600}, 0}, record);
        writeSavedWindowLocRecord(kMainLocKey, record);
    }
    void TearDown() override {
        setOutputLineLength(lineLength_);
        resetSettingsStore();
        ProgramDialogTest::TearDown();
    }
    static constexpr int kMainLocKey = kWindowMain + kSavedWindowLocKeyBase;
    std::string storePath() const { return folder_ + "/" + getPrefsFileName(); }
    void writeStore(const char* text) const {
        std::FILE* f = std::fopen(storePath().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    // The store's lines; none when it was not written.
    std::vector<std::string> storeLines() const {
        std::vector<std::string> lines;
        std::FILE* f = std::fopen(storePath().c_str(), "r");
        if (f == nullptr) return lines;
        char line[300];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            lines.push_back(l);
        }
        std::fclose(f);
        return lines;
    }
    static bool mainLocSaved() { return hlSavedWindowLocs().count(kMainLocKey) != 0; }
    // Nothing but blank lines since line first: the dialog echoes nothing.
    static bool nothingEchoed(int first) {
        for (const auto& l : linesFrom(first))
            if (l.find_first_not_of(' ') != std::string::npos) return false;
        return true;
    }

    std::string folder_;
    int lineLength_ = 0;
};

// The dialog shows the start-up settings, its labels follow the sliders,
// and Save stores the four settings and rewrites the store.  The other
// options' start-up defaults become their current values, their factory
// values, or stay what the store held.
TEST_F(StartupPreferences, SaveKeepsTheChosenDefaultsOfTheOtherOptions) {
    const std::vector<std::string> startup = {"Startup.maxLineLen=150", "Startup.dBufSize=128",
                                              "Startup.dropExecMode=execute", "Startup.rmbrWinLocs=no"};
    struct Case {
        const char* name;
        int choice;        // item of "Set startup defaults for other options"
        const char* other; // the other option's line the store holds afterwards, or null
        bool onlyThese;    // nothing else is stored
    };
    const Case cases[] = {{"current settings", 15, "Nexus.allDigLab=prohibit", false},
                          {"factory settings", 16, nullptr, true},
                          {"current startup defaults", 17, "Nexus.allDigLab=noWarn", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        writeStore("Nexus.allDigLab=noWarn\n");
        nexOpt.allDigLab = 0; // prohibit: the current value differs from both
        const int first = lineCount();
        hlExpectDialog("StartupPrefs", [&](HlDialogDriver& d) {
            EXPECT_EQ(d.text(1), "Save");
            EXPECT_EQ(d.value(4), 16);
            EXPECT_EQ(d.text(5), "256K");
            EXPECT_EQ(d.value(7), getOutputLineLength()) << "0 stands for the width in use";
            EXPECT_EQ(d.text(8), std::to_string(getOutputLineLength()));
            EXPECT_EQ(d.value(12), 0) << "always edit";
            EXPECT_TRUE(d.checked(14));
            EXPECT_EQ(d.value(18), 2) << "current startup defaults";
            d.drag(4, {64, 8});
            EXPECT_EQ(d.text(5), "128K");
            d.drag(7, {254, 150});
            EXPECT_EQ(d.text(8), "150");
            d.click(11);
            d.click(14);
            d.click(c.choice);
            EXPECT_TRUE(d.pressOK());
        });
        EXPECT_EQ(startupPrefsDlg(), 0) << display();
        EXPECT_EQ(hlUnscriptedCount(), 0);
        EXPECT_TRUE(nothingEchoed(first)) << display();
        EXPECT_EQ(outInfo.outWidth, 150);
        EXPECT_EQ(outInfo.dBufSize, 128);
        EXPECT_EQ(gDropExecMode, kDropExecute);
        EXPECT_FALSE(gRememberWindowLocs);
        EXPECT_EQ(nexOpt.allDigLab, 0) << "only the store changes";
        EXPECT_FALSE(mainLocSaved()) << "the width changed: the main window goes to its default place";
        const std::vector<std::string> lines = storeLines();
        for (const std::string& s : startup)
            EXPECT_NE(std::find(lines.begin(), lines.end(), s), lines.end()) << s;
        const auto other = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("Nexus.allDigLab=", 0) == 0;
        });
        if (c.other == nullptr)
            EXPECT_EQ(other, lines.end());
        else
            EXPECT_TRUE(other != lines.end() && *other == c.other);
        if (c.onlyThese) EXPECT_EQ(lines.size(), startup.size() + (c.other != nullptr ? 1 : 0));
    }
}

// Cancel puts every value back and writes nothing; the choice of defaults
// starts over at each opening; a width left as it was keeps the main
// window's place and is stored as the width in use.
TEST_F(StartupPreferences, CancelRestoresAndAnUnmovedWidthKeepsTheWindowsPlace) {
    setOutputLineLength(120);
    hlExpectDialog("StartupPrefs", [](HlDialogDriver& d) {
        d.drag(4, {4});
        d.drag(7, {200});
        d.click(10);
        d.click(14);
        d.click(15);
        d.pressCancel();
    });
    EXPECT_EQ(startupPrefsDlg(), -1);
    EXPECT_EQ(outInfo.outWidth, 0);
    EXPECT_EQ(outInfo.dBufSize, kDisplayBufFactoryKB);
    EXPECT_EQ(gDropExecMode, kDropEdit);
    EXPECT_TRUE(gRememberWindowLocs);
    EXPECT_TRUE(storeLines().empty());
    EXPECT_TRUE(mainLocSaved());

    hlExpectDialog("StartupPrefs", [](HlDialogDriver& d) {
        EXPECT_EQ(d.value(18), 2) << "chosen again at each opening";
        EXPECT_EQ(d.value(7), 120);
        EXPECT_EQ(d.text(8), "120");
        d.click(10);
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(startupPrefsDlg(), 0) << display();
    EXPECT_EQ(gDropExecMode, kDropConditional);
    EXPECT_EQ(outInfo.outWidth, 120);
    EXPECT_EQ(storeLines(),
              (std::vector<std::string>{"Startup.maxLineLen=120", "Startup.dropExecMode=conditional"}));
    EXPECT_TRUE(mainLocSaved());
}

// A preferences folder that cannot be made: the error is shown and nothing
// is written, and nothing crashes.
TEST_F(StartupPreferences, APreferencesFolderThatCannotBeMadeWritesNothing) {
    const std::string blocker = folder_ + "/not-a-folder";
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setPreferencesFolder((blocker + "/prefs").c_str());
    const int first = lineCount();
    hlExpectDialog("StartupPrefs", [](HlDialogDriver& d) {
        d.drag(7, {180});
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(startupPrefsDlg(), 1);
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l + " ";
    EXPECT_NE(shown.find("Preferences folder"), std::string::npos) << shown;
    struct stat info {};
    EXPECT_NE(stat((blocker + "/prefs").c_str(), &info), 0);
    EXPECT_TRUE(mainLocSaved()) << "the store was not rewritten, so the place is kept with it";
    std::remove(blocker.c_str());
}

// The distance, quartet, import and export dialogs refuse bad input.

TEST_F(ProgramDialogBadInput, DistanceDialogFieldsRefuseBadValues) {
    const auto nothing = [](HlDialogDriver&) {};
    // The options of the saved matrix open from the Save dialog, which
    // is then cancelled.
    const auto saveDistOptions = [] {
        hlExpectFileDialog([](HlFileDialogDriver& f) {
            f.panelClick(5);
            f.cancel();
        });
        return fromMenu<doExportDistCmd>();
    };
    std::vector<BadField> fields = {
        {"StarDecomp", fromMenu<doStarDecompCmd>, kListStarDecomp, nothing, 8, "1:x",
         "A seed must be either given as a single integer value"},
    };
    for (const char* text : {"x", "", "-1", "2.5"})
        fields.push_back({"SaveDistOptions", saveDistOptions, kListSaveDist, nothing, 14, text, "ndecimals"});
    const char* const k509 = "The value specified for the number of replicates is invalid.";
    const auto permute = fromMenu<doPermuteCmd>;
    const auto homPart = fromMenu<doPartHomTest>;
    for (const char* text : {"x", ""})
        fields.push_back({"PTP", permute, kListPermute, nothing, 24, text, "nreps"});
    fields.push_back({"PTP", permute, kListPermute, nothing, 24, "0", k509});
    fields.push_back({"PTP", permute, kListPermute, nothing, 26, "1:x",
                      "A seed must be either given as a single integer value"});
    fields.push_back({"PartHomTest", homPart, kListHomPart, nothing, 4, "1", k509});
    fields.push_back({"PartHomTest", homPart, kListHomPart, nothing, 4, "", "nreps"});
    fields.push_back({"PartHomTest", homPart, kListHomPart, nothing, 10, "x",
                      "A seed must be either given as a single integer value"});
    loadData();
    const auto svdq = fromMenu<doSVDQuartetsCmd>;
    const auto givenRank = [](HlDialogDriver& d) { d.click(30); };
    fields.push_back({"SVDQuartets", svdq, kListSVDQuartets, nothing, 7, "x", "nquartets"});
    fields.push_back(
        {"SVDQuartets", svdq, kListSVDQuartets, givenRank, 32, "0", "Rank value must be between 1 and 15."});
    fields.push_back(
        {"SVDQuartets", svdq, kListSVDQuartets, givenRank, 32, "16", "Rank value must be between 1 and 15."});
    fields.push_back({"SVDQuartets", svdq, kListSVDQuartets, givenRank, 32, "", "forceRank"});
    fields.push_back(
        {"SVDQuartets", svdq, kListSVDQuartets, [](HlDialogDriver& d) { d.click(14); }, 16, "", "nreps"});
    fields.push_back({"SVDQuartets", svdq, kListSVDQuartets, nothing, 18, "1:x",
                      "A seed must be either given as a single integer value"});
    fields.push_back({"SVDQuartets", svdq, kListSVDQuartets, nothing, 41, "x", "nthreads"});
    ASSERT_EQ(run("charpartition p = one: 1-20, two: 21-40;\n"), 0);
    expectRefused(fields);
}

// The Puzzle dialog refuses bad steps, seeds and cutoffs with the options'
// messages, and model parameters that the run would estimate, staying open.
TEST_F(ProgramDialogBadInput, PuzzleDialogRefusesBadValuesAndEstimatedParameters) {
    loadData();
    const auto puzzle = fromMenu<doPuzzleCmd>;
    const auto nothing = [](HlDialogDriver&) {};
    std::vector<BadField> fields;
    for (const char* text : {"x", "", "-4"})
        fields.push_back({"Puzzle", puzzle, kListPuzzle, nothing, 5, text, "nPuzzles"});
    fields.push_back({"Puzzle", puzzle, kListPuzzle, nothing, 5, "0",
                      "You must specify a nonzero value for the number of puzzling steps."});
    fields.push_back({"Puzzle", puzzle, kListPuzzle, nothing, 7, "1:x",
                      "A seed must be either given as a single integer value"});
    for (const char* text : {"x", ""})
        fields.push_back({"Puzzle", puzzle, kListPuzzle, nothing, 9, text, "cutoffPct"});
    expectRefused(fields);

    ASSERT_EQ(run("set criterion=likelihood; lset rates=gamma shape=estimate;\n"), 0) << display();
    const auto before = optionValues(kListPuzzle);
    const int first = lineCount();
    hlExpectDialog("Puzzle", [](HlDialogDriver& d) {
        d.setText(5, "10");
        EXPECT_FALSE(d.pressOK()) << "the shape would be estimated";
        EXPECT_TRUE(d.open());
        d.pressCancel();
    });
    EXPECT_EQ(puzzle(), -1);
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l.substr(std::min(l.find_first_not_of(' '), l.size())) + " ";
    EXPECT_NE(shown.find("Estimation of model parameters (other than branch lengths) is not allowed"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Quartet puzzling analysis"), std::string::npos) << "nothing ran";
    EXPECT_EQ(optionValues(kListPuzzle), before);
}

// The import panel enables what the format and data type can use, without
// changing the stored values; the distance-matrix shape is chosen only for
// distances and reaches the echo.
TEST_F(ProgramDialogBadInput, ImportPanelFollowsTheFormatAndDataType) {
    const auto before = optionValues(kListToNexus);
    hlExpectFileDialog([](HlFileDialogDriver& f) {
        EXPECT_TRUE(f.panelEnabled(4));
        EXPECT_FALSE(f.panelEnabled(9)) << "the matrix shape only for distances";
        f.panelPick(2, 7); // GCG MSF
        EXPECT_FALSE(f.panelEnabled(4)) << "GCG files say their data type";
        EXPECT_FALSE(f.panelEnabled(5));
        EXPECT_EQ(imprt.dataType, kImportNucleotide) << "the stored type stays";
        f.panelPick(2, 3); // FASTA
        EXPECT_TRUE(f.panelEnabled(4));
        EXPECT_TRUE(f.panelRowEnabled(4, 2));
        for (int row : {3, 4, 5})
            EXPECT_FALSE(f.panelRowEnabled(4, row)) << row;
        EXPECT_FALSE(f.panelEnabled(5)) << "FASTA files are not interleaved";
        f.panelPick(2, 1); // PHYLIP
        EXPECT_TRUE(f.panelRowEnabled(4, 5));
        f.panelPick(4, 5); // distances
        EXPECT_FALSE(f.panelEnabled(5)) << "a distance matrix is not interleaved";
        EXPECT_TRUE(f.panelEnabled(9));
        f.panelClick(11);
        EXPECT_TRUE(f.panelChecked(11));
        EXPECT_FALSE(f.panelChecked(9));
        f.cancel();
    });
    EXPECT_EQ(fromMenu<importFile>(), -1);
    EXPECT_EQ(optionValues(kListToNexus), before) << "Cancel puts the values back";

    const std::string path = dialog_test::tempDir() + "dialog_distances.phy";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs("3\nalpha     0.0 0.1 0.2\nbeta      0.1 0.0 0.3\ngamma     0.2 0.3 0.0\n", f);
        std::fclose(f);
    }
    const int first = lineCount();
    gConvertedTexts.clear();
    setImportEditorDestination(catchConvertedText);
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        f.panelPick(2, 1);
        f.panelPick(4, 5);
        f.panelClick(11);
        EXPECT_EQ(f.choose(path), 0);
    });
    EXPECT_EQ(fromMenu<importFile>(), 0) << display();
    char quoted[2100];
    const std::string echo = echoedCommand(linesFrom(first), nullptr);
    EXPECT_EQ(echo, std::string("ToNEXUS format=PHYLIP fromFile=") +
                        nexusizeString(path.c_str(), quoted, sizeof quoted) +
                        " dataType=distance dmatrix=full;");
    // The echo typed converts the file to the same text (but for the time
    // of the import in its header), which an editor window takes with
    // carriage returns as line ends.
    ASSERT_EQ(run(echo + "\n"), 0) << display();
    ASSERT_EQ(gConvertedTexts.size(), 2u);
    const auto withoutTime = [](std::string text) {
        const size_t at = text.find("(imported ");
        if (at != std::string::npos) text.erase(at, text.find('\r', at) - at);
        return text;
    };
    EXPECT_EQ(gConvertedTexts[0].rfind("#NEXUS \r\r", 0), 0u) << gConvertedTexts[0];
    EXPECT_NE(gConvertedTexts[0].find("Begin distances;"), std::string::npos) << gConvertedTexts[0];
    EXPECT_EQ(withoutTime(gConvertedTexts[1]), withoutTime(gConvertedTexts[0]));

    // The graphical program's own destination is a new editor document.
    ResizText* text = createResizText(0, true);
    appendResizText(text, gConvertedTexts[0].data(), uint32_t(gConvertedTexts[0].size()));
    EXPECT_EQ(openTextInNewEditorDoc(text), 0);
    destroyResizText(text);
    DocInfo* doc = getExecDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(closeEditWindow(doc, false, true, true), 0);
}

// The export panel: the proposed name follows the format, the boxes are
// enabled for the formats that use them, a characters-per-line value
// without a row shows "unlimited" and becomes 0, the platform's own line
// breaks stand for Native; the file written from the dialog is the file
// its echo writes when typed.
TEST_F(ProgramDialogBadInput, ExportPanelFollowsTheFormatAndWritesWhatItsEchoWrites) {
    loadData();
    ASSERT_EQ(
        run("export format=Nexus charsPerLine=80 file=" + dialog_test::tempDir() + "typed.nex replace;\n"), 0)
        << display();
    const std::string path = dialog_test::tempDir() + "dialog_export.nex";
    std::remove(path.c_str());
    const int first = lineCount();
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        EXPECT_EQ(f.fileName().substr(f.fileName().size() - 4), ".nex");
        EXPECT_EQ(f.panelValue(8), 7) << "80 has no row: unlimited";
        EXPECT_EQ(f.panelValue(4), 3) << "the platform's own line breaks";
        EXPECT_TRUE(f.panelEnabled(6));
        f.panelPick(2, 3); // FASTA
        EXPECT_EQ(f.fileName().substr(f.fileName().size() - 4), ".fas") << "the name follows the format";
        EXPECT_FALSE(f.panelEnabled(5));
        EXPECT_FALSE(f.panelEnabled(6)) << "blocks only for NEXUS";
        f.panelPick(2, 7); // NEXUS
        EXPECT_TRUE(f.panelEnabled(5));
        f.panelClick(5);
        f.panelClick(6);
        f.panelPick(4, 2);
        EXPECT_EQ(exprt.lineBreaks, kLineBreaksDos);
        f.panelPick(4, 3);
        EXPECT_EQ(exprt.lineBreaks, kLineBreaksNative) << "the own convention is stored as Native";
        EXPECT_EQ(f.choose(path), 0);
    });
    EXPECT_EQ(fromMenu<doExportCmd>(), 0) << display();
    EXPECT_EQ(exprt.charsPerLine, 0);
    const std::string echo = echoedCommand(linesFrom(first), nullptr);
    char quoted[2100];
    EXPECT_EQ(echo, std::string("Export file=") + nexusizeString(path.c_str(), quoted, sizeof quoted) +
                        " interleaved charsPerLine=All nexusBlocks=taxaChar replace;");
    const auto readAll = [](const std::string& name) {
        std::string text;
        if (FILE* f = std::fopen(name.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                text.push_back(char(c));
            std::fclose(f);
        }
        return text;
    };
    const std::string written = readAll(path);
    EXPECT_NE(written.find("Begin taxa;"), std::string::npos) << written;
    EXPECT_NE(written.find("interleave"), std::string::npos) << written;
    std::remove(path.c_str());
    ASSERT_EQ(run(echo + "\n"), 0) << display();
    EXPECT_EQ(readAll(path), written);
}

// A nested recoding question cancelled cancels the export: nothing is
// written or echoed, and every value goes back.
TEST_F(ProgramDialogBadInput, CancellingTheRecodingQuestionCancelsTheExport) {
    loadData();
    ASSERT_EQ(run(kFourStateData), 0) << display();
    gReplaceFile = false; // each command starts without it
    const auto before = optionValues(kListExport);
    const int first = lineCount();
    hlExpectDialog("PhylipExport", [](HlDialogDriver& d) {
        d.click(7);
        d.pressCancel();
    });
    EXPECT_EQ(exportFromMenu(), -1);
    EXPECT_EQ(optionValues(kListExport), before);
    FILE* written = std::fopen(exportedFilePath().c_str(), "r");
    EXPECT_EQ(written, nullptr) << "no file";
    if (written != nullptr) std::fclose(written);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();
}

// "Change Default Directory..." asks for a folder, starting at the current
// directory, and makes the folder chosen the current directory as cd does;
// a file is not taken, and Cancel changes nothing.
TEST_F(ProgramDialogBadInput, TheFolderChooserChangesTheCurrentDirectory) {
    FileSpec start;
    ASSERT_NE(getCurrentDirSpec(&start), nullptr);
    const std::string startPath = start.path;
    const std::string folder = dialog_test::tempDir() + "dialog_folder";
    mkdir(folder.c_str(), 0755);
    const std::string file = folder + "/not_a_folder.txt";
    if (FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);

    int first = lineCount();
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        EXPECT_TRUE(f.isFolderChooser());
        EXPECT_EQ(f.fileName(), startPath) << "it starts at the current directory";
        f.cancel();
    });
    EXPECT_EQ(doChangeDirectoryCmd(), -1);
    FileSpec now;
    ASSERT_NE(getCurrentDirSpec(&now), nullptr);
    EXPECT_EQ(std::string(now.path), startPath);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();

    first = lineCount();
    hlExpectFileDialog([&](HlFileDialogDriver& f) {
        EXPECT_NE(f.choose(file), 0) << "a file is no folder";
        EXPECT_EQ(f.choose(folder), 0);
    });
    EXPECT_EQ(doChangeDirectoryCmd(), 0);
    ASSERT_NE(getCurrentDirSpec(&now), nullptr);
    EXPECT_NE(std::string(now.path).find("dialog_folder"), std::string::npos) << now.path;
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l + " ";
    EXPECT_NE(shown.find("Current directory set to"), std::string::npos) << shown;
    EXPECT_EQ(hlUnscriptedCount(), 0);
    changeCurrentDirectory(startPath.c_str());
}

// The splash window shows the version line and stays up for a second at
// least; a second removal, like one without the window, returns at once.
TEST_F(ProgramDialogBadInput, TheSplashWindowShowsTheVersionForASecond) {
    const size_t windows = hlWindows().size();
    showSplashWindow();
    ASSERT_EQ(hlWindows().size(), windows + 1);
    char version[64];
    makeVersionString(version, sizeof version);
    bool shown = false;
    for (const PlatformWindow* w : hlWindows())
        for (const PlatformControl* c : w->controls)
            if (w->visible && (c->title + c->text).rfind(std::string("Version ") + version, 0) == 0)
                shown = true;
    EXPECT_TRUE(shown) << "the version line";
    const auto start = std::chrono::steady_clock::now();
    removeSplashWindow();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    EXPECT_EQ(hlWindows().size(), windows);
    const auto again = std::chrono::steady_clock::now();
    removeSplashWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));
}

// Held down, the mouse button keeps the splash window up past its second;
// the window goes soon after the button is let go.
TEST_F(ProgramDialogBadInput, TheSplashWindowStaysUpWhileTheMouseButtonIsHeld) {
    const size_t windows = hlWindows().size();
    hlSetKeyDown(kKeyMouseButton, true);
    showSplashWindow();
    ASSERT_EQ(hlWindows().size(), windows + 1);
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int64_t> releasedMs{-1};
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        releasedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        hlSetKeyDown(kKeyMouseButton, false);
    });
    removeSplashWindow();
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    user.join();
    EXPECT_GE(tookMs, releasedMs.load()) << "removed before the button was let go";
    EXPECT_EQ(hlWindows().size(), windows);
}

// The about box shows the version and leads to the credits and on to the
// citation, whose button puts exactly the citation shown on the clipboard;
// none of them echoes anything.
TEST_F(ProgramDialogBadInput, TheAboutBoxLeadsToTheCitationOnTheClipboard) {
    char version[64];
    makeVersionString(version, sizeof version);
    std::string citation;
    const int first = lineCount();
    hlExpectDialog("AboutVorn", [&](HlDialogDriver& d) {
        EXPECT_EQ(d.text(6).rfind(std::string("Version ") + version, 0), 0u) << d.text(6);
        EXPECT_FALSE(d.text(7).empty()) << "the notice line";
        hlExpectDialog("AboutVornInfoCredits", [&](HlDialogDriver& info) {
            EXPECT_FALSE(info.text(9).empty()) << "the acknowledgements";
            hlExpectDialog("Citation", [&](HlDialogDriver& c) {
                citation = c.text(4);
                EXPECT_NE(citation.find(version), std::string::npos) << citation;
                EXPECT_EQ(c.text(5), std::string("You should also mention the specific version used (") +
                                         version + ") in your methods section.");
                c.click(2);
                EXPECT_TRUE(c.pressOK());
            });
            info.click(2);
            EXPECT_TRUE(info.pressOK());
        });
        d.click(2);
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(aboutVornDlg(), 0);
    EXPECT_EQ(hlUnscriptedCount(), 0);
    EXPECT_EQ(hlDialogsRun(), (std::vector<std::string>{"AboutVorn", "AboutVornInfoCredits", "Citation"}));
    EXPECT_FALSE(citation.empty());
    EXPECT_EQ(hlClipboard(), citation);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();
}

// Cancelling the distance dialog of the replicates cancels the analysis:
// the resampling and clustering options go back and nothing is echoed or
// run.
TEST_F(ProgramDialogBadInput, CancellingTheReplicatesDistanceDialogCancelsTheAnalysis) {
    loadData();
    ASSERT_EQ(run("set criterion=distance;\n"), 0);
    const auto resampling = optionValues(kListResamplingDialog);
    const auto clustering = optionValues(kListNJ);
    const int first = lineCount();
    hlExpectDialog("Bootstrap", [](HlDialogDriver& d) {
        d.click(22);
        d.setText(15, "3");
        hlExpectDialog("NJ_UPGMA", [](HlDialogDriver& nj) {
            nj.click(7);
            nj.click(5);
            nj.pressCancel();
        });
        EXPECT_TRUE(d.pressOK());
    });
    EXPECT_EQ(fromMenu<doBootstrapCmd>(), -1);
    EXPECT_EQ(optionValues(kListResamplingDialog), resampling);
    EXPECT_EQ(optionValues(kListNJ), clustering);
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l;
    EXPECT_EQ(shown.find("Bootstrap"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("replicates"), std::string::npos) << shown;
}

// "compare-2" compares two different constraint trees: the same tree twice
// is refused and the dialog stays open.
TEST_F(ProgramDialogBadInput, Compare2NeedsTwoDifferentTrees) {
    loadData();
    ASSERT_EQ(run(kTwoConstraintTrees), 0);
    const auto before = optionValues(kListPermute);
    const int first = lineCount();
    hlExpectDialog("PTP", [](HlDialogDriver& d) {
        d.click(6);
        d.pick(13, 1);
        EXPECT_FALSE(d.pressOK());
        EXPECT_TRUE(d.open());
        d.pressCancel();
    });
    EXPECT_EQ(fromMenu<doPermuteCmd>(), -1);
    std::string shown;
    for (const auto& l : linesFrom(first))
        shown += l + " ";
    EXPECT_NE(shown.find("You must specify two different constraint trees for the \"compare-2\" test."),
              std::string::npos)
        << shown;
    EXPECT_EQ(optionValues(kListPermute), before);
}

// Without a data set the distance, permutation, quartet and export commands
// chosen from a menu say what is missing, show no dialog and run nothing.
TEST_F(ProgramDialogBadInput, DistanceCommandsWithoutDataSaySoAndRunNothing) {
    const std::vector<WithoutData> cases = {
        {"StarDecomp", fromMenu<doStarDecompCmd>, kListStarDecomp,
         "This operation is not allowed when there are fewer than 2 nondeleted taxa."},
        {"SaveDist", fromMenu<doExportDistCmd>, kListSaveDist,
         "The \"SaveDist\" command is only valid when an active DATA or CHARACTERS block exists."},
        {"Permute", fromMenu<doPermuteCmd>, kListPermute, "No character-data are currently available."},
        {"HomPart", fromMenu<doPartHomTest>, kListHomPart, "No character-data are currently available."},
        {"SVDQuartets", fromMenu<doSVDQuartetsCmd>, kListSVDQuartets,
         "The \"SVDQuartets\" command is only valid when an active DATA or CHARACTERS block exists."},
        {"Puzzle", fromMenu<doPuzzleCmd>, kListPuzzle, "No character-data are currently available."},
        {"Export", fromMenu<doExportCmd>, kListExport, "No character-data are currently available."}};
    expectSaysSoAndRunsNothing(cases);
}

} // namespace
