// The definitions of the program's dialogs as item tables: each item by
// number, kind and caption, from which every platform makes the dialog (the
// layout is the platform's; here only what an item is matters).
#include <vector>

#include "src/gui/program_dialogs.h"
#include "src/gui/tree_plot.h"
#include "zek/gui/dialog_definitions.h"

namespace {

using K = HlKind;

// The functions below share one pattern: hlDefineDialog gets the dialog's name, its items and,
// where there is a third argument, the item number of the Help button. Code that works on an open
// dialog, such as initDlgRadioButtonRun or createDlgTreeList, takes item numbers and not places in
// the list, so a number can't change here without the same change in the dialog's handler. A
// RadioGroup item has no caption: it stands for the choice among a set of RadioButton items and is
// addressed by a number of its own.
void defineChangeDefaults() {
    // These numbers are the ones changeDefaultsDlg and chgDefltsDlgHandler are written for. Item 3
    // has no fixed caption because its text names the command whose defaults are being changed.
    // The three actions count from 0, so an action is its button's number minus 4: item 4 is
    // action 0 (save), item 5 is action 1 and item 6 is action 2, the last two being those that
    // replace the option values. Item 8 is a separate check box outside group 7. There is no Help
    // button, hence no third argument.
    hlDefineDialog("ChangeDefaults", {{3, K::StaticText, nullptr},
                                      {4, K::RadioButton, "Save current settings as new startup defaults"},
                                      {5, K::RadioButton, "Restore startup defaults"},
                                      {6, K::RadioButton, "Restore factory settings"},
                                      {7, K::RadioGroup, nullptr},
                                      {8, K::CheckBox, "Also reset startup defaults to factory settings"}});
}

// Long captions are split into adjacent string literals, which the compiler joins into one. The
// blank before the closing quote of the first part is therefore needed: without it item 25 would
// read "internal nodes(" and item 31 "multiplestates as:". An item's entry holds no pane, so the
// comments naming the panes are the one place in this table that tells which items belong
// together.
void definePSet() {
    // Each radio group has the number right after its last button, which gives the members by
    // counting back: group 16 covers 13 to 15, group 23 covers 20 to 22, group 26 covers 24 and
    // 25. A button added to a group would take the group's own number, so the group and the items
    // after it would have to move, along with the code that uses them. Items 3 to 5 stand before
    // the first pane: the two buttons and the tab control itself.
    hlDefineDialog(
        "PSet",
        {{3, K::PushButton, "Defaults..."},
         {4, K::PushButton, "Help"},
         {5, K::Tab, nullptr},
         // General
         {6, K::CheckBox, "Use Goloboff criterion"},
         {7, K::StaticText, "K ="},
         {8, K::EditText, nullptr},
         {9, K::CheckBox, "Include \"uninformative\" characters in total score"},
         {10, K::CheckBox, "Emulate \"PeeWee\" (not recommended)"},
         {11, K::StaticText, nullptr},
         {12, K::CheckBox, "Collapse branches"},
         {13, K::RadioButton, "If maximum length is zero"},
         {14, K::RadioButton, "If minimum length is zero (\"amb-\")"},
         {15, K::RadioButton, "If MPR-sets are identical (\"amb=\")"},
         {16, K::RadioGroup, nullptr},
         {17, K::CheckBox, "Include ancestor in searches:"},
         {18, K::Popup, nullptr},
         // Optimization
         {19, K::StaticText,
          "Choose method for optimizing ordered (Wagner) and unordered (Fitch) characters:"},
         {20, K::RadioButton, "Accelerated transformation (ACCTRAN)"},
         {21, K::RadioButton, "Delayed transformation (DELTRAN)"},
         {22, K::RadioButton, "Minimum F-value (MINF)"},
         {23, K::RadioGroup, nullptr},
         // Stepmatrices
         {24, K::RadioButton, "Limit internal-node state assignments to states observed in terminal taxa"},
         {25, K::RadioButton,
          "Allow assignment of states not observed in terminal taxa to internal nodes "
          "(\"short-cuts\")"},
         {26, K::RadioGroup, nullptr},
         {27, K::RadioButton, "All states in stepmatrix"},
         {28, K::RadioButton,
          "Only those states that can be identified as potential shortcuts by the \"3 + 1\" test"},
         {29, K::RadioGroup, nullptr},
         {30, K::StaticText, "Candidates for state assigment"},
         // Multistate taxa
         {31, K::StaticText,
          "When one or more taxa are coded as having multiple states, interpret multiple "
          "states as:"},
         {32, K::RadioButton, "uncertainty"},
         {33, K::RadioButton, "polymorphism"},
         {34, K::RadioButton, "variable (respect \"()\" versus \"{}\")"},
         {35, K::RadioGroup, nullptr},
         {36, K::StaticText, "\"Minimum\" values used for calculating CI, RI, and RC:"},
         {37, K::RadioButton, "Minimum-possible single-character lengths"},
         {38, K::RadioButton, "Character \"ranges\""},
         {39, K::RadioGroup, nullptr},
         // Gaps
         {40, K::StaticText, "Treatment of \"gap\" states:"},
         {41, K::RadioButton, "\"Missing data\""},
         {42, K::RadioButton, "\"New state\" (5th base or 21st amino acid)"},
         {43, K::RadioGroup, nullptr}},
        4);
}

// Two separate choices are made here: the rooting method (5 to 7, group 8) and the form the root
// takes with an outgroup (12 to 14, group 15). Items 16 and 19 are plain captions that state the
// condition under which other items matter, so the table alone enables or disables nothing; that
// is left to code working on the open dialog.
void defineRootingOptions() {
    // The numbering has gaps: 25 to 28 are not used, and 29 and 200 lie outside the main run. A
    // loop from the first number to the last would meet numbers that have no item. The third
    // argument is 24 because Help has that number, although it is not the highest in the table.
    hlDefineDialog("RootingOptions",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::StaticText, "Choose method for rooting unrooted trees:"},
                    {5, K::RadioButton, "Outgroup"},
                    {6, K::RadioButton, "Lundberg:"},
                    {7, K::RadioButton, "Midpoint"},
                    {8, K::RadioGroup, nullptr},
                    {9, K::StaticText, nullptr},
                    {10, K::StaticText, nullptr},
                    {11, K::StaticText, nullptr},
                    {12, K::RadioButton, "Root tree at internal node with basal polytomy"},
                    {13, K::RadioButton, "Make outgroup paraphyletic with respect to ingroup"},
                    {14, K::RadioButton, "Make outgroup a monophyletic sister group to ingroup"},
                    {15, K::RadioGroup, nullptr},
                    {16, K::StaticText, "If more than one outgroup taxon present"},
                    {17, K::StaticText, nullptr},
                    {18, K::CheckBox, "Root tree at internal node with basal polytomy anyway"},
                    {19, K::StaticText, "Otherwise"},
                    {20, K::PushButton, "Define Outgroup..."},
                    {21, K::StaticText, nullptr},
                    {22, K::Popup, nullptr},
                    {23, K::CheckBox, "Use user-supplied branch lengths"},
                    {24, K::PushButton, "Help"},
                    {29, K::StaticText, nullptr},
                    {200, K::StaticText, "AncStates ="}},
                   24);
}

