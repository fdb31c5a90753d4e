// The matrix listing: a character matrix printed in column blocks fitted to
// the output line, one row per taxon, internal node or ancestor, with a cell
// of several states shown by its equate symbol or spread over several lines
// of its row.  ShowMatrix, the ancestral-states display and the tree
// description use it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/data/column_headers.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/taxon_status.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_command_settings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// The full 64-bit mask stands for a wholly unknown cell. printRow also stores it in a cell whose
// states have run out, as a signal that its closing bracket is due on the next line.
constexpr uint64_t kAllStates = ~uint64_t(0);

// Passed as the untyped argument of showMatrixOutputProc. The kind, 1 to 5, picks the rows, the
// title and the corner heading; fromCommand decides which symbols, which tip states and whether
// excluded characters are used.
struct ListingRequest {
    bool fromCommand;
    int kind;
};

// One row of the listing: a taxon (index >= 0), an internal node, or the
// ancestor.
struct Row {
    enum Kind { kTaxon, kNode, kAncestor } kind;
    int taxon;            // active taxon index (kTaxon)
    const TreeNode* node; // kNode
    int number;           // node number shown (kNode)
};

// Kinds 1 and 3 list the active taxa, kinds 2 to 4 add internal nodes, and kind 5 is the lone
// ancestor row. With no primary tree, the node rows are simply left out, so kinds 2 and 4 give an
// empty list.
std::vector<Row> listingRows(const DataInfo* data, int kind) {
    std::vector<Row> rows;
    if (kind == 5) {
        rows.push_back(Row{Row::kAncestor, -1, nullptr, 0});
        return rows;
    }
    const int n = int(data->nActive);
    if (kind == 1 || kind == 3)
        for (int t = 0; t < n; ++t)
            rows.push_back(Row{Row::kTaxon, t, nullptr, 0});
    if (kind >= 2 && kind <= 4) {
        const Tree* tree = getPrimaryTree();
        if (tree == nullptr) return rows;
        int counted = 0;
        for (int r = 0; r < n; ++r) {
            // Internal node records start right after the n tip records. One counts as in use when
            // it has an ancestor or, lacking one, at least three children, as a basal node has.
            const TreeNode* v = tree->tips + n + r;
            if (v->anc != nullptr || countChildren(v) >= 3) ++counted;
        }
        // Taxa that are not active still use up numbers, so node numbers start after the full
        // taxon count. With 10 taxa of which 8 are active, deleted is 2 and the first node is 8 +
        // 0 + 1 + 2 = 11.
        const int deleted = int(data->ntax) - n;
        // Only the count is carried over from the loop above, so this relies on the records in use
        // filling the front of the internal block without holes.
        for (int r = 0; r < counted; ++r)
            rows.push_back(Row{Row::kNode, -1, tree->tips + n + r, n + r + 1 + deleted});
    }
    return rows;
}

// Picks the source of a cell: the data matrix for ancestors and most taxon rows, the tree for
// nodes. Bit i of the result means state i is present.
uint64_t cellStates(const DataInfo* data, const Row& row, int c, int kind, bool fromCommand) {
    switch (row.kind) {
    case Row::kAncestor:
    case Row::kTaxon:
        // When another report asks for taxa together with nodes, the tip's states come from the
        // tree, like those of the node rows; without a tree the matrix value below is used.
        if (row.kind == Row::kTaxon && !fromCommand && kind != 1) {
            const Tree* tree = getPrimaryTree();
            if (tree != nullptr) return getStateBits(data, tree->tips + row.taxon, c);
        }
        // An ancestor row arrives here with taxon -1, the index listingRows gave it.
        return getXijAsBits(data, row.taxon, c, nullptr);
    case Row::kNode:
        // Kind 4 shows the sets of possible assignments, the other node listings the states
        // assigned to the node.
        return kind == 4 ? getMPRStateSet(row.node, c) : getStateBits(data, row.node, c);
    }
    return kAllStates;
}

