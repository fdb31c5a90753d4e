// Writing the program's carried DLLs into the user's folder and loading
// them, the Windows version tests and small window operations.
#include "zek/gui/windows/win_resources.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kProgramFolder = "VORN";

} // namespace

int getAppDataFolder(char folder[kAppPathSize], const char* fileName, char path[kAppPathSize]) {
    char appData[MAX_PATH + 1] = "";
    if (!SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE) || appData[0] == '\0') return 1;
    const int n = std::snprintf(folder, kAppPathSize, "%s\\%s", appData, kProgramFolder);
    if (n < 0 || n >= kAppPathSize) return 1;
    if (fileName != nullptr && path != nullptr) {
        const int m = std::snprintf(path, kAppPathSize, "%s\\%s", folder, fileName);
        if (m < 0 || m >= kAppPathSize) return 1;
    }
    return 0;
}

int writeResourceToFile(HMODULE module, int number, const char* path) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), "BINARY");
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    if (bytes == nullptr || size == 0 || path == nullptr) return 1;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    bool ok = false;
    if (HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, size, nullptr)) {
        if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size)) {
            std::memcpy(view, bytes, size);
            ok = FlushViewOfFile(view, size) != 0;
            UnmapViewOfFile(view);
        }
        CloseHandle(mapping);
    }
    CloseHandle(file);
    // A part-written DLL would be taken for the real one by the next start.
    if (!ok) DeleteFileA(path);
    return ok ? 0 : 1;
}

HMODULE loadResourceDLLFrom(const char* folder, const char* name, int number) {
    char path[kAppPathSize] = "";
    if (folder != nullptr && std::snprintf(path, sizeof path, "%s\\%s", folder, name) < kAppPathSize) {
        if (HMODULE module = LoadLibraryA(path)) return module;
        CreateDirectoryA(folder, nullptr);
        if (writeResourceToFile(GetModuleHandleA(nullptr), number, path) == 0)
            if (HMODULE module = LoadLibraryA(path)) return module;
    }
    if (HMODULE module = LoadLibraryA(name)) return module;
    char message[256];
    std::snprintf(message, sizeof message, "A required DLL file (%s) was not found.", name);
    MessageBoxA(nullptr, message, "Error loading DLL", MB_OK);
    return nullptr;
}

HMODULE loadResourceDLL(const char* name, int number) {
    char folder[kAppPathSize];
    char path[kAppPathSize];
    return loadResourceDLLFrom(getAppDataFolder(folder, name, path) == 0 ? folder : nullptr, name, number);
}

namespace {

bool isVersionAtLeast(DWORD major, DWORD minor, WORD servicePack) {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wServicePackMajor = servicePack;
    DWORDLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&v, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, condition) != 0;
}

} // namespace

bool isVistaOrLater() {
    return isVersionAtLeast(6, 0, 0);
}

bool isXPOrLater() {
    return isVersionAtLeast(5, 1, 0);
}

bool getWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
    if (placement == nullptr) return false;
    placement->length = sizeof(WINDOWPLACEMENT); // 44 bytes in 32- and 64-bit Windows alike
    return GetWindowPlacement(window, placement) != 0;
}

void setWindowStyle(HWND window, LONG_PTR style) {
    SetWindowLongPtrA(window, GWL_STYLE, style);
}

WNDPROC subclassWindow(HWND window, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(procedure)));
}

HWND getFirstChildWindow(HWND window) {
    return GetWindow(window, GW_CHILD);
}

// ---- dialog resources --------------------------------------------------------------------------