// The items on the panes are numbered by hundreds: those of the first pane start at 101, the
// second at 201, and so on up to 501 for the fifth. Number / 100 thus gives the pane, counted from
// 1: item 313 is on pane 3, item 404 on pane 4. Items 3 to 16 give 0 and belong to no pane; they
// are the buttons, the choice of distance and the tab control. A new pane item should stay within
// its hundred to keep this true.
void defineDSet() {
    // Some choices hang below a button of another group and so need a group of their own, as one
    // group can hold just one chosen member. The power for weighted least squares (108 to 110,
    // group 111) refines button 102, the treatment of negative lengths (204 to 206, group 207)
    // completes the sentence of button 202, and the kind of sites (306 and 307, group 308)
    // completes that of button 304. Choosing in the inner group leaves the outer group's value as
    // it is.
    hlDefineDialog(
        "DSet",
        {{3, K::PushButton, "Defaults..."},
         {4, K::PushButton, "Help"},
         {5, K::StaticText, "Choose Distance"},
         {6, K::RadioButton, "Standard distances"},
         {7, K::RadioButton, "DNA/RNA distances"},
         {8, K::RadioButton, "RFLP/AFLP distances"},
         {9, K::RadioButton, "User-input distance"},
         {10, K::RadioGroup, nullptr},
         {11, K::Popup, nullptr},
         {12, K::Popup, nullptr},
         {13, K::Popup, nullptr},
         {14, K::StaticText, "Length ="},
         {15, K::EditText, nullptr},
         {16, K::Tab, nullptr},
         // Objective Function
         {101, K::RadioButton, "Unweighted least squares (power = 0)"},
         {102, K::RadioButton, "Weighted least squares"},
         {103, K::RadioButton, "Exponentially weighted least squares with P' ="},
         {104, K::RadioButton, "Weighted least squares with user-supplied weights matrix"},
         {105, K::RadioButton, "Balanced minimum evolution (BME)"},
         {106, K::RadioButton, "Minimum evolution (ME/OLS)"},
         {107, K::RadioGroup, nullptr},
         {108, K::RadioButton, "Inverse weighting (power = 1)"},
         {109, K::RadioButton, "Fitch-Margoliash criterion (power = 2)"},
         {110, K::RadioButton, "Weight using power ="},
         {111, K::RadioGroup, nullptr},
         {112, K::EditText, nullptr},
         {113, K::EditText, nullptr},
         // Neg. Branch Lengths
         {201, K::RadioButton, "Constrain negative branch lengths to be nonnegative"},
         {202, K::RadioButton, "Allow negative branch lengths.  When calculating tree scores:"},
         {203, K::RadioGroup, nullptr},
         {204, K::RadioButton, "Leave alone"},
         {205, K::RadioButton, "Set to zero"},
         {206, K::RadioButton, "Set to absolute value"},
         {207, K::RadioGroup, nullptr},
         {208, K::CheckBox, "Collapse branches of effectively zero length when searching"},
         // A.S.R.V.
         {301, K::StaticText, "Proportion of sites assumed to be invariable ="},
         {302, K::EditText, nullptr},
         {303, K::RadioButton, "Remove in equal proportions for each base"},
         {304, K::RadioButton, "Remove in proportion to state frequencies estimated from"},
         {305, K::RadioGroup, nullptr},
         {306, K::RadioButton, "all sites"},
         {307, K::RadioButton, "constant sites only"},
         {308, K::RadioGroup, nullptr},
         {309, K::StaticText, "Rates for variable sites:"},
         {310, K::RadioButton, "Equal"},
         {311, K::RadioButton, "Gamma, shape ="},
         {312, K::RadioGroup, nullptr},
         {313, K::EditText, nullptr},
         // Missing/Ambig
         {401, K::StaticText, "Treatment of \"missing-data\" cells (including gaps) and ambiguity codes:"},
         {402, K::RadioButton, "Distribute proportionally to unambiguous changes"},
         {403, K::RadioButton, "Ignore sites for affected pairwise comparisons"},
         {404, K::RadioGroup, nullptr},
         // Other
         {501, K::StaticText, "Estimate/Count:"},
         {502, K::RadioButton, "All substitutions"},
         {503, K::RadioButton, "Transversions only"},
         {504, K::RadioButton, "Transitions only"},
         {505, K::RadioButton, "Ti/Tv ratio"},
         {506, K::RadioGroup, nullptr},
         {507, K::StaticText, "Multiplier for undefined distances:"},
         {508, K::EditText, nullptr},
         {509, K::StaticText, "N-k in denominator:"},
         {510, K::RadioButton, "k=1"},
         {511, K::RadioButton, "k = number of non-zero-length branches"},
         {512, K::RadioGroup, nullptr},
         {513, K::StaticText, "Increase k by"},
         {514, K::EditText, nullptr},
         {515, K::StaticText, "(to allow for additional fitted parameters)"},
         {516, K::StaticText, "%SD variants"},
         {517, K::StaticText, "Output precision for scores:"},
         {518, K::EditText, nullptr},
         {519, K::StaticText, "decimals"}},
        4);
}

