// The definitions of the program's dialogs on the headless platform: each
// item by number, kind and caption, as the Windows layer's resources define
// them (the layout is the platform's; here only what an item is matters).
#include "src/gui/program_dialogs.h"
#include "zek/gui/headless/headless.h"

namespace {

using K = HlKind;

void defineChangeDefaults() {
    hlDefineDialog("ChangeDefaults", {{3, K::StaticText, nullptr},
                                      {4, K::RadioButton, "Save current settings as new startup defaults"},
                                      {5, K::RadioButton, "Restore startup defaults"},
                                      {6, K::RadioButton, "Restore factory settings"},
                                      {7, K::RadioGroup, nullptr},
                                      {8, K::CheckBox, "Also reset startup defaults to factory settings"}});
}

void definePSet() {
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

void defineRootingOptions() {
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

} // namespace

void defineProgramDialogs() {
    defineChangeDefaults();
    definePSet();
    defineRootingOptions();
}