namespace {

// Dialogs opened from a menu row and without a caption of their own take the
// row's text; those opened by a button, the button's.
const std::vector<DialogTitles>& dialogTitles() {
    static const std::vector<DialogTitles> titles{
        {"AboutVorn", "About VORN", {}},
        {"AboutVornInfoCredits", "Info and Credits", {}},
        {"AgreementDlg", "Agreement", {}},
        {"AutoModel", "Automated model selection", {}},
        {"AutoPartition", "Automated Partitioning", {}},
        {"Bootstrap", "Bootstrap/Jackknife Analysis", {}},
        {"BranchAndBound", "Branch-and-Bound Search", {}},
        {"ChangeDefaults", "Change Defaults/Settings", {}},
        {"CharMatFmt", "Character Matrix Format", {}},
        {"ChooseAssum", "Choose Assumption Sets", {}},
        {"Citation", "Citing VORN", {}},
        {"ClockChecker", "Automated Clock Tests", {}},
        {"CondenseTrees", "Tree Condensing", {}},
        {"ConsensusTrees", "Compute Consensus", {}},
        {"CustomDist", "Custom Submodel", {}},
        {"CustomGTR", "Custom GTR submodel", {}},
        {"DScores", "Distance Scores", {}},
        {"DSet",
         "Distance Settings",
         {"Objective Function", "Neg. Branch Lengths", "A.S.R.V.", "Missing/Ambig", "Other"}},
        {"DefaultMode", "Default Mode", {}},
        {"DefineOutgroup", "Define Outgroup", {}},
        {"DelTaxTreeWng", "Deleted Taxa and Trees in Memory", {}},
        {"DeleteTaxa", "Delete/Restore Taxa", {}},
        {"DescribeTrees", "Describe Trees", {}},
        {"Exhaustive", "Exhaustive Search", {}},
        {"FDOptions", "Tree-Score Frequency Distribution", {}},
        {"Filter", "New Filter", {}},
        {"GammaPlot", "Gamma Distribution", {}},
        {"GenerateTrees", "Generate Trees", {}},
        {"GetTreeOpt", "Get Trees Options", {}},
        {"HSearch",
         "Heuristic Search",
         {"General", "Starting trees", "Stepwise addition", "Branch swapping", "Misc"}},
        {"HennigExport", "Hennig86 Export", {}},
        {"ImportSymbols", "Additional Import Options", {}},
        {"IncludeExclude", "Include/Exclude Characters", {}},
        {"LScores", "Likelihood Scores", {}},
        {"LSet",
         "Likelihood Settings",
         {"Substitution Rates", "State Frequencies", "Across-Site Rates", "Starting Values", "Optimization",
          "Other"}},
        {"LogOutput", "Log Output", {}},
        {"MergeTaxa", "Merge Taxa", {}},
        {"NJ_UPGMA", "Neighbor Joining/UPGMA", {}},
        {"NexusOptions", "Nexus Format", {}},
        {"PScores", "Parsimony Scores", {}},
        {"PSet",
         "Parsimony Settings",
         {"General", "Optimization", "Stepmatrices", "Multistate taxa", "Gaps"}},
        {"PTP", "Permutation Tests", {}},
        {"PairDiffs", "Pairwise Base Differences", {}},
        {"PartHomTest", "Partition Homogeneity (ILD) Test", {}},
        {"PhylipExport", "PHYLIP Export", {}},
        {"PreviewTrees", "Preview/Print trees", {}},
        {"Puzzle", "Quartet Puzzling", {}},
        {"RandTrees", "Evaluate Random Trees", {}},
        {"ResetOptions", "Reset All Options", {}},
        {"ReweightChars", "Reweight Characters", {}},
        {"RootingOptions", "Rooting Options", {}},
        {"RootingQuery", "Root Trees", {}},
        {"SKHTests", "Likelihood-Based Topology Tests", {}},
        {"SaveTreeOpt", "Options for Saving Trees", {}},
        {"SVDQuartets", "SVDQuartets", {}},
        {"SaveDistOptions", "Distance File Options", {}},
        {"SearchPrefs", "General Tree-Search Options", {}},
        {"Semigraphics", "Semigraphics", {}},
        {"SetCharTypes", "Set Character Types", {}},
        {"SetCharWts", "Set Character Weights", {}},
        {"SetMaxtrees", "Set Maxtrees", {}},
        {"ShowCharStatus", "Show Character Status", {}},
        {"ShowConstrs", "Show Constraints", {}},
        {"ShowRecon", "Show Reconstructions", {}},
        {"ShowTaxStatus", "Show Taxon Status", {}},
        {"ShowTrees", "Show Trees", {}},
        {"SplashWindow", "Starting VORN", {}},
        {"StarDecomp", "Star Decomposition Search", {}},
        {"StartupPrefs", "Startup Preferences", {}},
        {"TreeDist", "Tree-to-Tree Distances", {}},
        {"TreeDrawing", "Tree Drawing", {}},
        {"TreeTitleText", "Tree Title Text", {}},
        {"TreefileText", "Add Comments", {}},
        {"TreesPerPage", "Multiple Pages/Tree or Trees/Page", {}},
        {"WarningErrorPrefs", "Warnings and Errors", {}},
    };
    return titles;
}

} // namespace

const DialogTitles* dialogTitlesOf(const std::string& name) {
    for (const DialogTitles& t : dialogTitles())
        if (name == t.name) return &t;
    return nullptr;
}