// The six substitution rows (AC, AG, AT, CG, CT, GT) of six class buttons
// each, a row a radio group, that the custom distance and the custom GTR
// submodel share, with their row and column labels.
void appendSubstClassRows(std::vector<HlItemDef>& items) {
    // The order is part of the contract with initSubstClassRows, showSubstClassRows and
    // readSubstClassRows, whose classes[6] arrays run A-C, A-G, A-T, C-G, C-T, G-T. Swapping two
    // entries would leave the numbers intact but put the wrong label beside a row, so that a class
    // would be shown for another substitution than the one it is stored for.
    static const char* const kRows[6] = {"A <--> C", "A <--> G", "A <--> T",
                                         "C <--> G", "C <--> T", "G <--> T"};
    // The same six letters serve twice, as the column headings and as the captions of the buttons
    // below them. Being string literals, they live as long as the program, so the pointers placed
    // in the items stay valid after this function returns.
    static const char* const kClasses[6] = {"a", "b", "c", "d", "e", "f"};
    // Row labels take 4 to 9, so the label of row 5, G-T, is item 9. Item 3 stays free for the
    // caller, which puts its instruction text there.
    for (int row = 0; row < 6; ++row)
        items.push_back({4 + row, K::StaticText, kRows[row]});
    // Column headings take 10 to 15. The first class button can therefore be 16, which is where
    // the numbering of the rows below starts.
    for (int c = 0; c < 6; ++c)
        items.push_back({10 + c, K::StaticText, kClasses[c]});
    // A row uses seven numbers, six buttons and their group, so the six rows fill 16 to 57.
    // Together with the twelve labels this function appends 54 items numbered 4 to 57 without a
    // gap. Callers must keep their own items out of that range; both use 3 and numbers from 58 on.
    for (int row = 0; row < 6; ++row) {
        // Gives 22, 29, 36, 43, 50 and 57 for rows 0 to 5, the group numbers the row functions of
        // the dialogs expect. The step of 7 is the six buttons plus the group itself; a seventh
        // class would change both the step and the first group number.
        const int group = 22 + 7 * row;
        // The buttons sit directly before their group, from group - 6 to group - 1. For C-T, row
        // 4, the group is 50 and the buttons are 44 to 49, so class "c" (c = 2) is item 46. The
        // offset of a button from the first of its row is thus the index of its class.
        for (int c = 0; c < 6; ++c)
            items.push_back({group - 6 + c, K::RadioButton, kClasses[c]});
        // One group for each row makes the six choices independent: several substitution types can
        // be put in the same class, which a group across rows would not allow.
        items.push_back({group, K::RadioGroup, nullptr});
    }
}

// The custom distance's classes and its base frequencies.
void defineCustomDist() {
    // The caller's own items come first in the vector and the shared rows are appended after them,
    // so 58 to 62 stand before 4 to 57 in the list. That does no harm to code that addresses items
    // by number. The base frequency choice is group 61 with buttons 59 and 60.
    std::vector<HlItemDef> items = {{3, K::StaticText, "Assign each substitution type to a class."},
                                    {58, K::StaticText, "Base frequencies:"},
                                    {59, K::RadioButton, "Assume equal (frequency of each base = 1/4)"},
                                    {60, K::RadioButton, "Use empirical base frequencies"},
                                    {61, K::RadioGroup, nullptr},
                                    {62, K::PushButton, "Help"}};
    // Adds to the vector and removes nothing, so it must run before the vector is passed on.
    // Afterwards the 6 items above and the 54 of the rows cover 3 to 62 with each number used
    // once.
    appendSubstClassRows(items);
    // The third argument, 62, is the Help button listed above. The rest of the dialog is found
    // through the row numbers shared with "CustomGTR", so the same row functions can work on
    // either dialog.
    hlDefineDialog("CustomDist", items, 62);
}

