/*
 * Reads user-defined character types, keeps them in the active data set's list, and lists or
 * writes them back in NEXUS form. A type is either a character-state tree or a stepmatrix; both
 * end up as a square cost matrix indexed by state number. doUsertypeCmd builds a record apart from
 * the list, repairs a stepmatrix that breaks the triangle inequality, then swaps the record in and
 * redirects the characters and type sets that pointed to the old one. While a transaction is open,
 * displaced records are kept so that rollback can put them back; commit frees them.
 */
#include "src/common/data/user_types.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/engine_calls.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/set_commands.h"
#include "src/common/data/set_menus.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Words are separated by NUL, and the literal's own terminator supplies the empty word that ends
// the list. The order matters: "cstree" is the second word, hence bit 1, or 0x2, in kFmtCSTree
// below.
constexpr const char* kUserTypeFormats = "stepmatrix\0cstree\0realmatrix\0";
constexpr uint32_t kFmtCSTree = 0x2; // bit of "cstree" in kUserTypeFormats
constexpr const char* kMsg404 = "Invalid stepmatrix definition.";
constexpr const char* kMsg418 = "Unbalanced parentheses in character-state-tree definition.";
constexpr const char* kMsg419 = "Invalid character-state-tree definition.";

// Also the type a character falls back to when its user type is removed or no longer fits it.
int32_t gDefaultCharType = kCharUnordered;

// ---- records --------------------------------------------------------------

void freeTreeNodes(UserType* ut) {
    // The nextNode chain links the nodes in order of creation, whatever their depth, so no
    // recursion is needed. The link must be read before its node is freed.
    for (CSTreeNode* node = ut->root; node != nullptr;) {
        CSTreeNode* next = node->nextNode;
        deallocBlock(node);
        node = next;
    }
    ut->root = nullptr;
}

// Allocates the matrices for n states (the float matrix only when asked).
int allocMatrices(UserType* ut, int n, bool withFloat) {
    // nstates has 8 bits, so n may not exceed 255. When an allocation fails, the blocks already
    // obtained stay in ut, and the caller releases them with freeUserType.
    ut->nstates = static_cast<uint8_t>(n);
    ut->symbols = static_cast<char*>(allocBlock(size_t(n) + 1));
    ut->costs = static_cast<int16_t*>(allocArray(sizeof(int16_t), size_t(n) * size_t(n)));
    if (withFloat) ut->fltCosts = static_cast<float*>(allocArray(sizeof(float), size_t(n) * size_t(n)));
    return ut->symbols == nullptr || ut->costs == nullptr || (withFloat && ut->fltCosts == nullptr);
}

// Rows are the "from" state and columns the "to" state: with 4 states, the cost 2 -> 1 is at index
// 2 * 4 + 1 = 9. realValued decides which matrix holds the costs, since the other may be unfilled
// or absent.
bool isInfinite(const UserType* ut, int i, int j) {
    const size_t k = size_t(i) * ut->nstates + size_t(j);
    return ut->realValued ? ut->fltCosts[k] >= kStmFltInfinity : ut->costs[k] >= kStmInfinity;
}

// Rounds to the nearest multiple of eps: 0.37 with eps 0.1 gives floor(3.7 + 0.5) = 4 steps, so
// 0.4. An eps of zero leaves x alone.
double roundToEpsilon(double x, double eps) {
    return eps > 0.0 ? std::floor(x / eps + 0.5) * eps : x;
}

// The cost of a path of two changes as the matrix would store it: rounded to
// the tolerance and to float for real-valued matrices (a float stored above
// the double sum would be lowered again on every pass); a sum past the
// largest storable cost is infinite, since storing it would wrap.
double pathCost(const UserType* ut, double first, double second) {
    // With a tolerance of 0.01, legs of 1.25 and 2.5 give 375 steps, so 3.75 as a float. HUGE_VAL
    // for a sum that is too large means that it cannot be less than an existing cost, so
    // fixupStepmatrix will not store it.
    if (ut->realValued) {
        const float sum = float(roundToEpsilon(first + second, ut->epsilon));
        return sum >= kStmFltInfinity ? HUGE_VAL : double(sum);
    }
    return first + second >= double(kStmInfinity) ? HUGE_VAL : first + second;
}

// Digits after the decimal point of a number as written ("1.50" has 2).
int writtenDecimals(const char* token) {
    const char* point = std::strchr(token, '.');
    if (point == nullptr) return 0;
    int n = 0;
    for (const char* p = point + 1; *p >= '0' && *p <= '9'; ++p)
        ++n;
    return n;
}

// The largest finite off-diagonal cost.
float largestFiniteCost(const UserType* ut) {
    // Stays 0 when there is no finite off-diagonal cost, as in a matrix with one state.
    float largest = 0.0f;
    for (int i = 0; i < ut->nstates; ++i)
        for (int j = 0; j < ut->nstates; ++j)
            if (i != j && !isInfinite(ut, i, j)) largest = std::max(largest, float(stmCost(ut, i, j)));
    return largest;
}

// ---- character-state trees -----------------------------------------------------