namespace {

// Headings first, then their buttons; a field after the button or label it
// belongs to.
constexpr int L = kPlaceNewLine, C = kPlaceNewColumn, B = kPlaceBlankCell, X = kPlaceCell, I = kPlaceIndent,
              N = kPlaceNarrowCell;

// The substitution matrix of the custom models: the class labels a to f
// heading the columns, then a row of six class buttons (one radio group)
// after each substitution's label; before and after it the dialog's other
// items.
std::vector<int> substitutionMatrix(std::vector<int> order, const std::vector<int>& after) {
    order.insert(order.end(), {L, B});
    for (int column = 10; column <= 15; ++column)
        order.insert(order.end(), {N, column});
    for (int row = 0; row < 6; ++row) {
        order.insert(order.end(), {L, X, 4 + row});
        for (int column = 0; column < 6; ++column)
            order.insert(order.end(), {N, 16 + 7 * row + column});
    }
    order.push_back(L);
    order.insert(order.end(), after.begin(), after.end());
    return order;
}

const std::vector<std::pair<const char*, std::vector<int>>>& placementOrders() {
    static const std::vector<std::pair<const char*, std::vector<int>>> orders{
        {"Bootstrap", {4,  13, 5,  6,  8,  9,  10, 11, 12, 14, 15, 16, 17, C,  18,
                       19, 20, 21, 22, 29, 25, 24, 28, 26, 30, 31, 32, 33, 34, 35}},
        {"HSearch",
         {// General: "( ) all trees <= score [6]", "( ) [7] best trees"
          13, 8, 9, 6, 10, 7, 12, 14, 15, L, 16, 17, 18, 20, 21,
          // Starting trees: "( ) Use tree # [22] through # [23]"
          30, 24, 25, 26, 27, 22, 29, 23, L, 34, 31, 32, 35,
          // Stepwise addition
          50, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 51, 52, 53, 47, 48, 49,
          // Branch swapping
          59, 54, 55, 56, 57, 67, 60, 61, 62, 63, 64, 65, I, 66, 68, 69, 70, 71, 72, 73, I, 74, 75, 76, I, 77,
          78, 79, 80,
          // Misc: the interval under its check box
          82, 83, I, 84, 85, 86, 87, 88}},
        {"LSet",
         {// Substitution rates, with the rate matrix's upper triangle under
          // "Set to:"
          34, 7, 8, 9, 11, 12, 13, 6, 15, C, 32, 22, 23, I, B, X, 26, X, 27, X, 28, I, X, 29, 16, 17, 18, I,
          X, 30, B, 19, 20, I, X, 31, B, B, X, 21, L, 33, 25, L, 35,
          // State frequencies, the frequencies under "Set to:"
          40, 41, 42, 43, I, X, 46, 36, X, 48, 37, I, X, 47, 38, X, 49, X, 39, L, 45, 53, 50, 51, C, 60, 54,
          55, 56, 57, 58,
          // Across-site rates
          67, 69, 70, 68, 72, 63, 61, 64, 62, 65, 90, C, 89, 73, 74, 76, 78, 79, 77, 81, 82, 83, 84, 85, 86,
          // Starting values
          102, 91, I, 95, I, 96, 92, I, 97, I, 98, I, 99, 93, 101, C, 108, 103, I, 104, 105, 106, 107, 112,
          109, 110,
          // Optimization
          125, 113, I, 116, I, 117, 114, 119, 120, 121, 122, 123, 124, C, 129, 126, 127, 130, 131, 132, 134,
          135, 136, 137, 139}},
        // "( ) set to [4]", "( ) all trees less than or equal to score [9]"
        {"BranchAndBound", {8, 5, 6, 4, 13, 10, 11, 9, 14, 15, 16, 31, C, 30, 24, 25, 26, 27, 28, 17, 18, L}},
        {"CharMatFmt", {7, 4, 5}},
        // A label before each set menu.
        {"ChooseAssum", {8, 3, L, 9, 4, L, 10, 5, L, 11, 6}},
        // The trees; the criteria; the partition, and under it the exclusion
        // with its two thresholds, the second "by [14] or more" with its
        // criterion under it.
        {"ClockChecker", {4,  5, 6, C,  21, 22, 23, 24, 25, 7,  8, I,  9, I,  I, 10,
                          13, I, I, 11, 14, 15, I,  I,  I,  16, X, 17, X, 18, X, 19}},
        {"CustomDist", substitutionMatrix({3}, {58, 59, 60})},
        {"CustomGTR", substitutionMatrix({3}, {})},
        {"DescribeTrees", {4, 5, 6, 7, 8, 19, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23}},
        // "( ) all trees less than or equal to score [11]", "( ) Histogram with [4] classes"
        {"Exhaustive", {15, 12, 13, 11, 16, 10, 5, 4, 8, 6, 9, 17, 18, L}},
        {"FDOptions", {8, 4, 3, 7, 5, 9}},
        // "( ) Randomly permute taxon labels on tree [12]"
        {"GenerateTrees", {4, 5, 6, 12, 8, 9, 11, 13, 14, 15, 16, 17, 18, L}},
        // "( ) Trees from [7] through [8]", the Venn diagram in a column of its own
        {"GetTreeOpt", {3, 4, 5, 9, 10, 7, 12, 8, C, 13, 15}},
        // The first group's heading is numbered after the dialog's other items.
        {"NexusOptions", {22}},
        // Three columns: the trees, the pairwise tests, the measures
        {"PScores", {20,  21, 22, 24, 25, 26,  27, 28, C,  4,  5,  6,  7, 23,
                     100, 9,  10, 11, C,  101, 12, 14, 15, 16, 17, 18, 19}},
        {"ReweightChars", {4, 5, 6, 7, 9, 14, 10, 11, 12, 15, 16, 17, 18}},
        // Under each method what belongs to it ("Lundberg: AncStates = [22]");
        // the outgroup's choices under their headings, each with the picture
        // of its rooted form.
        {"RootingOptions", {4, 5, I, 20, 6, I, 200, 22, 7, I, 23, 16, 12, 9, 13, 10, 14, 11, 19, 18, 17}},
        // "( ) Evaluate random quartets: [7]" with the exception under it,
        // the bootstrap's settings and the file formats under their check
        // boxes.
        {"SVDQuartets", {4, 5,  7, I,  8,  9,  10, 11, 12, 14, I,  15, 16, I,  17, 18, 19, 20, 21, I, 22,
                         X, 23, C, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 37, 38, I,  39, 40, 41, 42}},
        // "Types" above its buttons, "( ) Assign weight: [9]"
        {"SetCharTypes", {3, 4, 5, 6, 7, 14, 8, 9, 10, 11, 12}},
        {"SetCharWts", {3, 4, 5, 6, 7, 8, 10, 9, 11, 12, 13}},
        // "Maxtrees: [5]", "( ) Automatically increase by [6]"
        {"SetMaxtrees", {4, 5, 11, 7, 8, 9, 6}},
        {"ShowCharStatus", {6, 3, 4, 10, 7, 8}},
        {"ShowRecon", {3, 4, 5, 6, 7, 8, 9, 13, 10, 11}},
        {"ShowTaxStatus", {3, 4, 10, 7, 8}},
        // "( ) Each tree to reference tree number: [4]"
        {"TreeDist", {8, 5, 6, 4, 9, 10, 11, 12, 13}},
        // Each mode's rows and columns below its button, the count and the
        // gap under them; the grid in a column of its own
        {"TreesPerPage", {3, I, 6, 7, I, 8, 9, 4, I, 10, 11, I, 12, 13, 15, 16, 17, 18, C, 14}},
        // The range of trees to save: "( ) Trees [18] through [20]"
        {"SaveTreeOpt", {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 21, 22, 18, 19, 20}},
    };
    return orders;
}

} // namespace