// Prints the lines of one row over the block's characters; false when the
// user asked to stop.
bool printRow(const DataInfo* data, const Row& row, const int32_t* chars, int count, int labelWidth,
              const char* label, bool fromCommand, int kind) {
    // A column width below 1 would put several characters in the same column, so it is raised to
    // 1.
    const int cw = std::max(1, int(cmFmt.cmColWidth));
    const int first = labelWidth + 2;
    const int width = first + count * cw + 1;
    // These sets are used up while printing: each pass removes from a cell what it has shown, and
    // the row is finished when every set is zero.
    std::vector<uint64_t> sets(static_cast<size_t>(count));
    std::vector<bool> poly(static_cast<size_t>(count));
    const int msTaxa = pars.msTaxa;
    const bool polymorphism = currentTraits().characterTypesApply;
    for (int k = 0; k < count; ++k) {
        const int c = chars[k];
        sets[size_t(k)] = cellStates(data, row, c, kind, fromCommand);
        // Clearing the lowest bit leaves something only when two or more states are set: 6 & 5 = 4
        // is multistate, 4 & 3 = 0 is not. Unknown cells are kept out of the test.
        const bool multi = sets[size_t(k)] != kAllStates && (sets[size_t(k)] & (sets[size_t(k)] - 1)) != 0;
        bool p = false;
        if (multi) {
            // For a taxon, the data say whether several states mean polymorphism or uncertainty;
            // for a node, the global multistate setting decides. An ancestor row stays unmarked.
            if (row.kind == Row::kTaxon)
                p = isPolymorphicMST(data, row.taxon, c);
            else if (row.kind == Row::kNode)
                p = msTaxa == kMsTaxaPolymorph;
        }
        poly[size_t(k)] = p;
    }
    // Later lines look back at this text to learn which bracket a cell opened with, so it has to
    // keep the same column positions as they do.
    std::string firstLine;
    for (int lineNo = 0;; ++lineNo) {
        bool any = false;
        for (int k = 0; k < count; ++k)
            if (sets[size_t(k)] != 0) any = true;
        // Tested before anything is printed, so a row whose sets are all empty from the start gets
        // no line at all, not even its label.
        if (!any) break;
        std::string line(size_t(width), ' ');
        if (lineNo == 0) {
            char text[300];
            std::snprintf(text, sizeof text, "%-*.*s", labelWidth + 2, labelWidth, label);
            line.replace(0, std::strlen(text), text);
        }
        // Tracks the last used column so that trailing blanks can be cut. On continuation lines
        // the label area is blank and counts for nothing.
        int end =
            lineNo == 0 ? int(std::strlen(label) < size_t(labelWidth) ? std::strlen(label) : labelWidth) : 0;
        for (int k = 0; k < count; ++k) {
            uint64_t& s = sets[size_t(k)];
            if (s == 0) continue;
            const int c = chars[k];
            const int col = first + k * cw;
            const char* symbols = fromCommand ? data->symbols : symbolsLoc(data, c);
            const bool dataRow = row.kind != Row::kNode;
            char ch = 0;
            // The gap test comes before the state tests because a gap is recognised from the raw
            // cell, not from its bit set. Node rows have no raw cell and skip it.
            if (dataRow && data->gapSym != 0 && getXijGeneral(data, row.taxon, c) == kCellGap) {
                ch = char(data->gapSym);
                s = 0;
            } else if (s == kAllStates) {
                if (lineNo == 0)
                    ch = '?';
                else
                    ch = size_t(col) < firstLine.size() && firstLine[size_t(col)] == '(' ? ')' : '}';
                s = 0;
            } else {
                int eq = 0;
                // The 64-bit set is handed over as its low and high 32-bit halves. The
                // polymorphism flag is passed only where character types apply; otherwise -1 is
                // given.
                if (cmFmt.cmShowEq)
                    eq = statesToEquate(uint32_t(s), uint32_t(s >> 32), symbols,
                                        polymorphism ? (poly[size_t(k)] ? 1 : 0) : -1, data);
                if (eq != 0) {
                    ch = char(eq);
                    s = 0;
                } else if (lineNo == 0 && dataRow && (s & (s - 1)) != 0 && msTaxa == kMsTaxaVariable) {
                    // Only the opening bracket is printed and the set is left untouched. An
                    // uncertain cell with states 0 and 1 and no equate thus fills four lines: '{',
                    // the symbol of state 0, the symbol of state 1, '}'.
                    ch = poly[size_t(k)] ? '(' : '{';
                } else {
                    // The lowest remaining state is printed and removed, so states come out in
                    // ascending order, one per line. The set is nonzero here, as __builtin_ctzll
                    // requires.
                    const int state = __builtin_ctzll(s);
                    ch = symbols != nullptr && symbols[state] != 0 ? symbols[state] : '?';
                    s &= s - 1;
                    // The last state of a bracketed cell has just been printed, so the cell is
                    // kept alive for one more line to close it. The size check is needed because
                    // the first line was cut at its last used column.
                    if (dataRow && lineNo > 0 && s == 0 && size_t(col) < firstLine.size() &&
                        (firstLine[size_t(col)] == '(' || firstLine[size_t(col)] == '{'))
                        s = kAllStates;
                }
            }
            line[size_t(col)] = ch;
            end = std::max(end, col + 1);
        }
        line.resize(size_t(end));
        if (lineNo == 0) firstLine = line;
        myprintf("%s\n", line.c_str());
        if (getAbortedStatus() != 0) return false;
    }
    return true;
}

