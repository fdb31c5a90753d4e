// The ToNEXUS command: converts a foreign data file into a NEXUS file.  The
// foreign file becomes the active input while a format reader turns it into
// NEXUS text in memory; the text reaches the output file only when the reader
// succeeded, through a temporary file renamed over the output's name, so a
// failed conversion never leaves a partial or emptied file behind.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "src/common/data/option_list_ids.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "src/common/exchange/safe_output.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/front_end.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr uint32_t kInitialTextSize = 32768;
constexpr int kDisplayWidth = 129; // display paths of at most 128 characters

constexpr const char* kFormatNames[] = {
    "PHYLIP",      "Relaxed-PHYLIP", "FASTA", "Hennig86", "tab-delimited-text",
    "simple-text", "GCG-MSF",        "MEGA",  "NBRF/PIR", "FREQPARS",
};

// The reader of each format, in ImportFormat order.
using ImportReader = int (*)(ResizText*);
constexpr ImportReader kReaders[] = {
    importPhylip, importPhylip, importFasta, importHennig, importText,
    importText,   importGCG,    importMega,  importPIR,    importFreqpars,
};

// Runs the chosen reader on the open foreign file, after the header that
// every converted text starts with.  0, or the reader's non-zero result.
int convert(ResizText* text, const char* sourceDisplay) {
    clearResizText(text);
    eputs("#NEXUS \n\n", text);
    eprintf(text, "[!\n%s file \"%s\"\n  (imported %s)\n]\n", importFormatName(imprt.format), sourceDisplay,
            getDateTimeString());
    return kReaders[imprt.format](text);
}

// Where a text without an output file goes (null: nowhere, an error).
int (*gOpenInEditor)(ResizText* text) = nullptr;

} // namespace

void setImportEditorDestination(int (*openInEditor)(ResizText* text)) {
    gOpenInEditor = openInEditor;
}

const char* importFormatName(int format) {
    return format >= 0 && format < int(std::size(kFormatNames)) ? kFormatNames[format] : "(unknown)";
}

int importFile() {
    gReplaceFile = false;
    // Chosen from a menu, the dialog chooses the foreign file, and the text
    // goes to an editor window whatever an earlier command named.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListToNexus) : kNoCommandDialog;
    imprt.toFile[0] = '\0';
    if (dialog == kNoCommandDialog) {
        imprt.fromFile[0] = '\0';
        if (getCmdParams(kListToNexus, nullptr, nullptr) <= 0) return 1;
    } else if (dialog != 0) {
        return 1;
    }
    if (imprt.fromFile[0] == '\0') return errorMsg(912, "No 'FromFile' file specified.");
    const bool toEditor = imprt.toFile[0] == '\0' && gOpenInEditor != nullptr;
    if (imprt.toFile[0] == '\0' && !toEditor) return errorMsg(913, "No 'ToFile' file specified.");
    if (imprt.format < 0 || imprt.format >= int(std::size(kReaders))) return 1;

    // The foreign file opens relative to the folder of the file being executed.
    InputInfo input;
    std::memset(&input, 0, sizeof input);
    InputInfo* previous = getActiveInput();
    FileSpec dirBuffer;
    const FileSpec* dir = getActiveInputDirSpec(&dirBuffer);
    if (openInputFile(imprt.fromFile, 0, dir, &input) != kStreamOpened) {
        setActiveInput(previous);
        return 1;
    }
    input.nestLevel = uint8_t(previous != nullptr ? previous->nestLevel + 1 : 1);
    char sourceDisplay[kDisplayWidth];
    std::snprintf(sourceDisplay, sizeof sourceDisplay, "%s",
                  streamPathnameForDisplay(input.stream, kDisplayWidth));

    pushStatusText(true, "Importing file...");
    int result = 0;
    // An editor keeps carriage returns as its line ends.
    ResizText* text = createResizText(kInitialTextSize, toEditor);
    SafeOutput output;
    std::memset(&output, 0, sizeof output);
    if (text == nullptr) {
        result = 1;
    } else if (toEditor) {
        clearMemoryErrorStatus();
        int converted = convert(text, sourceDisplay);
        if (converted == 0 && text->error != 0) converted = 1;
        if (getAbortedStatus()) {
            result = 2;
        } else if (converted != 0) {
            if (!memoryErrorHasOccurred()) showFilePosForError(0);
            result = 1;
        } else {
            result = gOpenInEditor(text) != 0 ? 1 : 0;
        }
    } else {
        // The question about replacing an existing file comes before the
        // conversion; the file itself is touched only after it succeeded.
        // The output's name is resolved as every output's is, against the
        // folder of the file being executed: not the foreign file's, which
        // is the active input by now.
        setActiveInput(previous);
        const int opened = beginSafeOutput(imprt.toFile, replaceChoice(&gReplaceFile), &output);
        setActiveInput(&input);
        if (opened != kSafeOutputOpened) {
            // A file not replaced is a failure like any other, not a stop.
            result = 1;
        } else {
            clearMemoryErrorStatus();
            int converted = convert(text, sourceDisplay);
            if (converted == 0 && text->error != 0) converted = 1;
            if (getAbortedStatus()) {
                // A stopped conversion read only part of the file (an
                // interrupted read ends like the end of the file): no output.
                abandonSafeOutput(&output);
                result = 2;
            } else if (converted != 0) {
                // The console has no editor to open the file at the failure:
                // the line where the conversion stopped is shown instead.
                if (!memoryErrorHasOccurred()) showFilePosForError(0);
                abandonSafeOutput(&output);
                result = 1;
            } else {
                uint32_t length = getResizTextLength(text);
                errno = 0;
                size_t written = std::fwrite(getResizTextBuffer(text), 1, length, output.stream->file);
                if (written != length) {
                    // The system's reason (a full disk, the file-size limit)
                    // is reported as the file is let go.
                    const int err = errno;
                    abandonSafeOutput(&output, err != 0 ? err : EIO);
                    result = 1;
                } else if (commitSafeOutput(&output) != 0) {
                    // Reported by the close.
                    result = 1;
                } else {
                    myprintf("\nFile \"%s\" (%s format) converted to NEXUS-format file ", sourceDisplay,
                             importFormatName(imprt.format));
                    myprintf("\"%s\"\n", safeOutputDisplayPath(&output, kDisplayWidth));
                }
            }
        }
    }
    abandonSafeOutput(&output);
    result |= closeInputFile(&input);
    setActiveInput(previous);
    destroyResizText(text);
    popStatusText();
    imprt.toFile[0] = '\0';
    return result;
}