// Reads the tree after "=" through its ";".  0, or 1 after an error.
int readCSTree(UserType* ut) {
    // Builds the nodes while reading, then derives the costs from them. "(a,b)c" makes the root,
    // then a and b as its children; the final c labels the root, because ")" has made it current
    // again. The states are numbered by creation, so the symbols become "cab". The depth counter
    // equals the depth of the current node, so it is 0 exactly when current is the root.
    auto* root = static_cast<CSTreeNode*>(allocBlock(sizeof(CSTreeNode)));
    if (root == nullptr) return 1;
    root->symbol = '*';
    // Attached at once so that ut owns the tree on every error return; the caller frees it with
    // freeUserType. Fields not set here, such as the root's edgeMask and child links, are read
    // later, so the block has to come zeroed.
    ut->root = root;
    CSTreeNode* last = root; // the last node created
    CSTreeNode* current = root;
    int nodes = 1;
    int depth = 0;
    bool mayLabel = false; // the character just read may label `current`
    auto addNode = [&](CSTreeNode* parent) -> CSTreeNode* {
        if (nodes >= kMaxCSTreeNodes) {
            errorMsg(
                0,
                "Character-state tree \"%s\" has more than %d states.\tA character-state tree may have at "
                "most %d states (%d edges).",
                ut->name, kMaxCSTreeNodes, kMaxCSTreeNodes, kMaxCSTreeEdges);
            return nullptr;
        }
        auto* node = static_cast<CSTreeNode*>(allocBlock(sizeof(CSTreeNode)));
        if (node == nullptr) return nullptr;
        node->symbol = '*';
        // nodeNum is also the row and column of the state in the matrix, since the chain is later
        // walked in the same order.
        node->nodeNum = nodes++;
        node->parent = parent;
        // The mask holds one bit for each edge between the root and this node; the edge above node
        // n is bit n - 1. The root has no edge and keeps mask 0. The node limit must therefore
        // keep n - 1 below 64.
        node->edgeMask = parent->edgeMask | (uint64_t{1} << (node->nodeNum - 1));
        if (parent->lastChild != nullptr)
            parent->lastChild->nextSib = node;
        else
            parent->firstChild = node;
        parent->lastChild = node;
        // Appends to the creation chain, which freeing, listing and the cost loop use to visit the
        // nodes.
        last->nextNode = node;
        last = node;
        return node;
    };
    for (;;) {
        const int c = readNextDarkChar(nullptr);
        if (c < 0) return errorMsg(114, "%s", kMsg114);
        if (c == '(') {
            current = addNode(current);
            if (current == nullptr) return 1;
            ++depth;
            mayLabel = true;
        } else if (c == ',') {
            // At depth 0 the current node is the root, which has no parent to give a sibling to.
            if (depth == 0) return errorMsg(419, "%s", kMsg419);
            current = addNode(current->parent);
            if (current == nullptr) return 1;
            mayLabel = true;
        } else if (c == ')') {
            if (depth == 0) return errorMsg(418, "%s", kMsg418);
            --depth;
            current = current->parent;
            mayLabel = true;
        } else if (c == ';') {
            if (depth != 0) return errorMsg(418, "%s", kMsg418);
            break;
        } else {
            // A label is a single character: in "(ab)" the b is refused because a has cleared
            // mayLabel. The second test catches a node returned to after it was labelled: in
            // "(a)b(c)d" the d would label the root again.
            if (!mayLabel || current->symbol != '*') return errorMsg(419, "%s", kMsg419);
            current->symbol = static_cast<char>(c);
            mayLabel = false;
        }
    }
    // The matrices can be sized only now, when the number of nodes is known. Nodes without a label
    // keep '*' and still count as states.
    if (allocMatrices(ut, nodes, false) != 0) return 1;
    int i = 0;
    for (const CSTreeNode* a = root; a != nullptr; a = a->nextNode, ++i) {
        ut->symbols[i] = a->symbol;
        int j = 0;
        for (const CSTreeNode* b = root; b != nullptr; b = b->nextNode, ++j) {
            // XOR drops the edges shared by both paths from the root, leaving those between the
            // two nodes. In "(a,b)c" a has mask 1 and b has mask 2, so their distance is
            // popcount(3) = 2, while either is 1 away from c.
            const int16_t d = static_cast<int16_t>(std::popcount(a->edgeMask ^ b->edgeMask));
            ut->costs[size_t(i) * size_t(nodes) + size_t(j)] = d;
            ut->maxCost = std::max(ut->maxCost, float(d));
        }
    }
    return 0;
}

// ---- stepmatrices ---------------------------------------------------------------

