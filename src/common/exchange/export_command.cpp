// The Export command: the text before and after the matrix for each format,
// which characters go out and how many columns they make, the file name and
// line breaks, and the closing messages.  The file is written beside its
// final name and renamed over it only when everything was written.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/genetic_codes.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/exchange/export.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/safe_output.h"
#include "zek/cmd/cmd_options.h"
#include "zek/base/strings.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

// Holds the output path while one Export command runs. isDefault says whether the path may still
// be rebuilt once the format is known.
FilenameCmdParam gExportFile{};

namespace {

constexpr int kDisplayWidth = 256; // display paths of at most 255 characters

// Indexed by the format number, so the order must follow the kExport constants. doExportCmd takes
// the length of this table as the limit for a valid format, so kExtensions must stay equally long.
constexpr const char* kFormatNames[] = {
    "PHYLIP", "Relaxed PHYLIP", "Fasta", "Hennig86", "tab-delimited text", "simple text", "Nexus", "MEGA",
};
constexpr const char* kExtensions[] = {".phy", ".phy", ".fas", ".hng", ".txt", ".txt", ".nex", ".meg"};
// Indexed by data->dataType; a value outside the table is written as "standard".
constexpr const char* kDataTypeNames[] = {"standard", "dna", "rna", "nucleotide", "protein", "distance"};

// Must agree with the test of the same name in the matrix writer, or the column count in the
// header would differ from the rows.
bool isIncluded(const DataInfo* data, uint32_t c) {
    return (data->charFlags[c] & (kCharExcluded | kCharEliminated)) == 0;
}

// The export decisions for multistate characters of standard data.
struct Decisions {
    // An ordered character with n > 2 observed states becomes n - 1 two-state columns. This wins
    // over leaveOutOrdered when both are set.
    bool recodeOrdered = false;
    // When false, an unordered character with more than two observed states gives no column and is
    // counted for the closing note.
    bool keepUnordered = true;
    bool leaveOutOrdered = false;
};

// Formats without a case keep the defaults, which give each character one column. The result goes
// unchanged both to the column count and to writeMatrix, so that the two agree.
Decisions decide(const DataInfo* data) {
    Decisions d;
    switch (exprt.format) {
    case kExportPhylip:
    case kExportRelPhylip:
        d.recodeOrdered = exprt.ordPhylip == kOrdBinCode;
        d.leaveOutOrdered = exprt.ordPhylip == kOrdExclude;
        d.keepUnordered = exprt.unordPhylip == kUnordUnmodified;
        break;
    case kExportHennig:
        // Hennig86 cells cannot hold state sets, so recoding is used just when the data have
        // multistate taxa; otherwise the state symbols go out directly.
        d.recodeOrdered = exprt.mstaxaHennig == kHennigBinCode && data->hasMultiMsTaxa;
        break;
    default:
        break;
    }
    return d;
}

// The file-name buffer is made for the command and freed at its end.
struct ExportFileScope {
    // Runs on each return after the scope object is made, including a cancelled dialog or a failed
    // write, so the next command starts without a leftover name.
    ~ExportFileScope() {
        deallocFilenameCmdParamBuffer(&gExportFile);
        gExportFile.isDefault = false;
    }
};

} // namespace

const char* exportFormatName(int format) {
    return format >= 0 && format < int(std::size(kFormatNames)) ? kFormatNames[format] : "(unknown)";
}

const char* exportExtension(int format) {
    return format >= 0 && format < int(std::size(kExtensions)) ? kExtensions[format] : "";
}