// ---- shared by the readers ----------------------------------------------------

int importMismatchError(const char* formatName) {
    return errorMsg(
        902,
        "Could not import \"%s\" as a %s file according to the specified settings.\tIf you are "
        "certain that the file you are trying to import is a valid file for the specified format, "
        "please report this as a bug; I would like to fix it!",
        imprt.fromFile, formatName);
}

int importEofError() {
    return errorMsg(114, kMsg114);
}

int importStateError(int symbol, int taxon, int character) {
    return errorMsg(308, kMsg308, symbol, taxon, character);
}

int importRowLengthError(int row, const char* label, int count, bool interleaved, int firstCount) {
    return errorMsg(906,
                    "Taxon %d (%s) has %d characters%s; previous taxa had %d characters.\tIf \"interleave\" "
                    "setting is correct, check for other formatting problems.",
                    row, label, count, interleaved ? " in this block" : "", firstCount);
}

int readImportWord(char* word, int size, bool quotes) {
    int c;
    do {
        c = readNextChar();
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c < 0) {
        if (size > 0) word[0] = '\0';
        return 0;
    }
    if (c == '\'' && quotes) {
        putCharBack(c);
        int r = readSpecialToken(word, size, " \t\n\r", "", nullptr, 1);
        if (r == kTokenOpenQuote) return -1;
        return r < 0 ? 0 : 1;
    }
    int n = 0;
    while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        if (n < size - 1) word[n++] = char(c);
        c = readNextChar();
    }
    if (c >= 0) putCharBack(c);
    if (size > 0) word[n] = '\0';
    return 1;
}

char* importLabel(const char* label, char* dst, size_t size) {
    return nexusizeString(label, dst, size);
}

void appendImportFormatLine(ResizText* text, const char* symbols, bool withMatchAndInterleave) {
    static constexpr const char* kMegaTypes[] = {"DNA", "RNA", "nucleotide", "protein"};
    eputs("\tFormat datatype=", text);
    switch (imprt.dataType) {
    case kImportStandard:
        eprintf(text, "standard symbols=\"%s\"", symbols != nullptr ? symbols : "");
        break;
    case kImportRestSite:
        // Restriction sites have no NEXUS data type of their own: standard
        // data of the symbols found, or of '-' and '+' when none were collected.
        eprintf(text, "standard symbols=\"%s\"", symbols != nullptr && symbols[0] != '\0' ? symbols : "-+");
        break;
    case kImportDistance:
        eputs("distance", text);
        break;
    default: {
        const char* name = imprt.dataType == kImportProtein ? "protein" : "nucleotide";
        if (imprt.format == kImportMega && imprt.megaDataType >= 0 && imprt.megaDataType < 4)
            name = kMegaTypes[imprt.megaDataType];
        eputs(name, text);
        if (imprt.gapSymbol != 0) eprintf(text, " gap=%c", char(imprt.gapSymbol));
        break;
    }
    }
    if (imprt.missSymbol != 0) eprintf(text, " missing=%c", char(imprt.missSymbol));
    if (withMatchAndInterleave) {
        if (imprt.identSymbol != 0) eprintf(text, " matchchar=%c", char(imprt.identSymbol));
        if (imprt.interleaved) eputs(" interleave", text);
    }
    if (imprt.format == kImportMega && imprt.equateQuestion)
        eprintf(text, " equate=\"?=%c\"", char(imprt.missSymbol));
    eputs(";\n\tMatrix\n", text);
}

// The end of a foreign file is reported as the end of a file, not of a NEXUS
// block, so the NEXUS-input marks are off as well.
ImportTokenizerScope::ImportTokenizerScope()
    : comments_(setRecognizeNexusComments(0)), underscores_(setKeepUnderscores(1)),
      nexusInput_(gSettings.nexusInput), parsingBlock_(setParsingNexusBlock(0)) {
    gSettings.nexusInput = 0;
}

ImportTokenizerScope::~ImportTokenizerScope() {
    setRecognizeNexusComments(comments_);
    setKeepUnderscores(underscores_);
    setParsingNexusBlock(parsingBlock_);
    gSettings.nexusInput = uint8_t(nexusInput_);
}