// Reads "n symbols costs" after "=" (the ";" is left).  0, or 1 after an error.
int readStepmatrix(UserType* ut, const DataInfo* data) {
    char token[17];
    if (readToken(token, sizeof token) < 0) return 1;
    int32_t n = 0;
    // The upper limit comes from nstates, which is stored in 8 bits.
    if (!isAllDigit(token) || stringToInt(token, &n) != 0 || n < 1 || n > 255)
        return errorMsg(407, "Invalid number of character states specified for stepmatrix: %s", token);
    // The float matrix is needed even for whole-number costs, because whether the matrix is
    // real-valued is known only after the last cost has been read.
    if (allocMatrices(ut, n, true) != 0) return 1;
    for (int i = 0; i < n; ++i) {
        const int c = readNextDarkChar(nullptr);
        if (c < 0) return errorMsg(114, "%s", kMsg114);
        // A ";" here means that fewer than n symbols were given.
        if (c == ';') return errorMsg(404, "%s", kMsg404);
        // An unknown symbol is only warned about and still becomes a state of the type.
        if (data != nullptr && stateDex(data, c) < 0 && c != data->gapSym)
            warningMsg(403, "Unrecognized character-state for usertype \"%s\": '%c'", ut->name, c);
        ut->symbols[i] = static_cast<char>(c);
    }
    char cost[64];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (readSpecialToken(cost, sizeof cost, nullptr, getNumericPunct(), nullptr, 0) < 0) return 1;
            if (isTokenSemicolon(cost)) return errorMsg(404, "%s", kMsg404);
            float& cell = ut->fltCosts[size_t(i) * size_t(n) + size_t(j)];
            // The diagonal entry has to be present in the input, but its text is ignored, so a
            // placeholder such as "-" serves as well as 0.
            if (i == j) {
                cell = 0.0f;
                continue;
            }
            // The first letter decides, so "i" and "inf" both mean an infinite cost. The writer
            // relies on this when it puts "i".
            if (cost[0] == 'i' || cost[0] == 'I') {
                cell = kStmFltInfinity;
                ut->hasInfinite = 1;
            } else {
                double value = 0.0;
                // A negative cost has no meaning, and the adjustment of a
                // matrix with a negative cycle would never end.
                if (stringToDouble(cost, &value) != 0 || value < 0.0 || value >= kStmFltInfinity)
                    return errorMsg(402, "Invalid cost in definition of usertype \"%s\": \"%s\"", ut->name,
                                    cost);
                // A decimal point alone makes the whole matrix real-valued, so "1.0" does and "1"
                // does not. The floor test catches fractions written without a point, such as
                // "5e-1".
                if (std::strchr(cost, '.') != nullptr || value != std::floor(value)) ut->realValued = 1;
                // The largest number of decimals in any cost sets both the tolerance and the
                // precision of the printed costs.
                ut->decimals = std::max(ut->decimals, writtenDecimals(cost));
                cell = float(value);
                ut->maxCost = std::max(ut->maxCost, cell);
            }
            // Compared only below the diagonal, where the mirror cell has already been read in an
            // earlier row. One difference makes the matrix asymmetric.
            if (j < i && cell != ut->fltCosts[size_t(j) * size_t(n) + size_t(i)]) ut->asymmetric = 1;
        }
    }
    if (ut->realValued) {
        // The tolerance is one unit in the last written place: two decimals give 0.01. On this
        // path costs stays unfilled, so readers must test realValued before choosing a matrix.
        ut->epsilon = std::pow(10.0, -ut->decimals);
        return 0;
    }
    if (ut->maxCost > float(kStmInfinity))
        return errorMsg(
            430,
            "Integer stepmatrix cost values may not exceed %d.\tUse smaller numbers, or use decimal "
            "points to force slower floating-point calculations.",
            int(kStmInfinity));
    // The range check has to come before this narrowing to 16 bits. Infinite cells are translated
    // explicitly, since the two matrices use different values for infinity.
    for (size_t k = 0; k < size_t(n) * size_t(n); ++k)
        ut->costs[k] =
            ut->fltCosts[k] >= kStmFltInfinity ? kStmInfinity : static_cast<int16_t>(ut->fltCosts[k]);
    ut->fltCosts = static_cast<float*>(deallocArray(ut->fltCosts));
    return 0;
}

// The value must be finite and fit the matrix in use. fixupStepmatrix ensures this by storing only
// sums that are smaller than the present cost.
void setCost(UserType* ut, int i, int j, double value) {
    const size_t k = size_t(i) * ut->nstates + size_t(j);
    if (ut->realValued)
        ut->fltCosts[k] = float(value);
    else
        ut->costs[k] = static_cast<int16_t>(value);
}

// ---- references ------------------------------------------------------------------

// The type code a character gets for a user type.
int32_t userTypeCode(const UserType* ut) {
    // Only character-state trees have a root, so root tells the two kinds of type apart
    // throughout.
    return ut->root != nullptr ? int32_t(kCharOrdered | kCharStateTree) : int32_t(kCharStepMatrix);
}

// Whether every observed symbol of character c is a state of ut (the gap
// symbol only when gaps are a state).
bool charFitsUserType(const DataInfo* data, uint32_t c, const UserType* ut) {
    // Without recorded symbols there is nothing to contradict the type, so it counts as fitting.
    if (data->obsSymbols == nullptr || data->obsSymbols[c] == nullptr) return true;
    for (const char* s = data->obsSymbols[c]; *s != '\0'; ++s) {
        if (*s == data->gapSym && data->gapSym != 0) continue;
        bool found = false;
        // One missing state is enough to refuse: a character observed with a, c and g does not fit
        // a type whose states are a and c.
        for (int k = 0; k < ut->nstates && !found; ++k)
            found = sameStateSymbol(*s, ut->symbols[k], data->respectCase != 0);
        if (!found) return false;
    }
    return true;
}

// One definition made while a transaction is open: the new record and the one it displaced, which
// is null when the name was new.
struct UserTypeTransactionEntry {
    UserType* added;
    UserType* replaced;
};
// Kept in order of definition, because undoing has to run backwards. The displaced records here
// are no longer in the list, and the transaction frees them or puts them back.
std::vector<UserTypeTransactionEntry> gUserTypeTransaction;
bool gUserTypeTransactionOpen = false;

// Puts replacement (may be null) in old's place in data's list.
void replaceInUserTypeList(DataInfo* data, UserType* old, UserType* replacement) {
    // Walking the links rather than the records treats the head of the list like any other place.
    // If old is not in the list nothing happens, and replacement is not inserted either.
    UserType** link = &data->userTypeList;
    while (*link != nullptr && *link != old)
        link = &(*link)->next;
    if (*link == nullptr) return;
    if (replacement != nullptr) {
        replacement->next = old->next;
        *link = replacement;
    } else {
        *link = old->next;
    }
    old->next = nullptr;
}

// ---- listing ------------------------------------------------------------------------

// The text of cost i -> j for the listing and the writer.
void costText(const UserType* ut, int i, int j, const char* infinite, char* out, size_t size) {
    // The caller chooses the word for infinity: "inf" for the listing, "i" for the writer. Real
    // costs are printed with the number of decimals used in the definition.
    if (isInfinite(ut, i, j))
        std::snprintf(out, size, "%s", infinite);
    else if (ut->realValued)
        std::snprintf(out, size, "%.*f", int(ut->decimals), stmCost(ut, i, j));
    else
        std::snprintf(out, size, "%d", int(ut->costs[size_t(i) * ut->nstates + size_t(j)]));
}