// Prints the whole listing block by block. Returns 0 when done, including when no character is
// included, 1 without a data set and 2 when the user stopped it.
int32_t showMatrixOutputProc(void* arg) {
    const ListingRequest* req = static_cast<const ListingRequest*>(arg);
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    static constexpr const char* kTitles[] = {"", "Input data matrix",
                                              "Reconstructed states for internal nodes",
                                              "Data matrix and reconstructed states for internal nodes",
                                              "Possible character-state assignments to internal nodes"};
    static constexpr const char* kCorners[] = {"", "Taxon", "Node", "Taxon/Node", "Node", "Ancestor"};
    const int kind = req->kind;
    char title[256];
    // The ancestor title needs a name filled in, and kTitles has no entry for kind 5, so this case
    // must be taken before the table is indexed.
    if (kind == 5)
        std::snprintf(title, sizeof title, "Character states for ancestor \"%s\"", getCurrentAncStatesName());
    else
        std::snprintf(title, sizeof title, "%s", kTitles[kind]);
    const char* corner = kCorners[kind];
    // The label column must also hold the corner heading: with short taxon names, "Taxon/Node"
    // still forces a width of 10.
    const int labelWidth = std::max(int(longestTaxonLabel(data, 32)), int(std::strlen(corner)));
    if (!haveIncludedChars(data)) {
        myprintf("\nNo characters are currently included.\n");
        return 0;
    }
    // Built once, so each block repeats the same rows in the same order.
    const std::vector<Row> rows = listingRows(data, kind);
    const bool includeAll = req->fromCommand && cmFmt.showExcluded;
    std::vector<int32_t> chars(size_t(std::max<uint32_t>(data->nchar, 1)) + 256);
    const int cw = std::max(1, int(cmFmt.cmColWidth));
    int32_t start = 0;
    for (bool firstBlock = true;; firstBlock = false) {
        int32_t count = 0;
        uint32_t flagUnion = 0;
        // Prints the block's heading, fills chars and count with the characters that fit, and
        // returns where the next block starts. A negative result or an empty block ends the
        // listing.
        const int32_t next = charTaxHeader(false, start, firstBlock, labelWidth + 2, includeAll, title,
                                           corner, chars.data(), &count, &flagUnion, cw);
        if (next < 0 || count == 0) break;
        if (cmFmt.cmCstatus) {
            struct StatusLine {
                uint32_t flag;
                const char* label;
            };
            static constexpr StatusLine kLines[] = {
                {kCharConstant, "Constant:"}, {kCharUninformative, "Uninf:"}, {kCharExcluded, "Excluded:"}};
            bool anyStatus = false;
            for (const StatusLine& sl : kLines) {
                // flagUnion combines the flags of the block's characters, so a status line that
                // applies to none of them is dropped.
                if (!(flagUnion & sl.flag)) continue;
                anyStatus = true;
                std::string line(size_t(labelWidth + 2 + count * cw + 1), ' ');
                char text[32];
                std::snprintf(text, sizeof text, "%10s", sl.label);
                line.replace(0, std::strlen(text), text);
                int end = int(std::strlen(text));
                for (int k = 0; k < count; ++k) {
                    const uint32_t f = data->charFlags[chars[size_t(k)]];
                    // A constant character may also carry the uninformative flag; it is starred on
                    // the "Constant:" line only.
                    const bool has = sl.flag == kCharUninformative
                                         ? (f & kCharUninformative) && !(f & kCharConstant)
                                         : (f & sl.flag) != 0;
                    if (!has) continue;
                    const int col = labelWidth + 2 + k * cw;
                    line[size_t(col)] = '*';
                    end = std::max(end, col + 1);
                }
                line.resize(size_t(end));
                myprintf("%s\n", line.c_str());
            }
            // The rule ends under the last character column: label width 10, 5 characters and
            // column width 1 give 10 + 2 + 4 + 1 = 17.
            if (anyStatus) tableLine(labelWidth + 2 + (count - 1) * cw + 1, 0);
        }
        for (const Row& row : rows) {
            char label[64];
            if (row.kind == Row::kTaxon)
                std::snprintf(label, sizeof label, "%s", getTaxLabel(data, row.taxon));
            else if (row.kind == Row::kNode)
                std::snprintf(label, sizeof label, "%d", row.number);
            else
                std::snprintf(label, sizeof label, "%s", getCurrentAncStatesName());
            if (!printRow(data, row, chars.data(), count, labelWidth, label, req->fromCommand, kind))
                return 2;
        }
        if (next >= int32_t(data->nchar)) break;
        start = next;
    }
    return getAbortedStatus() != 0 ? 2 : 0;
}

} // namespace

