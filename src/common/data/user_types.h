// User-defined character types: stepmatrices (the cost of every change from
// one state to another) and character-state trees (the cost of a change is
// the number of edges between the two states on a tree of states), the
// UserType, TypeSet and ShowUserTypes commands, the type-set payload, the
// triangle-inequality check and adjustment of stepmatrices, the default
// character type, and the writers that put user types and the current types
// into an ASSUMPTIONS block.
//
// User types live in the data set's list (`DataInfo::userTypeList`), newest
// last, names unique ignoring case.  Characters refer to them through
// `DataInfo::userTypes`, type sets through their payloads; when a user type
// is replaced or freed, every such reference moves to the replacement or is
// dropped, so that no reference outlives its user type.
#pragma once

#include <cstdint>

struct DataInfo;
struct NexObj;
struct RBSet;

constexpr int16_t kStmInfinity = 32767;  // infinite cost in integer matrices
constexpr float kStmFltInfinity = 1e37f; // infinite cost in real-valued matrices
constexpr int kMaxCSTreeEdges = 64;      // edges an edge mask holds
constexpr int kMaxCSTreeNodes = kMaxCSTreeEdges + 1;

// One node of a character-state tree; owned by its user type.
struct CSTreeNode {
    uint64_t edgeMask; // edges on the path from the root (edge e is bit e, e in creation order)
    CSTreeNode* firstChild;
    CSTreeNode* nextSib;
    CSTreeNode* lastChild;
    CSTreeNode* nextNode; // the next node in creation order
    CSTreeNode* parent;
    int32_t nodeNum;          // 0 for the root, then creation order
    char symbol;              // the state symbol; '*' for an unlabelled node
    uint8_t drawCol, drawRow; // position in the drawing (columns / 3, rows)
};

struct UserType {
    float maxCost;   // largest finite off-diagonal cost
    double epsilon;  // real-valued: 10^-decimals; 0 otherwise
    char* symbols;   // nstates state symbols, NUL-terminated
    int16_t* costs;  // nstates x nstates, row = from (kStmInfinity: infinite); integer and trees
    float* fltCosts; // nstates x nstates (kStmFltInfinity: infinite); real-valued stepmatrices only
    UserType* next;
    CSTreeNode* root; // character-state tree; null for a stepmatrix
    char* name;       // the type's own copy, of any length
    int32_t decimals; // most digits after a decimal point in any cost
    uint8_t asymmetric;
    uint8_t realValued;
    uint8_t hasInfinite;
    uint8_t nstates; // 1 .. 255
};

// ---------------------------------------------------------------------------
// Commands

// UserType: 0, or 1 after an error (the list of user types is unchanged).
int doUsertypeCmd();
// TypeSet: 0 or 1.
int doTypesetCmd();
// ShowUserTypes (menuIndex 0; the k-th user type for k > 0 in menu mode):
// 0, 1 after an error, 2 when the user stopped the listing.
int showUsrTypes(int menuIndex);
// Lists one user type, or all (null); 2 when the user stopped it.
int ctypeOutputProc(const UserType* userType);

// ---------------------------------------------------------------------------
// The list

// The user type of that name (ignoring case) in data's list, or null.
UserType* findUserType(const DataInfo* data, const char* name);
// Frees every user type of data with its nodes and matrices.
void deallocUserTypes(DataInfo* data);
UserType* freeUserType(UserType* userType); // null accepted; returns null

// Every reference to old (characters of the active data set, their saved
// copy, every type set) moves to replacement; with a null replacement the
// characters get the default type and the type-set entries the default code.
// A character whose observed states the replacement does not define gets
// the default type as well.  Returns the number of characters that lost the
// user type.
uint32_t replaceUserTypeRefs(DataInfo* data, const UserType* old, UserType* replacement);

// The transaction of an ASSUMPTIONS block (see set_commands.h): replaced user
// types are kept until commit; rollback restores them and frees the user
// types defined since the start.
void beginUserTypeTransaction();
void commitUserTypeTransaction();
void rollbackUserTypeTransaction();

// ---------------------------------------------------------------------------
// Stepmatrices

// Triangle inequality: 0 consistent, 1 when violations were reported
// (warning 422 and one line each), -1 when only violations within twice the
// tolerance of a real-valued matrix exist.
int checkConsistency(const UserType* userType);
// Lowers every cost that exceeds the cost of a path through a third state,
// until nothing changes; the maximum cost is recomputed.
void fixupStepmatrix(UserType* userType);
// The cost of the change i -> j as a real number (infinity as HUGE_VAL).
double stmCost(const UserType* userType, int i, int j);

// ---------------------------------------------------------------------------
// Type sets (payload: UserType*[nchar] and typeCodes int32_t[nchar])

void setTypesetType(NexObj* typeset, uint32_t c, int32_t code, UserType* userType);
int32_t getTypesetType(const NexObj* typeset, uint32_t c, UserType** userType);
// Sets the user-type array of a type set (the built-ins have none).
void setUsertypeArray(NexObj* typeset, UserType** array);

// The default character type (status-word code), set by DefType.
int32_t getDefaultCharType();
void setDefaultCharType(int32_t code);
void setDefaultCharTypeUnord();

// ---------------------------------------------------------------------------
// Writers (to the auxiliary output)

// One usertype statement per user type that some character uses.
void putActiveUsrTypes(const DataInfo* data);
// The typeset statement of the current types; scratch is a character set.
void putTypeset(const DataInfo* data, RBSet* scratch);