int listStepmatrix(const UserType* ut) {
    myprintf("\nStepmatrix \"%s\" (%s):\n", ut->name, ut->asymmetric ? "asymmetric" : "symmetric");
    const int n = ut->nstates;
    // Digits of the largest cost plus two blanks. If the states do not fit on one line, one blank
    // is given up to get more columns per block.
    int width =
        (ut->realValued ? numDigitsFlt(ut->maxCost, ut->decimals) : numDigits(uint32_t(ut->maxCost))) + 2;
    if (n > maxOutputColumns(width, 10, nullptr)) --width;
    // "inf" needs three places and a blank. A largest cost of 9 gives width 3, or 2 after
    // narrowing, which would run the columns together.
    if (width < 4 && ut->hasInfinite) width = 4;
    // The 10 is the left margin: the row heading "%7s %c " takes 7 + 1 + 1 + 1 places.
    int perBlock = maxOutputColumns(width, 10, nullptr);
    // With no columns per block, the loop below would not advance.
    if (perBlock < 1) perBlock = 1;
    char text[64];
    // A wide matrix is cut into blocks of columns that repeat all rows: 30 states at 12 per block
    // print as 12, 12 and 6 columns.
    for (int first = 0; first < n; first += perBlock) {
        const int end = std::min(n, first + perBlock);
        myprintf("\n       TO:");
        for (int j = first; j < end; ++j)
            myprintf("%*c", width, ut->symbols[j]);
        putNewline();
        for (int i = 0; i < n; ++i) {
            myprintf("%7s %c ", i == 0 ? "  FROM:" : "", ut->symbols[i]);
            for (int j = first; j < end; ++j) {
                if (i == j)
                    std::snprintf(text, sizeof text, "-");
                else
                    costText(ut, i, j, "inf", text, sizeof text);
                myprintf("%*s", width, text);
            }
            putNewline();
            // Result 2 passes up through ctypeOutputProc and ends the listing when the user has
            // stopped the output.
            if (getAbortedStatus()) return 2;
        }
    }
    return 0;
}

// Places the nodes of the subtree of node: column from its depth, row from
// `row`; returns the last row the subtree uses.
int layOutCSTree(CSTreeNode* node, int depth, int row) {
    node->drawCol = static_cast<uint8_t>(depth);
    node->drawRow = static_cast<uint8_t>(std::min(row, 255));
    int last = row;
    bool first = true;
    for (CSTreeNode* child = node->firstChild; child != nullptr; child = child->nextSib) {
        // The first child continues on its parent's row; a further one starts two rows below the
        // last row used so far, leaving a row for the connecting line. "(a,b)c" puts c and a on
        // row 0 and b on row 2, and returns 2.
        last = layOutCSTree(child, depth + 1, first ? row : last + 2);
        first = false;
    }
    return last;
}

int listCSTree(const UserType* ut) {
    myprintf("\nCharacter-state tree \"%s\":\n\n", ut->name);
    CSTreeNode* root = ut->root;
    // Writes the drawing positions into the nodes, so it has to run before the grid is sized and
    // filled. It returns the last row, hence the + 1.
    const int rows = layOutCSTree(root, 0, 0) + 1;
    int cols = 0;
    for (const CSTreeNode* node = root; node != nullptr; node = node->nextNode)
        cols = std::max(cols, node->drawCol * 3 + 1);
    std::vector<std::string> grid(size_t(rows), std::string(size_t(cols), ' '));
    for (const CSTreeNode* node = root; node != nullptr; node = node->nextNode) {
        // A level takes three columns: the symbol and two places of horizontal line leading to the
        // next level.
        const size_t col = size_t(node->drawCol) * 3;
        grid[node->drawRow][col] = node->symbol;
        for (const CSTreeNode* child = node->firstChild; child != nullptr; child = child->nextSib) {
            if (child->drawRow == node->drawRow) {
                grid[child->drawRow][col + 1] = char(kDrawHorzLine);
                grid[child->drawRow][col + 2] = char(kDrawHorzLine);
                continue;
            }
            // A further child hangs from a line under its parent.
            for (int r = node->drawRow + 1; r < child->drawRow; ++r)
                if (grid[size_t(r)][col] == ' ') grid[size_t(r)][col] = char(kDrawVertLine);
            // A tee where the line goes on to another sibling, a corner at the last child.
            grid[child->drawRow][col] = char(child->nextSib != nullptr ? kDrawTeeRight : kDrawLowerLeft);
            grid[child->drawRow][col + 1] = char(kDrawHorzLine);
            grid[child->drawRow][col + 2] = char(kDrawHorzLine);
        }
    }
    for (std::string& line : grid) {
        // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        // The drawing codes become box characters or their ASCII forms.
        bool translating = setOutputTranslation(true);
        myprintf("%s\n", line.c_str());
        setOutputTranslation(translating);
        if (getAbortedStatus()) return 2;
    }
    return 0;
}

// Adapts ctypeOutputProc to the thread interface; a null argument lists all types.
int ctypeOutputThread(void* arg) {
    return ctypeOutputProc(static_cast<const UserType*>(arg));
}

// ---- writers ------------------------------------------------------------------------

bool userTypeInUse(const DataInfo* data, const UserType* ut) {
    // Compares record addresses, so a definition counts as used only while some character points
    // to that very record.
    if (data->userTypes == nullptr) return false;
    for (uint32_t c = 0; c < data->nchar; ++c)
        if (data->userTypes[c] == ut) return true;
    return false;
}