const std::vector<int>& dialogPlacementOrder(const std::string& name) {
    static const std::vector<int> none;
    for (const auto& [dialog, order] : placementOrders())
        if (name == dialog) return order;
    return none;
}

namespace {

struct ItemLookRow {
    const char* dialog;
    int item;
    ItemLook look;
};

const ItemLookRow kItemLooks[] = {
    {"RootingOptions", 9, ItemLook::PolytomyRoot},
    {"RootingOptions", 10, ItemLook::ParaphyleticOutgroup},
    {"RootingOptions", 11, ItemLook::MonophyleticOutgroup},
    {"RootingOptions", 17, ItemLook::SingleOutgroupPolytomy},
    // A further outgroup choice and a box without a caption, neither filled
    // nor shown by the dialog.
    {"RootingOptions", 21, ItemLook::Hidden},
    {"RootingOptions", 29, ItemLook::Hidden},
};

// A tree of a picture: tips "o" (outgroup) and "i" (ingroup) in Newick
// parentheses.
struct FormNode {
    std::vector<FormNode> children;
    bool outgroup = false;
};

FormNode parseForm(const char*& s) {
    FormNode node;
    if (*s != '(') {
        node.outgroup = *s == 'o';
        ++s;
        return node;
    }
    ++s;
    node.children.push_back(parseForm(s));
    while (*s == ',') {
        ++s;
        node.children.push_back(parseForm(s));
    }
    ++s; // ')'
    node.outgroup =
        std::all_of(node.children.begin(), node.children.end(), [](const FormNode& c) { return c.outgroup; });
    return node;
}

int formDepth(const FormNode& node) {
    int depth = 0;
    for (const FormNode& c : node.children)
        depth = std::max(depth, formDepth(c) + 1);
    return depth;
}

int formTips(const FormNode& node) {
    int tips = node.children.empty() ? 1 : 0;
    for (const FormNode& c : node.children)
        tips += formTips(c);
    return tips;
}

struct FormGeometry {
    int left, right, top, tipGap, depth;
    HPEN outgroup, ingroup;
};

int formX(const FormNode& node, int level, const FormGeometry& g) {
    return node.children.empty() ? g.right : g.left + level * (g.right - g.left) / std::max(g.depth, 1);
}

void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Draws the node's branches to its children (a cladogram, the root at the
// left, the tips at the right) and returns its height.
int drawForm(HDC dc, const FormNode& node, int level, int* nextTip, const FormGeometry& g) {
    if (node.children.empty()) return g.top + (*nextTip)++ * g.tipGap;
    const int x = formX(node, level, g);
    int first = 0, last = 0;
    for (size_t k = 0; k < node.children.size(); ++k) {
        const FormNode& child = node.children[k];
        const int y = drawForm(dc, child, level + 1, nextTip, g);
        SelectObject(dc, child.outgroup ? g.outgroup : g.ingroup);
        line(dc, x, y, formX(child, level + 1, g) + 1, y);
        if (k == 0) first = y;
        last = y;
    }
    SelectObject(dc, node.outgroup ? g.outgroup : g.ingroup);
    line(dc, x, first, x, last + 1);
    return (first + last) / 2;
}

} // namespace