// The likelihood settings on six panes, and the custom GTR submodel's
// classes.
void defineLSet() {
    // All panes share one run of numbers, unlike "DSet", so an item added in the middle can't take
    // the next number without moving everything behind it. Number 88 is not used. Captions repeat
    // across panes ("Estimate", "Set to:", "Previous"), which means that an item can be told from
    // its namesakes by number alone: "Estimate" is 12, 22, 42, 69 and 78. Item 8 writes the
    // not-equal sign as an escape, which keeps the source ASCII; its bytes in the string depend on
    // the compiler's execution character set.
    hlDefineDialog(
        "LSet",
        {{3, K::PushButton, "Defaults..."},
         {4, K::PushButton, "Help"},
         {5, K::Tab, nullptr},
         // Substitution Rates
         {6, K::EditText, nullptr},
         {7, K::RadioButton, "All rates equal (\"1 ST\")"},
         {8, K::RadioButton, "Ti rate \u2260 Tv rate (\"2 ST\")"},
         {9, K::RadioButton, "General time reversible (\"6 ST\")"},
         {10, K::RadioGroup, nullptr},
         {11, K::StaticText, "Ti/Tv ratio:"},
         {12, K::RadioButton, "Estimate"},
         {13, K::RadioButton, "Set to:"},
         {14, K::RadioGroup, nullptr},
         {15, K::PushButton, "Previous"},
         {16, K::EditText, nullptr},
         {17, K::EditText, nullptr},
         {18, K::EditText, nullptr},
         {19, K::EditText, nullptr},
         {20, K::EditText, nullptr},
         {21, K::StaticText, "1"},
         {22, K::RadioButton, "Estimate"},
         {23, K::RadioButton, "Set to:"},
         {24, K::RadioGroup, nullptr},
         {25, K::PushButton, "Specify submodel..."},
         {26, K::StaticText, "C"},
         {27, K::StaticText, "G"},
         {28, K::StaticText, "T"},
         {29, K::StaticText, "A"},
         {30, K::StaticText, "C"},
         {31, K::StaticText, "G"},
         {32, K::StaticText, "Rate matrix:"},
         {33, K::PushButton, "Previous"},
         {34, K::StaticText, "Nucleotide models"},
         {35, K::Popup, nullptr},
         // State Frequencies
         {36, K::EditText, nullptr},
         {37, K::EditText, nullptr},
         {38, K::EditText, nullptr},
         {39, K::StaticText, nullptr},
         {40, K::RadioButton, "Use empirical frequencies"},
         {41, K::RadioButton, "Assume equal frequencies"},
         {42, K::RadioButton, "Estimate"},
         {43, K::RadioButton, "Set to:"},
         {44, K::RadioGroup, nullptr},
         {45, K::PushButton, "Previous"},
         {46, K::StaticText, "A ="},
         {47, K::StaticText, "G ="},
         {48, K::StaticText, "C ="},
         {49, K::StaticText, "T ="},
         {50, K::RadioButton, "Hasegawa-Kishino-Yano (1985)"},
         {51, K::RadioButton, "Felsenstein (1984)"},
         {52, K::RadioGroup, nullptr},
         {53, K::StaticText, "Two-ST model variant for unequal frequencies"},
         {54, K::RadioButton, "Use empirical frequencies"},
         {55, K::RadioButton, "Assume equal frequencies"},
         {56, K::RadioButton, "Estimate (not working yet)"},
         {57, K::RadioButton, "User-defined (not working yet)"},
         {58, K::RadioButton, "Intrinsic"},
         {59, K::RadioGroup, nullptr},
         {60, K::StaticText, "Amino-acid models"},
         // Across-Site Rates
         {61, K::Popup, nullptr},
         {62, K::Popup, nullptr},
         {63, K::RadioButton, "Partition:"},
         {64, K::RadioButton, "Rate-set:"},
         {65, K::RadioButton, "Use previous estimate"},
         {66, K::RadioGroup, nullptr},
         {67, K::StaticText, "Proportion of invariable sites:"},
         {68, K::EditText, nullptr},
         {69, K::RadioButton, "Estimate"},
         {70, K::RadioButton, "Set to:"},
         {71, K::RadioGroup, nullptr},
         {72, K::PushButton, "Previous"},
         {73, K::RadioButton, "Equal rates for all sites"},
         {74, K::RadioButton, "Gamma distribution"},
         {75, K::RadioGroup, nullptr},
         {76, K::StaticText, "Shape parameter:"},
         {77, K::EditText, nullptr},
         {78, K::RadioButton, "Estimate"},
         {79, K::RadioButton, "Set to:"},
         {80, K::RadioGroup, nullptr},
         {81, K::PushButton, "Previous"},
         {82, K::StaticText, "Number of rate categories:"},
         {83, K::EditText, nullptr},
         {84, K::StaticText, "Represent category rates by:"},
         {85, K::RadioButton, "Mean"},
         {86, K::RadioButton, "Median"},
         {87, K::RadioGroup, nullptr},
         {89, K::StaticText, "Variable sites"},
         {90, K::CheckBox, "Site-specific rates"},
         // Starting Values
         {91, K::RadioButton, "Parsimony-based fit (\"Parsfit\")"},
         {92, K::RadioButton, "Least-squares method"},
         {93, K::RadioButton, "Use arbitrary length ="},
         {94, K::RadioGroup, nullptr},
         {95, K::CheckBox, "AccTran optimization"},
         {96, K::StaticText, "(faster but less effective)"},
         {97, K::StaticText, "Distance:"},
         {98, K::RadioButton, "Jukes-Cantor"},
         {99, K::RadioButton, "Maximum likelihood"},
         {100, K::RadioGroup, nullptr},
         {101, K::EditText, nullptr},
         {102, K::StaticText, "Starting branch lengths for non-clock models"},
         {103, K::CheckBox, "Reject trees if approximate"},
         {104, K::StaticText, "likelihood exceeds target by more than"},
         {105, K::EditText, nullptr},
         {106, K::StaticText, "%"},
         {107, K::CheckBox, "Dynamically readjust this limit if necessary"},
         {108, K::StaticText, "\"Approximation limit\" for searches"},
         {109, K::RadioButton, "Obtain using parsimony-based approximations"},
         {110, K::RadioButton, "Use arbitrary values"},
         {111, K::RadioGroup, nullptr},
         {112, K::StaticText, "Starting values for other parameters"},
         // Optimization
         {113, K::RadioButton, "Iterative one-dimensional:"},
         {114, K::RadioButton, "Multidimensional"},
         {115, K::RadioGroup, nullptr},
         {116, K::RadioButton, "Newton's method"},
         {117, K::RadioButton, "Brent's method"},
         {118, K::RadioGroup, nullptr},
         {119, K::StaticText, "Maximum number of smoothing passes ="},
         {120, K::EditText, nullptr},
         {121, K::StaticText, "Single-precision tolerance factor for score comparisons ="},
         {122, K::EditText, nullptr},
         {123, K::StaticText, "Double-precision tolerance factor for score comparisons ="},
         {124, K::EditText, nullptr},
         {125, K::StaticText, "Branch-length optimization"},
         {126, K::RadioButton, "Brent-Powell \"Praxis\" method"},
         {127, K::RadioButton, "L-BFGS"},
         {128, K::RadioGroup, nullptr},
         {129, K::StaticText, "Multidimensional parameter optimizer"},
         {130, K::StaticText, "Numerical precision:"},
         {131, K::RadioButton, "Double"},
         {132, K::RadioButton, "Single"},
         {133, K::RadioGroup, nullptr},
         {134, K::CheckBox, "Use SIMD vectorization (SSE)"},
         {135, K::CheckBox, "Use multithreading "},
         {136, K::RadioButton, "Choose number of threads automatically"},
         {137, K::RadioButton, "Number of threads ="},
         {138, K::RadioGroup, nullptr},
         {139, K::EditText, nullptr},
         // Other
         {140, K::CheckBox, "Enforce molecular clock"},
         {141, K::StaticText, "Parameterization:"},
         {142, K::RadioButton, "Thorne"},
         {143, K::RadioButton, "RelAge"},
         {144, K::RadioButton, "Rambaut"},
         {145, K::RadioGroup, nullptr},
         {146, K::CheckBox, "Use user-input branch lengths when evaluating user-trees"},
         {147, K::CheckBox, "Collapse branches of effectively zero length when searching"},
         {148, K::CheckBox,
          "Perform likelihood-ratio test for zero-length branches when trees are \"described\""},
         {149, K::RadioButton, "Full"},
         {150, K::RadioButton, "Crude"},
         {151, K::RadioGroup, nullptr},
         {152, K::CheckBox,
          "Show marginal probabilities of all base assignments when ancestral states are reconstructed"},
         {153, K::StaticText, "Estimation of ancestral states:"},
         {154, K::RadioButton, "Marginal"},
         {155, K::RadioButton, "Joint"},
         {156, K::RadioGroup, nullptr}},
        4);
    // Two items of its own are enough here, since this dialog asks for classes and nothing else.
    // Help is 58, the first number after the shared rows, where "CustomDist" has a caption
    // instead; code common to both dialogs must not use numbers from 58 on.
    std::vector<HlItemDef> items = {{3, K::StaticText, "Assign each substitution type to a rate class."},
                                    {58, K::PushButton, "Help"}};
    // Gives the same 54 items as for "CustomDist", so the six groups are again 22 to 57 in steps
    // of 7. A change to the shared rows changes both dialogs at once.
    appendSubstClassRows(items);
    // Defined together with "LSet", whose item 25 is the "Specify submodel..." button. The name
    // passed here has to differ from "CustomDist", because the two tables give item 58 different
    // meanings.
    hlDefineDialog("CustomGTR", items, 58);
}