void putCSTreeNode(const CSTreeNode* node) {
    // Children come before the node's own label, the form readCSTree accepts. Parents are numbered
    // before their children and siblings in order, so reading the text back gives the same state
    // numbers. An unlabelled node is written without a symbol.
    if (node->firstChild != nullptr) {
        auxPutc('(');
        for (const CSTreeNode* child = node->firstChild; child != nullptr; child = child->nextSib) {
            if (child != node->firstChild) auxPutc(',');
            putCSTreeNode(child);
        }
        auxPutc(')');
    }
    if (node->symbol != '*') auxPutc(node->symbol);
}

} // namespace

// ---------------------------------------------------------------------------
// The list

UserType* findUserType(const DataInfo* data, const char* name) {
    if (data == nullptr) return nullptr;
    for (UserType* ut = data->userTypeList; ut != nullptr; ut = ut->next)
        if (stringCompare(ut->name, name, 0) == 0) return ut;
    return nullptr;
}

// Also takes partly built records, whose missing parts are null. It neither unlinks the record nor
// clears references to it, so a caller must do both first for a record in use. The null result can
// be assigned to the freed pointer.
UserType* freeUserType(UserType* ut) {
    if (ut == nullptr) return nullptr;
    freeTreeNodes(ut);
    deallocBlock(ut->name);
    deallocBlock(ut->symbols);
    deallocArray(ut->costs);
    deallocArray(ut->fltCosts);
    deallocBlock(ut);
    return nullptr;
}

void deallocUserTypes(DataInfo* data) {
    if (data == nullptr) return;
    for (UserType* ut = data->userTypeList; ut != nullptr;) {
        UserType* next = ut->next;
        freeUserType(ut);
        ut = next;
    }
    data->userTypeList = nullptr;
    // The characters' pointers would otherwise refer to freed records.
    if (data->userTypes != nullptr) std::memset(data->userTypes, 0, sizeof(UserType*) * data->nchar);
}

// Redirects references in two places: the characters of the data set and the stored type sets. A
// null replacement, or one that lacks an observed state, sends a character to the default type;
// the result counts these characters. old must not be null, since null entries stand for
// characters without a user type.
uint32_t replaceUserTypeRefs(DataInfo* data, const UserType* old, UserType* replacement) {
    uint32_t lost = 0;
    if (data != nullptr && data->userTypes != nullptr) {
        for (uint32_t c = 0; c < data->nchar; ++c) {
            if (data->userTypes[c] != old) continue;
            if (replacement != nullptr && charFitsUserType(data, c, replacement)) {
                data->userTypes[c] = replacement;
                // Only the type bits change; the character's other flags are kept.
                if (data->charFlags != nullptr)
                    data->charFlags[c] =
                        (data->charFlags[c] & ~kCharTypeMask) | uint32_t(userTypeCode(replacement));
            } else {
                data->userTypes[c] = nullptr;
                if (data->charFlags != nullptr)
                    data->charFlags[c] = (data->charFlags[c] & ~kCharTypeMask) | uint32_t(gDefaultCharType);
                ++lost;
            }
        }
        forceCharInitialization(data);
    }
    NexusObjects* reg = getNexObjs();
    // Without a data set the count is 0, so the type sets are left as they are.
    const uint32_t n = data != nullptr ? data->nchar : 0;
    for (NexObj* ts = reg->typeSets; ts != nullptr; ts = ts->next) {
        auto** refs = static_cast<UserType**>(ts->payload);
        if (refs == nullptr) continue;
        for (uint32_t c = 0; c < n; ++c) {
            if (refs[c] != old) continue;
            // Type sets take the replacement without the fit test made for characters above, and
            // they do not add to the result. The code and the pointer must change together.
            refs[c] = replacement;
            if (ts->typeCodes != nullptr)
                ts->typeCodes[c] = replacement != nullptr ? userTypeCode(replacement) : gDefaultCharType;
        }
    }
    return lost;
}

void beginUserTypeTransaction() {
    // Pending entries are dropped without freeing their records, so an earlier transaction has to
    // be committed or rolled back first.
    gUserTypeTransaction.clear();
    gUserTypeTransactionOpen = true;
}

void commitUserTypeTransaction() {
    // The new records are already in the list, so only the displaced ones remain to be freed. If A
    // was replaced by B and B by C, this frees A and B and leaves C.
    for (const UserTypeTransactionEntry& entry : gUserTypeTransaction)
        freeUserType(entry.replaced);
    gUserTypeTransaction.clear();
    gUserTypeTransactionOpen = false;
}

void rollbackUserTypeTransaction() {
    DataInfo* data = activeDataInfo();
    // Undone newest first: if A became B and then C, C gives way to B and then B to A. In the
    // other order B would not be found in the list. A type whose name was new has no predecessor
    // and is simply removed.
    for (auto it = gUserTypeTransaction.rbegin(); it != gUserTypeTransaction.rend(); ++it) {
        if (data != nullptr) {
            replaceInUserTypeList(data, it->added, it->replaced);
            replaceUserTypeRefs(data, it->added, it->replaced);
        }
        // Freed only after the list and the references have let go of it.
        freeUserType(it->added);
    }
    gUserTypeTransaction.clear();
    gUserTypeTransactionOpen = false;
}

// ---------------------------------------------------------------------------
// Stepmatrices

double stmCost(const UserType* ut, int i, int j) {
    // Infinite costs come back as HUGE_VAL from either matrix, so callers can compare costs
    // without knowing how they are stored.
    const size_t k = size_t(i) * ut->nstates + size_t(j);
    if (ut->realValued) return ut->fltCosts[k] >= kStmFltInfinity ? HUGE_VAL : double(ut->fltCosts[k]);
    return ut->costs[k] >= kStmInfinity ? HUGE_VAL : double(ut->costs[k]);
}