// Called from another report, it prints directly on the caller's thread and leaves data
// preparation and options to the caller. As a command, it prepares the data, reads options when
// typed, then runs the output thread; each exit after the status text is set clears it.
int showDataMatrix(int kind, bool fromCommand) {
    ListingRequest req{fromCommand, kind};
    if (!fromCommand) return showMatrixOutputProc(&req);
    setStatusText("Showing data matrix...");
    if (prepareData(getOptimalityCriterion(), 0, true) != 0) {
        clearStatusText();
        return 1;
    }
    if (!inMenuMode() && kind != 5 && getCmdParams(kListShowMatrix, nullptr, nullptr) <= 0) {
        clearStatusText();
        return 1;
    }
    const int result = runOutputThread(showMatrixOutputProc, &req);
    clearStatusText();
    return result;
}

namespace {

// The symbol of one node's state set in the ancestral-sequence file; *note
// is raised when a set of several states has no equate symbol.
char reconSymbol(const DataInfo* data, uint64_t s, int c, bool* note) {
    // Empty and full sets must be dealt with first: the bit scan below is undefined for zero, and
    // a full set should give '?' without raising the note.
    if (s == 0) return '#';
    if (s == kAllStates) return '?';
    const char* symbols = symbolsLoc(data, c);
    if ((s & (s - 1)) == 0) {
        const int state = __builtin_ctzll(s);
        return symbols != nullptr && symbols[state] != 0 ? symbols[state] : '?';
    }
    const int eq = statesToEquate(uint32_t(s), uint32_t(s >> 32), symbols, -1, data);
    if (eq != 0) return char(eq);
    *note = true;
    return '?';
}

} // namespace