// The tree score dialogs.
void defineScoreDialogs() {
    // The buttons 9 to 11 have group 30, not the next number, 12, which is a check box. Counting
    // back from the group would therefore give the wrong members; the run has to be named by its
    // first button and length, as in initDlgRadioButtonRun(dialog, 30, 9, 3). Numbers 8 and 13 are
    // not used, and 100 and 101 are headings. The tree list is 22 and its "All" button 21, the
    // numbers that createDlgTreeList and enableDlgTreeListItems take.
    hlDefineDialog("PScores",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::CheckBox, "Show overall tree lengths and/or fit measures"},
                    {5, K::StaticText, "Pairwise tests:"},
                    {6, K::CheckBox, "Kishino-Hasegawa"},
                    {7, K::CheckBox, "Nonparametric"},
                    {9, K::RadioButton, "None"},
                    {10, K::RadioButton, "Only characters whose lengths vary over trees"},
                    {11, K::RadioButton, "All nonconstant characters"},
                    {12, K::CheckBox, "Show range (over trees) only"},
                    {14, K::CheckBox, "Tree length"},
                    {15, K::CheckBox, "Consistency index"},
                    {16, K::CheckBox, "Retention index"},
                    {17, K::CheckBox, "Rescaled consistency index"},
                    {18, K::CheckBox, "Homoplasy index"},
                    {19, K::CheckBox, "Goloboff-fits"},
                    {20, K::StaticText, "Trees:"},
                    {21, K::PushButton, "All"},
                    {22, K::List, nullptr},
                    {23, K::CheckBox, "Show calculation details for nonparametric tests"},
                    {24, K::CheckBox, "Sort trees"},
                    {25, K::CheckBox, "Show means"},
                    {26, K::CheckBox, "Save scores to text file"},
                    {27, K::CheckBox, "Suppress main display output"},
                    {28, K::PushButton, "Parsimony Settings..."},
                    {29, K::PushButton, "Help"},
                    {30, K::RadioGroup, nullptr},
                    {100, K::StaticText, "Individual character output"},
                    {101, K::StaticText, "Measures to show"}},
                   29);
    // The list is item 5 and "All" is item 4, one number before it, as in the other dialogs with a
    // tree list in this function. Three check boxes (7, 10 and 11) each stand for a file of its
    // own, so each needs its own flag and path buffer if it is served by dlgSpecifyOptionalFile,
    // which asks for one file and clears the flag and the box again when its Save dialog is
    // cancelled.
    hlDefineDialog("DScores",
                   {{3, K::StaticText, "Trees:"},
                    {4, K::PushButton, "All"},
                    {5, K::List, nullptr},
                    {6, K::PushButton, "Distance Options..."},
                    {7, K::CheckBox, "Save distance scores to text file"},
                    {8, K::CheckBox, "Suppress main display output"},
                    {9, K::CheckBox, "Show least-squares details"},
                    {10, K::CheckBox, "Save design matrix to file"},
                    {11, K::CheckBox, "Save expected distances to file"},
                    {12, K::PushButton, "Help"}},
                   12);
    // Without a "Trees:" caption the numbers start one lower than in "DScores" and "LScores":
    // "All" is 3 and the list is 4. Code shared by these dialogs must therefore be given both
    // numbers and can't assume them.
    hlDefineDialog("ShowTrees",
                   {{3, K::PushButton, "All"},
                    {4, K::List, nullptr},
                    {5, K::PushButton, "Rooting..."},
                    {6, K::PushButton, "Tree Drawing Options..."},
                    {7, K::CheckBox, "Use user-supplied branch lengths"},
                    {8, K::PushButton, "Help"}},
                   8);
    // Has no radio group: all its options are independent check boxes, so any combination can be
    // set, including none or all of the information criteria 10 to 12. As in "DScores", "All" is 4
    // and the list is 5. Item 18 is a push button, since the topology tests have a set of options
    // too large for a check box.
    hlDefineDialog("LScores",
                   {{3, K::StaticText, "Trees:"},
                    {4, K::PushButton, "All"},
                    {5, K::List, nullptr},
                    {6, K::PushButton, "Likelihood Settings..."},
                    {7, K::CheckBox, "Sort trees by likelihood score"},
                    {8, K::CheckBox, "Calculate likelihood of unconstrained model"},
                    {9, K::StaticText, "Show information criteria:"},
                    {10, K::CheckBox, "AIC"},
                    {11, K::CheckBox, "AICc"},
                    {12, K::CheckBox, "BIC"},
                    {13, K::CheckBox, "Show likelihoods for each site"},
                    {14, K::CheckBox, "Show relative contribution for each rate category (if applicable)"},
                    {15, K::CheckBox, "Store site-likelihoods as character-weights"},
                    {16, K::CheckBox, "Save likelihood scores (and parameter estimates) to text file"},
                    {17, K::CheckBox, "Suppress main display output"},
                    {18, K::PushButton, "Topology tests (KH, SH, AU)..."},
                    {19, K::PushButton, "Help"}},
                   19);
    // The distribution (6 and 7, group 8) and the number of tails (10 and 11, group 12) are two
    // choices under one test, so any pairing of them is possible. The seed in item 20 is a text
    // field because a seed may be one number or four joined by colons, the form readDlgSeed
    // accepts; a filter for whole numbers would keep the colons out. Item 13 has no caption in the
    // table.
    hlDefineDialog("SKHTests",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::CheckBox, "Kishino-Hasegawa test"},
                    {5, K::StaticText, "Null distribution:"},
                    {6, K::RadioButton, "Normal approximation"},
                    {7, K::RadioButton, "Bootstrap"},
                    {8, K::RadioGroup, nullptr},
                    {9, K::StaticText, "P values:"},
                    {10, K::RadioButton, "One-tailed"},
                    {11, K::RadioButton, "Two-tailed"},
                    {12, K::RadioGroup, nullptr},
                    {13, K::StaticText, nullptr},
                    {14, K::CheckBox, "Shimodaira-Hasegawa test"},
                    {15, K::CheckBox, "Shimodaira Approximately Unbiased (AU) test"},
                    {16, K::CheckBox, "Use Resampling of Estimated Log Likelihoods (RELL)"},
                    {17, K::StaticText, "Number of bootstrap replicates:"},
                    {18, K::EditText, nullptr},
                    {19, K::StaticText, "Seed:"},
                    {20, K::EditText, nullptr},
                    {21, K::PushButton, "Help"}},
                   21);
}