// Tests whether a detour through a third state k is cheaper than the direct change i -> j. Returns
// 1 when such a case was printed, -1 when there were only differences small enough to be rounding,
// and 0 when there were none. With d(a,b) = 1, d(b,c) = 2 and d(a,c) = 5 the detour costs 3, so
// the case is printed.
int checkConsistency(const UserType* ut) {
    const int n = ut->nstates;
    const int dec = int(ut->decimals);
    bool reported = false, unreported = false;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            for (int k = 0; k < n; ++k) {
                // A path with an infinite leg cannot be cheaper than the direct change.
                if (k == i || k == j || isInfinite(ut, i, k) || isInfinite(ut, k, j)) continue;
                const double dik = stmCost(ut, i, k), dkj = stmCost(ut, k, j), dij = stmCost(ut, i, j);
                const char si = ut->symbols[i], sj = ut->symbols[j], sk = ut->symbols[k];
                const double sum = pathCost(ut, dik, dkj);
                if (!ut->realValued) {
                    if (!(sum < dij)) continue;
                } else {
                    if (!(dij > sum)) continue;
                    // Differences of up to two units in the last place are not printed but still
                    // call for an adjustment: with two decimals, 0.34 against a detour of 0.33 is
                    // such a case.
                    if (!(dij - sum > 2.0 * ut->epsilon)) {
                        unreported = true;
                        continue;
                    }
                }
                if (!reported)
                    warningMsg(422,
                               "User-defined stepmatrix type \"%s\" is internally inconsistent:", ut->name);
                reported = true;
                if (ut->realValued)
                    myprintf("     d(%c,%c) + d(%c,%c) = \b%.*f + %.*f = %.*f < d(%c,%c) = ", si, sk, sk, sj,
                             dec, dik, dec, dkj, dec, sum, si, sj);
                else
                    myprintf("     d(%c,%c) + d(%c,%c) = \b%d + %d = %d < d(%c,%c) = ", si, sk, sk, sj,
                             int(dik), int(dkj), int(dik + dkj), si, sj);
                // The direct cost may be infinite although the detour is finite, and infinity has
                // no numeric form to print here.
                if (isInfinite(ut, i, j))
                    myprintf("infinity\n");
                else if (ut->realValued)
                    myprintf("%.*f\n", dec, dij);
                else
                    myprintf("%d\n", int(dij));
            }
        }
    }
    return reported ? 1 : unreported ? -1 : 0;
}

void fixupStepmatrix(UserType* ut) {
    const int n = ut->nstates;
    const bool symmetric = !ut->asymmetric;
    // Lowers costs to the cheapest detour until a full pass changes nothing, because one lowered
    // cost can open a cheaper path for a pair already visited. It ends because a stored cost must
    // strictly fall and costs are not negative.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < n; ++i) {
            // For a symmetric matrix the upper triangle is enough; the mirror cell is set along
            // with it, which keeps the matrix symmetric.
            for (int j = symmetric ? i + 1 : 0; j < n; ++j) {
                if (j == i) continue;
                for (int k = 0; k < n; ++k) {
                    if (k == i || k == j || isInfinite(ut, i, k) || isInfinite(ut, k, j)) continue;
                    const double sum = pathCost(ut, stmCost(ut, i, k), stmCost(ut, k, j));
                    if (!(sum < stmCost(ut, i, j))) continue;
                    setCost(ut, i, j, sum);
                    if (symmetric) setCost(ut, j, i, sum);
                    changed = true;
                }
            }
        }
    }
    // The maximum can fall when costs are lowered, or rise when an infinite cost becomes a large
    // finite one. The listing takes its column width from it.
    ut->maxCost = largestFiniteCost(ut);
}

// ---------------------------------------------------------------------------
// Type sets and the default type

void setTypesetType(NexObj* typeset, uint32_t c, int32_t code, UserType* userType) {
    // The code and the record pointer are parallel arrays indexed by character; either may be
    // absent and is then skipped. The caller must pass a code that matches userType.
    if (typeset == nullptr) return;
    if (typeset->typeCodes != nullptr) typeset->typeCodes[c] = code;
    if (auto** refs = static_cast<UserType**>(typeset->payload)) refs[c] = userType;
}

int32_t getTypesetType(const NexObj* typeset, uint32_t c, UserType** userType) {
    auto** refs = typeset != nullptr ? static_cast<UserType**>(typeset->payload) : nullptr;
    // The pointer is set to null even when there is no type set, so the caller can read it in any
    // case. Without codes the character counts as unordered.
    if (userType != nullptr) *userType = refs != nullptr ? refs[c] : nullptr;
    if (typeset == nullptr || typeset->typeCodes == nullptr) return kCharUnordered;
    return typeset->typeCodes[c];
}

void setUsertypeArray(NexObj* typeset, UserType** array) {
    // An array already in place is not freed here.
    if (typeset != nullptr) typeset->payload = array;
}

int32_t getDefaultCharType() {
    return gDefaultCharType;
}

void setDefaultCharType(int32_t code) {
    gDefaultCharType = code;
}

void setDefaultCharTypeUnord() {
    gDefaultCharType = kCharUnordered;
}

// ---------------------------------------------------------------------------
// Commands