std::vector<const LabelFrame*> dialogLabelFrames(const std::string& name) {
    // The rooting options' "Otherwise" box round the single-outgroup choice.
    static const LabelFrame frames[] = {{"RootingOptions", 19, {18}}};
    std::vector<const LabelFrame*> found;
    for (const LabelFrame& f : frames)
        if (name == f.dialog) found.push_back(&f);
    return found;
}

ItemLook dialogItemLook(const std::string& name, int item) {
    for (const ItemLookRow& row : kItemLooks)
        if (row.item == item && name == row.dialog) return row.look;
    return ItemLook::Plain;
}

void drawItemPicture(HDC dc, const RECT& r, ItemLook look, bool enabled) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const char* form = nullptr;
    switch (look) {
    case ItemLook::PolytomyRoot:
        form = "(o,o,((i,i),i))";
        break;
    case ItemLook::ParaphyleticOutgroup:
        form = "(o,(o,((i,i),i)))";
        break;
    case ItemLook::MonophyleticOutgroup:
        form = "((o,o),((i,i),i))";
        break;
    case ItemLook::SingleOutgroupPolytomy:
        form = "(o,(i,i),i)";
        break;
    default:
        return;
    }
    const FormNode root = parseForm(form);
    const int tips = formTips(root);
    const int height = r.bottom - r.top, width = r.right - r.left;
    const int tipGap = std::max(2, (height - 6) / std::max(tips - 1, 1));
    const int top = r.top + (height - tipGap * (tips - 1)) / 2;
    // The outgroup in red, the ingroup in the text colour; both grey while
    // the choice is not available.
    const COLORREF ingroup = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    const COLORREF outgroup = enabled ? RGB(200, 0, 0) : ingroup;
    const int thickness = std::max(1, tipGap / 5);
    FormGeometry g{int(r.left) + width / 8,
                   int(r.right) - width / 8,
                   top,
                   tipGap,
                   formDepth(root),
                   CreatePen(PS_SOLID, thickness, outgroup),
                   CreatePen(PS_SOLID, thickness, ingroup)};
    HGDIOBJ old = SelectObject(dc, g.ingroup);
    int nextTip = 0;
    const int y = drawForm(dc, root, 0, &nextTip, g);
    // The root's stem.
    SelectObject(dc, root.outgroup ? g.outgroup : g.ingroup);
    line(dc, int(r.left) + width / 16, y, g.left + 1, y);
    SelectObject(dc, old);
    DeleteObject(g.outgroup);
    DeleteObject(g.ingroup);
}