// The display options for searches appear twice, in a dialog of their own and among the items of
// "HSearch". Both tables list the seven items in the same order, so a number in the first plus 78
// gives the one in the second: 4 becomes 82, 7 becomes 85 and 10 becomes 88. Adding an option to
// one of them breaks this match unless the other follows.
void defineSearchDialogs() {
    // Items 5 to 8 read as one sentence around a field: output the progress "every", the number
    // typed in 7, "seconds". The field has no caption, so its meaning comes from its neighbours,
    // and changing one of these captions changes how the number is understood.
    hlDefineDialog("SearchPrefs",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::CheckBox, "Show status window during searches"},
                    {5, K::CheckBox, "Output search progress to display buffer and/or log file"},
                    {6, K::StaticText, "every"},
                    {7, K::EditText, nullptr},
                    {8, K::StaticText, "seconds"},
                    {9, K::CheckBox, "Close status window automatically at end of search"},
                    {10, K::CheckBox, "Beep when search finishes"},
                    {11, K::PushButton, "Help"}},
                   11);
    // Several lines on the panes are built from pieces: 72 to 76 read "Save no more than", field
    // 73, "trees >= score", field 75, "(each rep)". Button 10 and check boxes 60 and 63 have no
    // caption in the table. Group 11 covers 8 to 10, group 28 covers 24 to 27, group 40 covers 36
    // to 39 and group 58 covers 54 to 57. The constraint items 14 to 20 come in the same order as
    // 17 to 23 of the exact searches, three numbers lower, so code for them needs a first number
    // as parameter.
    hlDefineDialog(
        "HSearch",
        {{3, K::PushButton, "Defaults..."},
         {4, K::PushButton, "Help"},
         {5, K::Tab, nullptr},
         // General
         {6, K::EditText, nullptr},
         {7, K::EditText, nullptr},
         {8, K::RadioButton, "optimal trees only"},
         {9, K::RadioButton, "all trees less than or equal to score"},
         {10, K::RadioButton, nullptr},
         {11, K::RadioGroup, nullptr},
         {12, K::StaticText, "best trees"},
         {13, K::StaticText, "Keep"},
         {14, K::CheckBox, "Enforce topological constraints"},
         {15, K::Popup, nullptr},
         {16, K::StaticText, "Keep trees that..."},
         {17, K::RadioButton, "are"},
         {18, K::RadioButton, "are NOT"},
         {19, K::RadioGroup, nullptr},
         {20, K::StaticText, "...compatible with constraints"},
         {21, K::PushButton, "Set MaxTrees..."},
         // Starting trees
         {22, K::EditText, nullptr},
         {23, K::EditText, nullptr},
         {24, K::RadioButton, "Get by stepwise addition"},
         {25, K::RadioButton, "Get by neighbor joining"},
         {26, K::RadioButton, "Use trees in memory"},
         {27, K::RadioButton, "Use tree #"},
         {28, K::RadioGroup, nullptr},
         {29, K::StaticText, "through #"},
         {30, K::StaticText, "Starting trees for branch-swapping"},
         {31, K::RadioButton, "Swap on best only"},
         {32, K::RadioButton, "Swap on all"},
         {33, K::RadioGroup, nullptr},
         {34, K::StaticText, "When multiple starting trees exist"},
         {35, K::CheckBox, "Retain all trees initially in memory"},
         // Stepwise addition
         {36, K::RadioButton, "simple"},
         {37, K::RadioButton, "closest"},
         {38, K::RadioButton, "asis"},
         {39, K::RadioButton, "random"},
         {40, K::RadioGroup, nullptr},
         {41, K::StaticText, "reference taxon:"},
         {42, K::EditText, nullptr},
         {43, K::StaticText, "# reps:"},
         {44, K::EditText, nullptr},
         {45, K::StaticText, "seed:"},
         {46, K::EditText, nullptr},
         {47, K::CheckBox, "Show running status report"},
         {48, K::CheckBox,
          "Save optimal trees from each replicate, even if they are not optimal over all replicates"},
         {49, K::CheckBox, "Start from random trees (not just addition sequence)"},
         {50, K::StaticText, "Addition sequence"},
         {51, K::StaticText, "Hold"},
         {52, K::EditText, nullptr},
         {53, K::StaticText, "tree(s) at each step"},
         // Branch swapping
         {54, K::RadioButton, "no swapping"},
         {55, K::RadioButton, "NNI"},
         {56, K::RadioButton, "SPR"},
         {57, K::RadioButton, "TBR"},
         {58, K::RadioGroup, nullptr},
         {59, K::StaticText, "Swapping algorithm"},
         {60, K::CheckBox, nullptr},
         {61, K::EditText, nullptr},
         {62, K::StaticText, "seconds"},
         {63, K::CheckBox, nullptr},
         {64, K::EditText, nullptr},
         {65, K::StaticText, "rearrangements"},
         {66, K::CheckBox, "Apply limits to each replicate"},
         {67, K::StaticText, "Stop search after"},
         {68, K::CheckBox, "Reconnection limit ="},
         {69, K::EditText, nullptr},
         {70, K::CheckBox, "Save multiple trees (MulTrees)"},
         {71, K::CheckBox, "Use steepest descent"},
         {72, K::CheckBox, "Save no more than"},
         {73, K::EditText, nullptr},
         {74, K::StaticText, "trees >= score"},
         {75, K::EditText, nullptr},
         {76, K::StaticText, "(each rep)"},
         {77, K::CheckBox, "Abort current random-addition replicate if this limit hit"},
         {78, K::StaticText, "When saving N best trees:"},
         {79, K::RadioButton, "Swap on best trees only"},
         {80, K::RadioButton, "Swap on all trees"},
         {81, K::RadioGroup, nullptr},
         // Misc
         {82, K::CheckBox, "Show status window during searches"},
         {83, K::CheckBox, "Output search-progress to display buffer and/or log file"},
         {84, K::StaticText, "every"},
         {85, K::EditText, nullptr},
         {86, K::StaticText, "seconds"},
         {87, K::CheckBox, "Close status window automatically at end of search"},
         {88, K::CheckBox, "Beep when search finishes"}},
        4);
}

