// Every program dialog on a loaded data set: it shows the current option
// values; the items a user changes (on every pane) and OK give an echoed
// command exactly as the dialog builds it; that command typed at the prompt
// is accepted by the real parser and leaves the same option values; the
// dialog's own run printed what the typed command prints; Cancel puts every
// value back.  Numeric fields refuse text, out-of-range and empty values
// and keep the dialog open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_settings.h"
#include "src/gui/program_dialogs.h"
#include "tests/src/gui/program_dialog_fixture.h"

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
        if (echo.empty() && line.rfind("vorn> ", 0) == 0) line.erase(0, 6);
        echo += (echo.empty() ? "" : " ") + line;
        if (!line.empty() && line.back() == ';') {
            ++i;
            break;
        }
    }
    if (rest != nullptr) rest->assign(lines.begin() + std::ptrdiff_t(i), lines.end());
    return echo;
}

// Output lines without blank lines and the in-memory input's own
// beginning and end.
std::vector<std::string> commandOutput(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (!l.empty() && l != "Processing Python code..." &&
            l != "Processing of input file \"stdin\" completed.")
            out.push_back(l);
    return out;
}

struct DialogCase {
    const char* name;                                // the case
    const char* window;                              // the dialog's definition
    int listId;                                      // the options it edits
    int (*open)();                                   // opens it
    const char* setup;                               // commands run first, after the data
    std::function<void(HlDialogDriver&)> checkShown; // what it shows at factory values
    std::function<void(HlDialogDriver&)> change;     // the user's changes
    const char* echo;                                // the command it echoes
};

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
    };
    return all;
}

class ProgramDialogs : public dialog_test::ProgramDialogTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ProgramDialogs, EchoIsAcceptedByTheParserAndRunsWhatItSays) {
    const DialogCase& c = cases()[GetParam()];
    loadData();
    ASSERT_EQ(run(c.setup), 0) << display();
    const auto before = optionValues(c.listId);
    CmdParamList* opened = allocAndSaveParamVals(c.listId);
    ASSERT_NE(opened, nullptr);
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
    const auto afterDialog = optionValues(c.listId);
    EXPECT_NE(afterDialog, before);

    // The echoed command typed at the prompt, from the values the dialog
    // opened with, is accepted and leaves the same values.
    restoreCmdParamVals(opened);
    destroyCmdParamList(opened);
    ASSERT_EQ(optionValues(c.listId), before);
    const int typedFirst = lineCount();
    EXPECT_EQ(run(std::string(c.echo) + "\n"), 0) << display();
    EXPECT_EQ(optionValues(c.listId), afterDialog);
    // What the dialog printed after its echo is what the typed command
    // printed.
    EXPECT_EQ(commandOutput(linesFrom(typedFirst)), commandOutput(dialogOutput)) << display();
}

TEST_P(ProgramDialogs, CancelPutsEveryValueBack) {
    const DialogCase& c = cases()[GetParam()];
    loadData();
    ASSERT_EQ(run(c.setup), 0) << display();
    const auto before = optionValues(c.listId);
    const int first = lineCount();
    hlExpectDialog(c.window, [&](HlDialogDriver& d) {
        c.change(d);
        d.pressCancel();
    });
    EXPECT_EQ(c.open(), -1);
    EXPECT_EQ(optionValues(c.listId), before);
    EXPECT_TRUE(linesFrom(first).empty() || linesFrom(first) == std::vector<std::string>{""}) << display();
}

// With no data set open each of these dialogs still edits its options (as
// the typed commands do): whatever it echoes is accepted by the parser and
// leaves the values the dialog left.
TEST_P(ProgramDialogs, WithoutDataTheEchoIsStillWhatTheParserAccepts) {
    const DialogCase& c = cases()[GetParam()];
    if (c.setup[0] != '\0') GTEST_SKIP() << "the case needs data of its own";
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

class ProgramDialogBadInput : public dialog_test::ProgramDialogTest {};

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
    fields.push_back(
        {"CharMatFmt", charMatrixFmtDlg, kListSet, [](HlDialogDriver&) {}, 12, "", "cmColWidth"});
    fields.push_back(
        {"CharMatFmt", charMatrixFmtDlg, kListSet, [](HlDialogDriver&) {}, 12, "99999999999", "cmColWidth"});
    loadData();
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

} // namespace