// The extension is refreshed from exprt.format at each message, so a format given earlier in the
// same command already counts when the file name is handled.
int getExportFlnam(int message, CmdParam* param, void* arg) {
    auto* option = static_cast<FilenameCmdParam*>(param->variable);
    if (option != nullptr) setFilenameDefaultExt(option, exportExtension(exprt.format));
    // A file chosen in the Export dialog is part of the echoed command, so
    // that the command typed writes the same file.
    if (message == kParamMsgEcho) {
        // A default name is not echoed, since the typed command would work it out again by itself.
        if (option != nullptr && option->path != nullptr && option->path[0] != '\0' && !option->isDefault) {
            // Room for a path in which each character is a quote that gets doubled, plus the two
            // enclosing quotes and the terminator.
            char quoted[2 * kPathnameBufferSize + 2];
            myprintf(" %s=%s", param->keyword, nexusizeString(option->path, quoted, sizeof quoted));
        }
        return 0;
    }
    return handleFilenameCmdParam(message, param, arg);
}

int doExportCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->charFlags == nullptr || data->nchar == 0) {
        // Chosen from a menu without data, the command says so.
        requireCharData(data);
        return 1;
    }
    if (checkInitDataInfo(data) != 0) return 1;
    // With every taxon deleted there is no matrix to write.
    if (checkMinTaxa(1, "Exporting a data matrix", nullptr) != 0) return 1;

    // Made before the path buffer, so that the returns below all release it.
    ExportFileScope fileScope;
    if (checkPathnameBuffer(&gExportFile.path, nullptr) != 0) return 1;
    // A first default, built with the format left from earlier, gives the options or the dialog a
    // name to start from.
    makeDefaultFilename(makeBaseFilenameForCmdParam(), exportExtension(exprt.format), gExportFile.path);
    gExportFile.isDefault = true;
    // The options that hold for one command only.
    gReplaceFile = false;
    // These are cleared before the options are read; clearing them afterwards would wipe out what
    // the user just asked for.
    exprt.translateToAA = false;
    exprt.revtransToDNA = false;
    // Chosen from a menu, the Export dialog sets the options and the file.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListExport) : kNoCommandDialog;
    // Three outcomes: no dialog exists and the options are read from the command, zero means the
    // dialog was accepted, and another value ends the command.
    if (dialog == kNoCommandDialog) {
        if (getCmdParams(kListExport, nullptr, nullptr) <= 0) return 1;
    } else if (dialog != 0) {
        return 1;
    }
    // The platform's own line break is Native.
    if (exprt.lineBreaks == kLineBreaksUnix) exprt.lineBreaks = kLineBreaksNative;
    const char* eol = exprt.lineBreaks == kLineBreaksMac   ? "\r"
                      : exprt.lineBreaks == kLineBreaksDos ? "\r\n"
                                                           : "\n";
    // The format may have changed while the options were read, so a default name is built again to
    // get the matching extension. A name chosen by the user is left alone.
    if (gExportFile.isDefault)
        makeDefaultFilename(makeBaseFilenameForCmdParam(), exportExtension(exprt.format), gExportFile.path);
    const int format = exprt.format;
    if (format < 0 || format >= int(std::size(kFormatNames))) return 1;

    if (exprt.translateToAA && exprt.revtransToDNA)
        return errorMsg(0,
                        "Sequences cannot be translated to amino acids and reverse-translated to DNA in the "
                        "same command.");

    // Which characters go out, and the number of columns they make.
    const Decisions decisions = decide(data);
    // included counts characters and columns counts what they make. With recoding, an ordered
    // character with 4 observed states adds 1 to included and 3 to columns.
    uint32_t included = 0;
    int64_t columns = 0;
    int unordLeftOut = 0;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (!isIncluded(data, c)) continue;
        included++;
        const int n = exportColumnsOf(data, c, decisions.recodeOrdered, decisions.keepUnordered,
                                      decisions.leaveOutOrdered);
        columns += n;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        const bool ordered = type == kCharOrdered || type == kCharIrreversible || type == kCharDollo;
        // Ordered characters without a column were left out by the user's own setting, so they are
        // not reported. Irreversible and Dollo characters count as ordered here, as they do in
        // exportColumnsOf.
        if (n == 0 && !ordered) unordLeftOut++;
    }
    const char* dataTypeName = data->dataType >= 0 && data->dataType < int(std::size(kDataTypeNames))
                                   ? kDataTypeNames[data->dataType]
                                   : "standard";
    char codonTable[kNumCodons + 1] = {};
    char aaLetters[kNumCodons + 1] = {};
    int aaCount = 0;
    if (exprt.translateToAA) {
        int32_t codons = 0;
        if (!canDoCodonModels(data, true, &codons)) return 1;
        if (getGenCode(genCodeOpt.genCode, codonTable, aaLetters, &aaCount) < 0) return 1;
        // The number of codons replaces the sum of nucleotide columns, which the header would
        // otherwise state.
        columns = codons;
        dataTypeName = "protein";
    } else if (exprt.revtransToDNA) {
        if (data->dataType != kDataTypeProtein)
            return errorMsg(0, "Only amino-acid data can be reverse-translated to DNA.");
        int64_t aminoAcids = 0;
        // The same filter as in setUnits. With 100 included amino acids the header says 300; the
        // blank written before each triplet is not a column.
        for (uint32_t c = 0; c < data->nchar; c++)
            if (isIncluded(data, c) && (data->charFlags[c] & kCharAminoAcid)) aminoAcids++;
        columns = 3 * aminoAcids;
        dataTypeName = "dna";
    }

    // Opened after the options and data have been checked, so a refused command has not touched
    // the disk.
    SafeOutput output;
    int opened = beginSafeOutput(gExportFile.path, replaceChoice(&gReplaceFile), &output);
    if (opened != kSafeOutputOpened) return 1;
    const char* shownPath = safeOutputDisplayPath(&output, kDisplayWidth);
    char displayPath[kDisplayWidth];
    // Copied because the closing message still needs the path after the output has been committed.
    std::snprintf(displayPath, sizeof displayPath, "%s", shownPath);

    // Each way out from here on must also pop this text.
    pushStatusText(true, "Exporting file...");
    if (auxBeginOutput(output.stream) != 0) {
        abandonSafeOutput(&output);
        popStatusText();
        return 1;
    }

    // Text before the matrix.
    const int ntax = int(data->nActive);
    // Fasta and the two plain text formats have no header and fall to the default.
    switch (format) {
    case kExportPhylip:
    case kExportRelPhylip:
        auxPrintf("%d %lld%s", ntax, static_cast<long long>(columns), eol);
        break;
    case kExportHennig:
        // Hennig86 wants columns before taxa, the reverse of PHYLIP: 12 taxa and 300 columns give
        // "300 12" here and "12 300" there.
        auxPrintf("xread%s'File \"%s\" converted for Hennig86 by VORN'%s%lld %d%s", eol, displayPath, eol,
                  static_cast<long long>(columns), ntax, eol);
        break;
    case kExportNexus:
        auxMPuts("#NEXUS ", eol, eol, nullptr);
        // With separate blocks, ntax and the labels move to the taxa block and the characters
        // block states nchar alone; otherwise one data block states both.
        if (nexOpt.nexusBlocks) {
            auxPrintf("Begin taxa;%s\tDimensions ntax=%d;%s", eol, ntax, eol);
            auxMPuts("\tTaxLabels", eol, nullptr);
            for (int t = 0; t < ntax; t++) {
                char label[1024];
                nexusizeString(getTaxLabel(data, t), label, sizeof label);
                // The semicolon after the last label ends the TaxLabels command. The check for at
                // least one taxon above guarantees that there is a last label.
                auxMPuts("\t\t", label, t == ntax - 1 ? ";" : "", eol, nullptr);
            }
            auxPrintf("End;%s%sBegin characters;%s\tDimensions nchar=%lld;%s", eol, eol, eol,
                      static_cast<long long>(columns), eol);
        } else {
            auxPrintf("Begin data;%s\tDimensions ntax=%d nchar=%lld;%s", eol, ntax,
                      static_cast<long long>(columns), eol);
        }
        auxMPuts("\tFormat datatype=", dataTypeName, exprt.interleaved ? " interleave" : "", nullptr);
        // The symbol list describes the stored data, so it is left out when translation changes
        // the alphabet.
        if (data->userSymbols[0] != '\0' && !exprt.translateToAA && !exprt.revtransToDNA)
            auxMPuts(" symbols=\"", data->userSymbols, "\"", nullptr);
        if (data->gapSym != 0) auxPrintf(" gap=%c", char(data->gapSym));
        auxMPuts(";", eol, "\tMatrix", eol, nullptr);
        break;
    case kExportMega:
        auxPrintf("#mega%s!Title File \"%s\" converted for MEGA by VORN;%s", eol,
                  filenameInPathname(output.target), eol);
        auxMPuts("!Format DataType=", dataTypeName, nullptr);
        if (data->gapSym != 0) auxPrintf(" Indel=%c", char(data->gapSym));
        if (data->missingSym != 0) auxPrintf(" Missing=%c", char(data->missingSym));
        auxMPuts(";", eol, nullptr);
        break;
    default:
        break;
    }

    MatrixWriteNotes notes{};
    // A failed header skips the matrix and the closing text, but the clean-up below still runs.
    int result = auxFileError() ? 1 : 0;
    if (result == 0)
        result = writeMatrix(data, eol, exprt.translateToAA ? codonTable : nullptr, decisions.recodeOrdered,
                             decisions.keepUnordered, decisions.leaveOutOrdered, &notes);
    if (result == 0) {
        if (format == kExportHennig) auxMPuts(";", eol, eol, "procedure /;", eol, nullptr);
        if (format == kExportNexus) auxMPuts("\t;", eol, "End;", eol, nullptr);
        if (auxFileError()) result = 1;
    }
    // Text still in the buffer has not reached the file, so a failed flush must count before the
    // file may take its name.
    if (result == 0 && auxFlushBuffer(nullptr, 0, true) != 0) result = 1;
    // The writer leaves the stream open: only a complete file takes its name.
    // Its result is the system's error number of a failed write, which names
    // the cause (a full disk, the file-size limit) when the file is let go.
    const int writeError = auxEndOutput(nullptr);
    if (writeError != 0) result = 1;
    // The commit can fail too, and its result then suppresses the success message. In the other
    // branch a zero error number means that the failure came from elsewhere, such as a user's
    // interruption.
    if (result == 0) {
        result = commitSafeOutput(&output);
    } else {
        // A failed write without a system error number is still reported.
        abandonSafeOutput(&output, writeError > 0 ? writeError : writeError == -1 ? EIO : 0);
    }
    popStatusText();
    if (result != 0) return 1;

    myprintf("\nData matrix exported to file \"%s\" in %s ", displayPath, exportFormatName(format));
    if (format == kExportNexus) myprintf("%s", exprt.interleaved ? "(interleaved) " : "(non-interleaved) ");
    myprintf("format.\n");
    // Undone by the -2 at the end; a return added in between would leave later output indented.
    indentOutput(2);
    if (exprt.translateToAA) {
        myprintf("\nSequences were translated from DNA to amino acids using genetic code '%s'\n",
                 genCodeOpt.genCode);
        if (genCodeOpt.showGenCode) showGeneticCode(nullptr, codonTable, aaLetters, aaCount);
    }
    myprintf("\n");
    if (notes.multistateTaxa) myprintf("NOTE: Multistate taxa were set to '?'.\n");
    if (notes.moreThan10)
        myprintf(
            "NOTE: \bMore than 10 states were observed for some characters.  Alphabetic designations have "
            "been inserted for these states, but the file will not be acceptable to Hennig86.\n");
    // With 50 characters, 40 of them included and 3 not exportable, this prints "3 of 40 currently
    // included characters"; with none excluded the two extra words are dropped.
    if (unordLeftOut > 0)
        myprintf("NOTE: %d of %u %scharacters could not be exported.\n", unordLeftOut, included,
                 included < data->nchar ? "currently included " : "");
    indentOutput(-2);
    return 0;
}