// The two exact search dialogs share their constraint items through one local list, and each
// appends it to its own items. Their tables must leave 17 to 23 free for it. The other two dialogs
// have no constraints and are passed to hlDefineDialog directly.
void defineExactSearchDialogs() {
    // Kept const because it is copied twice, and both copies must be equal for the constraints to
    // have the same numbers in both dialogs. Items 19 to 23 form one sentence around the choice
    // "are" or "are NOT" (20 and 21, group 22): "Keep trees that...", the choice, "...compatible
    // with constraints".
    const std::vector<HlItemDef> constraints = {{17, K::CheckBox, "Enforce topological constraints"},
                                                {18, K::Popup, nullptr},
                                                {19, K::StaticText, "Keep trees that..."},
                                                {20, K::RadioButton, "are"},
                                                {21, K::RadioButton, "are NOT"},
                                                {22, K::RadioGroup, nullptr},
                                                {23, K::StaticText, "...compatible with constraints"}};
    // The numbers jump from 16 to 24 to leave room for the seven constraint items. Group 7 covers
    // 5 and 6, group 12 covers 10 and 11, and group 29 covers 24 to 28. The fields 4 and 9 come
    // before the buttons whose value they hold, "set to" and the score limit, so a field's number
    // does not follow that of its button.
    std::vector<HlItemDef> bandb = {{3, K::PushButton, "Defaults..."},
                                    {4, K::EditText, nullptr},
                                    {5, K::RadioButton, "compute via stepwise"},
                                    {6, K::RadioButton, "set to"},
                                    {7, K::RadioGroup, nullptr},
                                    {8, K::StaticText, "Initial upper bound"},
                                    {9, K::EditText, nullptr},
                                    {10, K::RadioButton, "optimal trees only"},
                                    {11, K::RadioButton, "all trees less than or equal to score"},
                                    {12, K::RadioGroup, nullptr},
                                    {13, K::StaticText, "Keep"},
                                    {14, K::CheckBox, "Tree-score frequency distribution only:"},
                                    {15, K::PushButton, "Options..."},
                                    {16, K::CheckBox, "Save all optimal trees (MulTrees)"},
                                    {24, K::RadioButton, "furthest"},
                                    {25, K::RadioButton, "as is"},
                                    {26, K::RadioButton, "simple"},
                                    {27, K::RadioButton, "max-mini"},
                                    {28, K::RadioButton, "max-mini (K)"},
                                    {29, K::RadioGroup, nullptr},
                                    {30, K::StaticText, "Addition sequence"},
                                    {31, K::PushButton, "Set Maxtrees..."},
                                    {32, K::PushButton, "Help"}};
    // Inserts copies at the end, so constraints is unchanged and can be used again below. The 23
    // items above and these 7 make 30, which fill 3 to 32 with no number left out or used twice.
    bandb.insert(bandb.end(), constraints.begin(), constraints.end());
    // Must come after the insertion: the constraint items are not in the vector before it. The
    // Help button is 32, the highest number, although the constraint items stand after it in the
    // list.
    hlDefineDialog("BranchAndBound", bandb, 32);
    // Has the same seven numbers left open as the table above, but nothing else between 17 and 23
    // may be added here either. Outside that range the numbers are its own: item 4 is the number
    // of histogram classes here, not the upper bound, and "Keep" is 15, not 13. Group 7 covers 5
    // and 6, and group 14 covers 12 and 13.
    std::vector<HlItemDef> exhaustive = {{3, K::PushButton, "Defaults..."},
                                         {4, K::EditText, nullptr},
                                         {5, K::RadioButton, "Histogram with"},
                                         {6, K::RadioButton, "Simple bar chart"},
                                         {7, K::RadioGroup, nullptr},
                                         {8, K::StaticText, "classes"},
                                         {9, K::CheckBox, "Save to file"},
                                         {10, K::CheckBox, "Tree-score frequency distribution"},
                                         {11, K::EditText, nullptr},
                                         {12, K::RadioButton, "optimal trees only"},
                                         {13, K::RadioButton, "all trees less than or equal to score"},
                                         {14, K::RadioGroup, nullptr},
                                         {15, K::StaticText, "Keep"},
                                         {16, K::CheckBox, "Save tree scores to file"},
                                         {24, K::PushButton, "Help"}};
    // The 15 items above and the 7 shared ones fill 3 to 24 without a gap, so Help at 24 comes
    // directly after the last constraint item.
    exhaustive.insert(exhaustive.end(), constraints.begin(), constraints.end());
    // The same constraint numbers now hold in both dialogs: 17 is the check box, 18 the pop-up and
    // 22 the group in each, so code for them needs no offset between the two.
    hlDefineDialog("Exhaustive", exhaustive, 24);
    // The histogram items repeat those of "Exhaustive" four numbers higher: the field for the
    // classes is 8 instead of 4, the buttons are 9 and 10, the group is 11 and "Save to file" is
    // 13. There are two file check boxes, one for the frequency distribution (13) and one for the
    // tree scores (15), which must not be taken for each other. The seed is field 7; field 4 is
    // the number of random trees.
    hlDefineDialog("RandTrees",
                   {{3, K::StaticText, "Evaluate"},
                    {4, K::EditText, nullptr},
                    {5, K::StaticText, "random trees"},
                    {6, K::StaticText, "Seed:"},
                    {7, K::EditText, nullptr},
                    {8, K::EditText, nullptr},
                    {9, K::RadioButton, "Histogram with"},
                    {10, K::RadioButton, "Simple bar chart"},
                    {11, K::RadioGroup, nullptr},
                    {12, K::StaticText, "classes"},
                    {13, K::CheckBox, "Save to file"},
                    {14, K::StaticText, "Tree-score frequency distribution"},
                    {15, K::CheckBox, "Save tree scores to file"},
                    {16, K::PushButton, "Help"}},
                   16);
    // Here the field for the classes is 3 and the group of the buttons is 6, one lower than in
    // "Exhaustive". The match ends after "classes" at 7: the heading "Type" takes 8, so "Save to
    // file" is 9, the same number as in "Exhaustive" and not one lower. A single offset therefore
    // does not fit all the items.
    hlDefineDialog("FDOptions",
                   {{3, K::EditText, nullptr},
                    {4, K::RadioButton, "Histogram with"},
                    {5, K::RadioButton, "Simple bar chart"},
                    {6, K::RadioGroup, nullptr},
                    {7, K::StaticText, "classes"},
                    {8, K::StaticText, "Type"},
                    {9, K::CheckBox, "Save to file"},
                    {10, K::PushButton, "Help"}},
                   10);
}