int doUsertypeCmd() {
    if (!doingNexusBlock()) setStatusText("Defining character type...");
    DataInfo* data = activeDataInfo();
    std::string name;
    uint32_t fmt = 0;
    const int head = readTagAndFmt("UserType", kUserTypeFormats, name, nullptr, &fmt);
    // A positive result is a failure; a negative one ends the command without an error.
    if (head != 0) return head > 0 ? 1 : 0;

    auto* ut = static_cast<UserType*>(allocBlock(sizeof(UserType)));
    if (ut == nullptr) return 1;
    ut->name = cloneString(name.c_str());
    if (ut->name == nullptr) {
        freeUserType(ut);
        return 1;
    }
    const bool tree = fmt == kFmtCSTree;
    // Until it is linked further down, the record belongs to this function alone, so a failed
    // definition can be freed without touching the list or an earlier type of the same name.
    int failed = tree ? readCSTree(ut) : readStepmatrix(ut, data);
    // readCSTree has consumed the ";" as the end of the tree, whereas readStepmatrix leaves it.
    if (!failed && !tree) failed = readSemicolon();
    // The per-character pointers are allocated with the first user type. This comes before any
    // change to the list, so running out of memory leaves the existing types as they were.
    if (!failed && data != nullptr && data->userTypes == nullptr && data->nchar != 0) {
        data->userTypes = static_cast<UserType**>(allocArray(sizeof(UserType*), data->nchar));
        failed = data->userTypes == nullptr;
    }
    if (failed) {
        freeUserType(ut);
        return 1;
    }
    if (!tree) {
        const int check = checkConsistency(ut);
        if (check != 0) {
            // Rounding differences (-1) are repaired silently; the message is for violations that
            // were printed.
            fixupStepmatrix(ut);
            if (check == 1) {
                myprintf("   Stepmatrix has been adjusted %s.\n",
                         ut->asymmetric ? "to eliminate all inconsistencies"
                                        : "for satisfaction of triangle inequality");
                // Zero costs can spread: in a symmetric matrix with d(a,b) = 0, d(b,c) = 0 and
                // d(a,c) = 1, the detour brings the last cost to 0 as well.
                if (ut->maxCost == 0.0f)
                    warningMsg(431, "All costs in adjusted stepmatrix \"%s\" are now zero!\n", ut->name);
            }
        }
    }

    // The new record takes the old one's place; characters and type sets
    // that used the old one follow it.
    UserType* old = findUserType(data, ut->name);
    uint32_t lost = 0;
    if (data != nullptr) {
        if (old != nullptr) {
            replaceInUserTypeList(data, old, ut);
            lost = replaceUserTypeRefs(data, old, ut);
        } else {
            UserType** link = &data->userTypeList;
            while (*link != nullptr)
                link = &(*link)->next;
            *link = ut;
        }
    }
    // In a transaction the displaced record must outlive the command so that rollback can restore
    // it. Otherwise it can go now, as the list and the references have been moved off it; null is
    // accepted.
    if (gUserTypeTransactionOpen)
        gUserTypeTransaction.push_back({ut, old});
    else
        freeUserType(old);
    if (old != nullptr && warnOnRedefinition() && std::strcmp(ut->name, "untitled") != 0)
        showRedefined("User-defined type", ut->name);
    if (lost != 0)
        myprintf("\nNote: User-defined type \"%s\" no longer fits %u %s, which now %s the default type.\n",
                 ut->name, lost, lost == 1 ? "character" : "characters", lost == 1 ? "has" : "have");
    requestSetMenuUpdate(kSetMenuUserTypes);
    return 0;
}

int doTypesetCmd() {
    if (!doingNexusBlock()) setStatusText("Reading typeset...");
    DataInfo* data = activeDataInfo();
    std::string name;
    bool star = false;
    uint32_t fmt = 0;
    const int head = readTagAndFmt("TypeSet", kFmtWordsStdVec, name, &star, &fmt);
    if (head != 0) return head > 0 ? 1 : 0;
    const int vector = readVectorFmtSetting(fmt, kFmtStandard, kFmtVector, 0);
    if (vector < 0) return 1;

    NexusObjects* reg = getNexObjs();
    NexObj* old = nullptr;
    for (NexObj* o = reg->typeSets; o != nullptr && old == nullptr; o = o->next)
        if (!isBuiltinNexObj(o) && stringCompare(o->name, name.c_str(), 0) == 0) old = o;
    // Noted before linkUserNexObj puts the new set in place, since old is not to be followed after
    // that.
    const bool oldWasCurrent = old != nullptr && reg->curTypeset == old;

    NexObj* obj = createNexObj(name.c_str(), kNexTypeset);
    if (obj == nullptr) return 1;
    // The vector form stops at its last type or at an early ";" and leaves
    // the ";" to be read here.
    if (applyDefltCharType(obj, data) != 0 || setCharTypes(obj, data, vector == 1) != 0 ||
        (vector == 1 && readSemicolon() != 0)) {
        // The steps above stop at the first failure, and obj is not linked yet, so destroying it
        // is all the cleanup needed.
        destroyNexObj(obj, kNexTypeset);
        return 1;
    }
    // Applied before it is linked, so that on failure the set can still be destroyed without
    // having entered the registry.
    if (star && applyTypeset(obj, data, true) != 0) {
        applyDefltCharType(nullptr, data);
        destroyNexObj(obj, kNexTypeset);
        return 1;
    }
    linkUserNexObj(obj, "Type-set", warnOnRedefinition());
    // The characters still have the types of the earlier definition, so the redefined set cannot
    // pass for the current one until it is applied.
    if (!star && oldWasCurrent) reg->curTypeset = nullptr;
    return 0;
}