// Both layouts write the same symbols under "Node_" labels. Returns 1 as soon as the auxiliary
// file reports an error, leaving what was already written.
int saveReconToFile(DataInfo* data, int treeNumber) {
    auxPrintf("Reconstructed ancestral states for tree %d\n", treeNumber);
    std::vector<int32_t> chars;
    for (uint32_t c = 0; c < data->nchar; ++c)
        if (!(data->charFlags[c] & (kCharExcluded | kCharEliminated))) chars.push_back(int32_t(c));
    const int total = int(chars.size());
    int perLine = describe.charsPerLine > 0 ? int(describe.charsPerLine) : 0;
    // Without a chosen length, interleaved output uses 60 symbols per line and sequential output
    // puts each sequence on one line. The floor of 1 avoids a remainder by zero when no character
    // is left.
    if (perLine == 0) perLine = describe.interleaved ? 60 : std::max(total, 1);
    const std::vector<Row> rows = listingRows(data, 2);
    // Node numbers ascend, so the last is the widest. "Node_" takes 5 columns and two blanks
    // follow: number 12 gives 2 + 7 = 9.
    const int width = rows.empty() ? 7 : int(std::to_string(rows.back().number).size()) + 7;
    // Every node's symbols first, so that both layouts write the same text.
    bool note = false;
    std::vector<std::string> seqs;
    seqs.reserve(rows.size());
    for (const Row& row : rows) {
        std::string seq;
        seq.reserve(size_t(total));
        for (const int32_t c : chars) {
            const uint64_t s =
                describe.showAmbigs ? getMPRStateSet(row.node, c) : getStateBits(data, row.node, c);
            seq.push_back(reconSymbol(data, s, c, &note));
        }
        seqs.push_back(std::move(seq));
    }
    char label[32];
    if (!describe.interleaved) {
        for (size_t r = 0; r < rows.size(); ++r) {
            std::snprintf(label, sizeof label, "Node_%d", rows[r].number);
            auxPrintf("%-*s", width, label);
            if (auxFileError()) return 1;
            const std::string& seq = seqs[r];
            for (int k = 0; k < total; ++k) {
                // Continuation lines are indented by the label width so that the symbols line up.
                if (k > 0 && k % perLine == 0) auxPrintf("%-*c", width, ' ');
                auxPutc(seq[size_t(k)]);
                if ((k + 1) % perLine == 0) auxPutNewline();
            }
            // A full last line has already been ended inside the loop. With 60 per line, 130
            // symbols need this newline after the last 10, while 120 do not; an empty sequence
            // needs it after its label.
            if (total % perLine != 0 || total == 0) auxPutNewline();
            if (auxFileError()) return 1;
        }
    } else {
        // The second condition allows one pass when there are no characters, so the node labels
        // are still written.
        for (int first = 0; first < total || (first == 0 && total == 0); first += perLine) {
            if (first > 0) auxPutNewline();
            for (size_t r = 0; r < rows.size(); ++r) {
                std::snprintf(label, sizeof label, "Node_%d", rows[r].number);
                auxPrintf("%-*s", width, label);
                if (auxFileError()) return 1;
                // The last block may be short: 130 symbols at 60 per line are cut at 0, 60 and
                // 120, the last piece holding 10.
                const int last = std::min(total, first + perLine);
                auxPuts(seqs[r].substr(size_t(first), size_t(last - first)).c_str());
                auxPutNewline();
                if (auxFileError()) return 1;
            }
            if (total == 0) break;
        }
    }
    auxPutNewline();
    if (auxFileError()) return 1;
    // Shown once for the whole tree, on the normal output rather than in the auxiliary file, and
    // only when writing succeeded.
    if (note)
        myprintf(
            "\nNote: Multistate ambiguities with no matching \"equate\" definition have been converted to "
            "'?'\n");
    return 0;
}