// Each of these dialogs is a small set of program-wide options. Except for "DefaultMode", they
// have the "Defaults..." button at 3, the place it has in all the tables here that contain it, so
// one number serves for binding handleChangeDefaults. "DefaultMode" starts with a caption at 3, so
// binding the handler there by habit would attach it to plain text.
void definePreferenceDialogs() {
    // Item 22 is a heading listed between 3 and 4, so the place in the list and the number
    // disagree; a new item can't be numbered by looking at the last line alone. Number 20 is not
    // used. The four choices are groups 6, 11, 15 and 19, each right after its buttons: group 11
    // has three (8 to 10), the others two.
    hlDefineDialog("NexusOptions",
                   {{3, K::PushButton, "Defaults..."},
                    {22, K::StaticText, "Punctuation in names:"},
                    {4, K::RadioButton, "Don't allow unless contained within single quotes"},
                    {5, K::RadioButton, "Allow (violation of NEXUS standard)"},
                    {6, K::RadioGroup, nullptr},
                    {7, K::StaticText, "Labels made only of digits:"},
                    {8, K::RadioButton, "Don't allow (= NEXUS standard)"},
                    {9, K::RadioButton, "Allow but issue warning"},
                    {10, K::RadioButton, "Allow, do not issue warning"},
                    {11, K::RadioGroup, nullptr},
                    {12, K::StaticText, "Exported data go in a:"},
                    {13, K::RadioButton, "DATA block"},
                    {14, K::RadioButton, "TAXA and CHARACTERS blocks"},
                    {15, K::RadioGroup, nullptr},
                    {16, K::StaticText, "Underscores in names:"},
                    {17, K::RadioButton, "Convert to spaces (= NEXUS standard)"},
                    {18, K::RadioButton, "Keep underscores"},
                    {19, K::RadioGroup, nullptr},
                    {21, K::PushButton, "Help"}},
                   21);
    // The order of the tree is one choice of four (8 to 11, group 12), while 14 to 16 are check
    // boxes that can be combined freely. Numbers 4 to 6 and 13 are not used, so the items can't be
    // walked with a plain count.
    hlDefineDialog("TreeDrawing",
                   {{3, K::PushButton, "Defaults..."},
                    {7, K::StaticText, "Tree Order"},
                    {8, K::RadioButton, "Standard"},
                    {9, K::RadioButton, "\"Ladderize right\""},
                    {10, K::RadioButton, "\"Ladderize left\""},
                    {11, K::RadioButton, "\"Alphabetical\""},
                    {12, K::RadioGroup, nullptr},
                    {14, K::CheckBox, "\"Compressed\" drawing in display window"},
                    {15, K::CheckBox, "Always show taxon numbers"},
                    {16, K::CheckBox, "Never truncate taxon names"},
                    {17, K::PushButton, "Help"}},
                   17);
    // Field 12 has no caption of its own; the text before it, item 11, names it. The choice of
    // labels is group 6 with buttons 4 and 5, and its heading is item 7, after the group and not
    // before it, so a heading's number does not show where its group begins.
    hlDefineDialog(
        "CharMatFmt",
        {{3, K::PushButton, "Defaults..."},
         {4, K::RadioButton, "Always use numeric labels"},
         {5, K::RadioButton, "Use alphanumeric labels if available"},
         {6, K::RadioGroup, nullptr},
         {7, K::StaticText, "Character labels vs. numbers"},
         {8, K::CheckBox, "Use \"equate symbols\" (ambiguity codes) for multiple states where possible"},
         {9, K::CheckBox, "Show excluded characters"},
         {10, K::CheckBox, "Include status information"},
         {11, K::StaticText, "Column width:"},
         {12, K::EditText, nullptr},
         {13, K::PushButton, "Help"}},
        13);
    // Number 4 is not used: the buttons are 5 and 6 and the group is 7. Code that takes the first
    // button to be the one after "Defaults..." would ask for an item that does not exist.
    hlDefineDialog("Semigraphics",
                   {{3, K::PushButton, "Defaults..."},
                    {5, K::RadioButton, "Translate to standard ASCII substitutes"},
                    {6, K::RadioButton, "Leave alone"},
                    {7, K::RadioGroup, nullptr},
                    {8, K::PushButton, "Help"}},
                   8);
    // Item 7 is the one group, for the reaction to unknown input (5 and 6). The warnings 8 to 13
    // and the beeps 15 and 16 are independent check boxes, each with a state of its own. Number 14
    // is not used, so the check boxes are two runs and not one from 8 to 16.
    hlDefineDialog("WarningErrorPrefs",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::StaticText, "On unrecognized commands, options or formats in NEXUS blocks:"},
                    {5, K::RadioButton, "Issue warning and continue"},
                    {6, K::RadioButton, "Stop processing and enter editor"},
                    {7, K::RadioGroup, nullptr},
                    {8, K::CheckBox, "Warn about unrecognized block names"},
                    {9, K::CheckBox, "Warn before resetting the active datafile"},
                    {10, K::CheckBox, "Warn about treefile operations that could delete unsaved trees"},
                    {11, K::CheckBox, "Warn before quitting with unsaved trees"},
                    {12, K::CheckBox, "Warn about rooting status of user-input trees"},
                    {13, K::CheckBox, "Warn about redefinition of names for sets, constraints, etc."},
                    {15, K::CheckBox, "Beep on error and warning messages"},
                    {16, K::CheckBox, "Beep on prompts for input from user"},
                    {17, K::PushButton, "Help"}},
                   17);
    // A single choice of two, group 6 with buttons 4 and 5; there is no field and no check box, so
    // the group's value is all the dialog yields.
    hlDefineDialog("DefaultMode",
                   {{3, K::StaticText, "When VORN needs option settings or other response from user..."},
                    {4, K::RadioButton, "Obtain via dialog box (normal)"},
                    {5, K::RadioButton,
                     "Take a default action (not recommended unless you're sure you know what you're doing)"},
                    {6, K::RadioGroup, nullptr},
                    {7, K::PushButton, "Help"}},
                   7);
}

// The panels of the Open and Save As dialogs of documents: the Open
// dialog's choice of executing or editing the file, and the line breaks the
// file is saved with.
void defineDocumentPanels() {
    // Item numbers start at 2 here, while the tables above start at 3. The two buttons have no
    // RadioGroup item, so there is no group number through which to set or read the choice, and
    // the functions that take a group item can't be used on this table. No third argument is
    // passed, although item 4 is a Help button.
    hlDefineDialog("OpenDocument",
                   {{2, K::RadioButton, "Execute"}, {3, K::RadioButton, "Edit"}, {4, K::PushButton, "Help"}});
    // The caption is item 5 but is listed before the pop-up it belongs to, item 3. The pop-up has
    // no caption and its entries are not part of the table. As in "OpenDocument", Help is item 4
    // and is not passed as a third argument.
    hlDefineDialog("SaveFileAs",
                   {{5, K::StaticText, "Line breaks:"}, {3, K::Popup, nullptr}, {4, K::PushButton, "Help"}});
}

} // namespace

// Has to run before one of these dialogs is opened, since a dialog is made from the table defined
// under its name. The functions above are local to this source file, so a call here is the one way
// to reach them: a new one that is not called from here compiles but leaves its dialogs undefined.
// They share no variables and none reads what another defined, so their order among themselves is
// free.
void defineProgramDialogs() {
    // The dialog behind the "Defaults..." buttons, opened over the dialog that has the button.
    // Without this definition those buttons would have nothing to open, whatever dialog they are
    // in.
    defineChangeDefaults();
    definePSet();
    defineRootingOptions();
    defineDSet();
    defineCustomDist();
    // Also defines "CustomGTR", which therefore has no call of its own in this list.
    defineLSet();
    // Covers "ShowTrees" as well as the score dialogs and "SKHTests", five definitions in one
    // call.
    defineScoreDialogs();
    defineSearchDialogs();
    // Covers four dialogs, with "RandTrees" and "FDOptions" next to the two exact searches.
    defineExactSearchDialogs();
    definePreferenceDialogs();
    defineTreeCommandDialogs();
    defineSupportDialogs();
    defineCharacterDialogs();
    defineAnalysisDialogs();
    defineDistanceTreeDialogs();
    defineResetOptionsDialog();
    defineStartupPrefsDialog();
    // The character, taxon and assumption dialogs.
    defineLogDialog();
    defineTaxonDialogs();
    defineMaxtreesDialog();

    // The tree file and tree comparison dialogs.
    defineTreeIODialogs();
    defineTreeCompareDialogs();
    defineTreeFileDialogs();
    defineFilterDialog();

    // The distance, quartet, import and export dialogs.
    defineExchangeDialogs();
    defineReplicatedTestDialogs();
    defineQuartetDialogs();
    defineAboutDialogs();
    // Local like the first ten calls, although it comes after the others; it defines panels for
    // the file dialogs and not dialogs that stand alone.
    defineDocumentPanels();

    // Comes after the last definition, so whatever it sets up can count on the dialogs of this
    // function being defined.
    initTreePlots();
}