int showUsrTypes(int menuIndex) {
    DataInfo* data = activeDataInfo();
    const UserType* chosen = nullptr;
    if (inMenuMode()) {
        // Menu items count from 1. An index of 0, or one past the end, leaves chosen null, which
        // lists all types.
        for (const UserType* ut = data != nullptr ? data->userTypeList : nullptr;
             ut != nullptr && menuIndex > 0; ut = ut->next)
            if (--menuIndex == 0) chosen = ut;
    } else {
        if (data == nullptr || data->userTypeList == nullptr) {
            if (skipRestOfCmd() != 0) return 1;
            myprintf("\nNo user-defined types have been declared.\n");
            return 0;
        }
        std::string text; // a type name of any length
        const int kind = readLongToken(text, nullptr, ";", nullptr, 0);
        if (kind < 0) return 1;
        const char* token = text.c_str();
        // A bare ";" asks for all types; a quoted one is taken as a name.
        if (!(kind == kTokenUnquoted && isTokenSemicolon(token))) {
            chosen = findUserType(data, token);
            if (chosen == nullptr) return errorMsg(406, kMsg406, "User-defined-type", token);
            if (readSemicolon() != 0) return 1;
        }
    }
    // Reached without types only from the menu, since the command form has already returned.
    if (data == nullptr || data->userTypeList == nullptr) {
        myprintf("\nNo user-defined types have been declared.\n");
        return 0;
    }
    return runOutputThread(ctypeOutputThread, const_cast<UserType*>(chosen));
}

int ctypeOutputProc(const UserType* userType) {
    const DataInfo* data = activeDataInfo();
    for (const UserType* ut = data != nullptr ? data->userTypeList : nullptr; ut != nullptr; ut = ut->next) {
        // The type is matched by address within the active list, so a record that is not in that
        // list prints nothing.
        if (userType != nullptr && ut != userType) continue;
        const int result = ut->root != nullptr ? listCSTree(ut) : listStepmatrix(ut);
        if (result != 0) return result;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Writers

void putActiveUsrTypes(const DataInfo* data) {
    char text[64];
    for (const UserType* ut = data->userTypeList; ut != nullptr; ut = ut->next) {
        // Types that no character uses are left out of the output.
        if (!userTypeInUse(data, ut)) continue;
        const std::string quotedName = nexusizedName(ut->name);
        const char* quoted = quotedName.c_str();
        if (ut->root != nullptr) {
            auxPrintf("    usertype %s cstree = ", quoted);
            putCSTreeNode(ut->root);
            auxPrintf(";\n");
            continue;
        }
        const int n = ut->nstates;
        auxPrintf("    usertype %s stepmatrix = %u\n", quoted, unsigned(n));
        // A first pass over the costs finds the widest text, so that the columns line up whatever
        // mix of numbers and "i" they hold.
        int width = 1;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                costText(ut, i, j, "i", text, sizeof text);
                width = std::max(width, int(std::strlen(text)));
            }
        // 11 places match the row heading below: 8 blanks and the three characters of "[x]".
        auxPrintf("%11c", ' ');
        for (int j = 0; j < n; ++j)
            auxPrintf("%*c", width + 1, ut->symbols[j]);
        auxPrintf("\n");
        for (int i = 0; i < n; ++i) {
            // The row's symbol stands in brackets, a NEXUS comment, so that readStepmatrix sees
            // only costs after the line of symbols.
            auxPrintf("%8c[%c]", ' ', ut->symbols[i]);
            for (int j = 0; j < n; ++j) {
                costText(ut, i, j, "i", text, sizeof text);
                auxPrintf("%*s", width + 1, text);
            }
            auxPrintf("\n");
        }
        auxPrintf("        ;\n");
    }
}

// Gathers the characters of one type at a time in scratch and writes them as a group. scratch must
// have room for all characters of the data set; its former contents are lost and it is left empty.
void putTypeset(const DataInfo* data, RBSet* scratch) {
    static constexpr struct {
        const char* name;
        uint32_t code;
    } kBuiltins[] = {{"ord", kCharOrdered},           {"unord", kCharUnordered},
                     {"Dollo.up", kCharDollo},        {"Dollo.dn", kCharDollo | kCharDown},
                     {"irrev.up", kCharIrreversible}, {"irrev.dn", kCharIrreversible | kCharDown}};
    auxPrintf("    typeset *untitled ");
    // The name of the current set goes into a bracketed comment, since the set itself is written
    // as "untitled".
    if (const NexObj* current = getNexObjs()->curTypeset)
        auxPrintf("[%s] ", nexusizedName(current->name).c_str());
    auxPrintf("=");
    bool first = true;
    auto putGroup = [&](const char* name) {
        // A type without characters prints nothing, and first stays true until a group has been
        // written, so no stray comma appears. With user type m on some characters and the rest
        // unordered, the groups are " m:" and then ", unord:".
        if (isSetEmpty(scratch)) return;
        auxPrintf("%s %s:", first ? "" : ",", nexusizedName(name).c_str());
        putNexObjSetMembers(scratch, auxPrintf);
        first = false;
    };
    const uint32_t n = data->nchar;
    for (const UserType* ut = data->userTypeList; ut != nullptr; ut = ut->next) {
        clearSet(scratch);
        for (uint32_t c = 0; c < n; ++c) {
            // Both the type bits and the pointer must agree, using the same two codes that
            // userTypeCode assigns.
            const uint32_t type = data->charFlags[c] & kCharTypeMask;
            if ((type == kCharStepMatrix || type == (kCharOrdered | kCharStateTree)) &&
                data->userTypes != nullptr && data->userTypes[c] == ut)
                addItemToSet(scratch, c);
        }
        putGroup(ut->name);
    }
    for (const auto& builtin : kBuiltins) {
        clearSet(scratch);
        // Characters with a user type are excluded here, so none is written in two groups.
        for (uint32_t c = 0; c < n; ++c)
            if ((data->charFlags[c] & kCharTypeMask) == builtin.code &&
                (data->userTypes == nullptr || data->userTypes[c] == nullptr))
                addItemToSet(scratch, c);
        putGroup(builtin.name);
    }
    clearSet(scratch);
    auxPrintf(";\n");
}
