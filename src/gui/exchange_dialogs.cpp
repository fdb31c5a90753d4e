// The Import and Export dialogs: an Open dialog (Import) and a Save dialog
// (Export), each with a panel of its command's options, which the command
// shows in place of reading options when it is chosen from a menu; and the
// small dialogs they open: the special symbols of the import, and the
// questions of how PHYLIP and Hennig86 files take characters of more than
// two states.  Both echo their command with the file chosen.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/exchange/export.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/document.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/stream.h"
#include "zek/thread/command_thread.h"

namespace {

// ---- import ------------------------------------------------------------------------

enum ImportItem : int {
    // The values are the item numbers given to the "Import" dialog in defineExchangeDialogs, so
    // the two must change together. Captions that no code touches have no name here. The three
    // matrix buttons must stay consecutive, because the code turns them into 0, 1 and 2 by
    // subtracting kImLower.
    kImFormat = 2,
    kImDataType = 4,
    kImInterleaved = 5,
    kImSymbols = 6,
    kImDefaults = 7,
    kImMatrixLabel = 8,
    kImLower = 9,
    kImDiagLower = 10,
    kImFull = 11,
    kImHelp = 12,
};
// Number of radio buttons counted from kImLower; it goes with that item to the calls that set or
// read the matrix group.
constexpr int kImMatrixCount = 3;

constexpr const char* kImportFormats[] = {"PHYLIP 3.x",
                                          "Relaxed PHYLIP (RAxML, PhyML)",
                                          "FASTA",
                                          "Hennig86 1.5",
                                          "Tab-delimited text",
                                          "Simple text",
                                          "GCG MSF",
                                          "MEGA",
                                          "NBRF-PIR",
                                          "FREQPARS"};
// Ordered like the data-type constants, since imprt.dataType is the position in this table and
// enableImportItems finds a type's row as constant + 1.
constexpr const char* kImportDataTypes[] = {"Nucleotide", "Protein", "Restriction-site", "Standard",
                                            "Distance"};

// Menu rows count from 1 while the stored settings count from 0: row 3 of the import formats gives
// 2, the index of "FASTA". The handlers add the 1 back when they set a menu.
int popupIndex(DialogRef ref, int item) {
    return getDlgPopupMenuValue(ref, item) - 1;
}

bool isPhylipImport(int format) {
    return format == kImportPhylip || format == kImportRelPhylip;
}

// The formats whose files say nothing of their data type, and those that
// can be interleaved, take those items; the rows of the data-type menu are
// the types the format can hold.  The stored values stay as they are.
void enableImportItems(DialogRef ref) {
    // Both choices come from the menus and not from imprt, so the menus must already show the
    // right rows when this is called.
    const int format = popupIndex(ref, kImFormat);
    const int type = popupIndex(ref, kImDataType);
    const bool textual = format == kImportTabText || format == kImportText || format == kImportMega;
    enableDlgItem(ref, kImDataType, isPhylipImport(format) || format == kImportFasta || textual);
    if (MenuRef types = getDlgPopupMenuRef(ref, kImDataType); types != nullptr) {
        // FASTA and MEGA lose the restriction-site and standard rows here; the distance row is
        // left to the two PHYLIP formats alone. Nucleotide and Protein are not touched.
        const bool discrete = format != kImportFasta && format != kImportMega;
        enableMenuRow(types, kImportRestSite + 1, discrete);
        enableMenuRow(types, kImportStandard + 1, discrete);
        enableMenuRow(types, kImportDistance + 1, isPhylipImport(format));
    }
    // A distance matrix swaps the items over: the interleaved box goes grey and the matrix items
    // become usable. With PHYLIP and Protein it is the other way round.
    const bool distance = type == kImportDistance;
    enableDlgItem(ref, kImInterleaved, (isPhylipImport(format) || textual) && !distance);
    // Runs over items 8 to 11, the caption and its three buttons, and so depends on their numbers
    // being consecutive.
    for (int item = kImMatrixLabel; item <= kImFull; ++item)
        enableDlgItem(ref, item, distance);
}

// Copies the panel into imprt in one go. The special symbols are not among these controls;
// symbolsHandler stores them itself.
void readImportControls(DialogRef ref) {
    imprt.format = popupIndex(ref, kImFormat);
    imprt.dataType = popupIndex(ref, kImDataType);
    imprt.interleaved = isDlgItemChecked(ref, kImInterleaved);
    // The matrix type is taken only for distance data; with another data type imprt.dmatrix keeps
    // its earlier value instead of being overwritten from greyed buttons.
    if (imprt.dataType == kImportDistance)
        imprt.dmatrix = getFileDlgRadioGrpValue(ref, kImLower, kImMatrixCount);
}

// Handles the panel's own messages: Init fills the menus, SetControls shows the settings, and
// ControlChanged with a nonzero argument reads them back. Clicks on single items go to
// handleImportEvent instead.
int importPanelHandler(DlgInfo* dialog, int message, intptr_t argument) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // The menus need their rows before SetControls can select one; if either cannot be filled,
        // the 1 returned reports the failure.
        if (initDlgPopupMenu(ref, kImFormat, kImportFormats, int(std::size(kImportFormats))) != 0 ||
            initDlgPopupMenu(ref, kImDataType, kImportDataTypes, int(std::size(kImportDataTypes))) != 0)
            return 1;
        return 0;
    case kDlgMsgSetControls:
        setDlgPopupMenuValue(ref, kImFormat, imprt.format + 1);
        setDlgPopupMenuValue(ref, kImDataType, imprt.dataType + 1);
        checkDlgItem(ref, kImInterleaved, imprt.interleaved);
        setFileDlgRadioGrpValue(ref, kImLower, kImMatrixCount, imprt.dmatrix);
        // Comes last because it works from the menu rows that the lines above have just set.
        enableImportItems(ref);
        return 0;
    case kDlgMsgControlChanged:
        if (argument != 0) readImportControls(ref);
        return 0;
    default:
        return 0;
    }
}

// The symbols of the foreign file: one character each, none when empty.
enum SymbolsItem : int { kSymGap = 4, kSymMissing = 6, kSymMatch = 8 };

// The symbols stay in the text fields until OK, which copies all three into imprt; leaving the
// dialog another way stores nothing from here.
int symbolsHandler(DlgInfo* dialog, int message, intptr_t) {
    switch (message) {
    case kDlgMsgSetControls:
        setDlgChar(dialog, kSymGap, imprt.gapSymbol);
        setDlgChar(dialog, kSymMissing, imprt.missSymbol);
        setDlgChar(dialog, kSymMatch, imprt.identSymbol);
        setActiveTextItem(dialog, kSymGap);
        return 0;
    case kDlgMsgOK:
        imprt.gapSymbol = getDlgChar(dialog, kSymGap);
        imprt.missSymbol = getDlgChar(dialog, kSymMissing);
        imprt.identSymbol = getDlgChar(dialog, kSymMatch);
        return 0;
    default:
        return 0;
    }
}

// Opened from the "Special symbols..." button while the Import panel is still up. The result is
// not needed by the caller, as symbolsHandler has already stored the symbols on OK.
int specialSymbolsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ImportSymbols", 0);
    return myModalDialog("ImportSymbols", nullptr, symbolsHandler, nullptr, 0, -1, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// Stores each choice as it is made, so imprt follows the panel while the dialog is open;
// readImportControls collects the same settings again at the end.
void handleImportEvent(FileDlgData* data, int item) {
    DialogRef ref = getDlgRef(data->panel);
    // Without a panel there is no control to read, so the event is dropped and the settings stay
    // as they are.
    if (ref == nullptr) return;
    switch (item) {
    case kImFormat:
        imprt.format = popupIndex(ref, kImFormat);
        // The format decides which data types and which items are available, so the enabling is
        // worked out again after each change; the same holds for the data type below.
        enableImportItems(ref);
        return;
    case kImDataType:
        imprt.dataType = popupIndex(ref, kImDataType);
        enableImportItems(ref);
        return;
    case kImInterleaved:
        imprt.interleaved = isDlgItemChecked(ref, kImInterleaved);
        return;
    case kImLower:
    case kImDiagLower:
    case kImFull:
        // The button's distance from kImLower is the stored type: item 10, lower triangular plus
        // diagonal, gives 1, and item 11, the full matrix, gives 2.
        imprt.dmatrix = item - kImLower;
        // Sets the whole group from the new value, so that the button clicked is on and the other
        // two are off.
        setFileDlgRadioGrpValue(ref, kImLower, kImMatrixCount, imprt.dmatrix);
        return;
    case kImSymbols:
        specialSymbolsDlg();
        return;
    case kImDefaults:
        // The handler takes its argument as an integer, so the command name travels as a pointer
        // cast to intptr_t; a string literal lives for the whole run and the pointer stays valid.
        handleChangeDefaults(data->panel, item, reinterpret_cast<intptr_t>("Import"));
        return;
    case kImHelp:
        showHelpTopic("Import");
        return;
    default:
        return;
    }
}

// Takes a last reading of the panel when the dialog is accepted. After a cancel, or when no panel
// was made, imprt is left alone.
int finishImportDlg(FileDlgData* data, bool cancelled) {
    if (!cancelled && data->panel->dialogRef != nullptr) readImportControls(getDlgRef(data->panel));
    return 0;
}

// ---- export ------------------------------------------------------------------------

enum ExportItem : int {
    // Item numbers of the "Export" dialog in defineExchangeDialogs. The missing 1, 3 and 7 are its
    // captions.
    kExFormat = 2,
    kExLineBreaks = 4,
    kExInterleave = 5,
    kExBlocks = 6,
    kExCharsPerLine = 8,
    kExDefaults = 9,
    kExHelp = 10,
};

// As with the import, the position of a row is the value of exprt.format, but this list is a
// different one: index 6 is NEXUS here and GCG MSF in the import.
constexpr const char* kExportFormats[] = {"PHYLIP 3.x",
                                          "Relaxed PHYLIP (RAxML, PhyML)",
                                          "FASTA",
                                          "Hennig86 1.5",
                                          "Tab-delimited text",
                                          "Simple text",
                                          "NEXUS",
                                          "MEGA"};
constexpr const char* kLineBreakRows[] = {"Classic Mac", "Windows/DOS", "Unix/macOS"};
// Runs parallel to kCharsPerLineValues: the label and the value of a row must have the same
// position, and "unlimited", stored as 0, must stay last because charsPerLineRow falls back on the
// last row.
constexpr const char* kCharsPerLineRows[] = {"20", "50", "100", "200", "500", "1000", "unlimited"};
constexpr int32_t kCharsPerLineValues[] = {20, 50, 100, 200, 500, 1000, 0};

// The row of the platform's own line breaks stands for Native.
#if defined(_WIN32)
constexpr int kNativeLineBreakRow = 2;
#else
constexpr int kNativeLineBreakRow = 3;
#endif

// Apart from Native, the stored value is itself the row number. Outside Windows both Native and an
// explicit 3 show row 3.
int lineBreakRow(int32_t lineBreaks) {
    return lineBreaks == kLineBreaksNative ? kNativeLineBreakRow : lineBreaks;
}
// The native row is read back as Native: outside Windows row 3 gives kLineBreaksNative while row 2
// stays 2. An explicit choice of the platform's own line breaks is therefore stored as Native.
int32_t lineBreaksOfRow(int row) {
    return row == kNativeLineBreakRow ? kLineBreaksNative : row;
}

// The row whose value the setting has; "unlimited" for any other value.
int charsPerLineRow(int32_t value) {
    // For example 100 is found at i = 2 and gives row 3. A value not in the table, such as 80,
    // runs through the loop and gives row 7, which readExportControls turns into 0.
    for (size_t i = 0; i < std::size(kCharsPerLineValues); ++i)
        if (kCharsPerLineValues[i] == value) return int(i) + 1;
    return int(std::size(kCharsPerLineValues));
}

// FASTA and Hennig86 are the two formats without interleaving. The enabling of the box, its first
// state and the final clearing in finishExportDlg all ask this one function, so they agree.
bool exportInterleaves(int format) {
    return format != kExportFasta && format != kExportHennig;
}

void enableExportItems(DialogRef ref) {
    const int format = popupIndex(ref, kExFormat);
    enableDlgItem(ref, kExInterleave, exportInterleaves(format));
    // The choice of blocks belongs to NEXUS output only; its setting lives in nexOpt and not in
    // exprt.
    enableDlgItem(ref, kExBlocks, format == kExportNexus);
}

void readExportControls(DialogRef ref) {
    exprt.format = popupIndex(ref, kExFormat);
    exprt.lineBreaks = lineBreaksOfRow(getDlgPopupMenuValue(ref, kExLineBreaks));
    exprt.interleaved = isDlgItemChecked(ref, kExInterleave);
    nexOpt.nexusBlocks = isDlgItemChecked(ref, kExBlocks);
    const int row = getDlgPopupMenuValue(ref, kExCharsPerLine);
    // Rows 1 to 7 index the table as 0 to 6. With no valid row selected the old line length stays,
    // and the table is not read outside its bounds.
    if (row >= 1 && row <= int(std::size(kCharsPerLineValues)))
        exprt.charsPerLine = kCharsPerLineValues[row - 1];
}

int exportPanelHandler(DlgInfo* dialog, int message, intptr_t argument) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        if (initDlgPopupMenu(ref, kExFormat, kExportFormats, int(std::size(kExportFormats))) != 0 ||
            initDlgPopupMenu(ref, kExLineBreaks, kLineBreakRows, int(std::size(kLineBreakRows))) != 0 ||
            initDlgPopupMenu(ref, kExCharsPerLine, kCharsPerLineRows, int(std::size(kCharsPerLineRows))) != 0)
            return 1;
        return 0;
    case kDlgMsgSetControls:
        setDlgPopupMenuValue(ref, kExFormat, exprt.format + 1);
        setDlgPopupMenuValue(ref, kExLineBreaks, lineBreakRow(exprt.lineBreaks));
        // The box is shown empty for a format that cannot interleave, even if the setting is on;
        // the setting itself is not changed here.
        checkDlgItem(ref, kExInterleave, exprt.interleaved && exportInterleaves(exprt.format));
        checkDlgItem(ref, kExBlocks, nexOpt.nexusBlocks);
        setDlgPopupMenuValue(ref, kExCharsPerLine, charsPerLineRow(exprt.charsPerLine));
        enableExportItems(ref);
        return 0;
    case kDlgMsgControlChanged:
        if (argument != 0) readExportControls(ref);
        return 0;
    default:
        return 0;
    }
}

// Another format renames the proposed file with the format's extension.
void handleExportEvent(FileDlgData* data, int item) {
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return;
    switch (item) {
    case kExFormat: {
        const int format = popupIndex(ref, kExFormat);
        // Choosing the current format again does nothing, so a file name the user has edited keeps
        // its extension. This needs exprt.format to be the format last shown.
        if (format == exprt.format) return;
        exprt.format = format;
        changeFileDlgExtension(data, exportExtension(format));
        enableExportItems(ref);
        return;
    }
    case kExLineBreaks:
        // The number of characters per line has no case in this switch; readExportControls picks
        // it up when the panel is read as a whole.
        exprt.lineBreaks = lineBreaksOfRow(getDlgPopupMenuValue(ref, kExLineBreaks));
        return;
    case kExInterleave:
        exprt.interleaved = isDlgItemChecked(ref, kExInterleave);
        return;
    case kExBlocks:
        nexOpt.nexusBlocks = isDlgItemChecked(ref, kExBlocks);
        return;
    case kExDefaults:
        handleChangeDefaults(data->panel, item, reinterpret_cast<intptr_t>("Export"));
        return;
    case kExHelp:
        showHelpTopic("EXPORT");
        return;
    default:
        return;
    }
}

int finishExportDlg(FileDlgData* data, bool cancelled) {
    if (cancelled || data->panel->dialogRef == nullptr) return 0;
    // Reading must come before the clearing below, since it sets exprt.interleaved from the box. A
    // box ticked under PHYLIP may still be ticked, though greyed, after a change to FASTA, and the
    // setting must then end up false.
    readExportControls(getDlgRef(data->panel));
    if (!exportInterleaves(exprt.format)) exprt.interleaved = false;
    return 0;
}

// The recoding questions of characters with more than two states.
enum RecodingItem : int {
    // Shared by the PHYLIP and Hennig86 questions, whose item numbers agree for the button and the
    // first group. In the Hennig86 dialog items 6 and 7 have other meanings: recode into additive
    // binary, and write '?'.
    kRcDefaults = 3,
    kRcUnordExclude = 6,
    kRcUnordKeep = 7,
    kRcUnordGroup = 8,
    kRcOrdExclude = 10,
    kRcOrdBinCode = 11,
    kRcOrdKeep = 12,
    kRcOrdGroup = 13,
};

// Two independent groups, one for unordered and one for ordered characters. The answers go into
// exprt as soon as a control changes, not at OK, so exportDlg has to restore the settings after a
// Cancel.
int phylipExportHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // Ties buttons 6 and 7 to group item 8, which then stands for the pair when its value is
        // set or read. The 0 ends the list of buttons.
        initDlgRadioButtonGroup(ref, false, kRcUnordGroup, kRcUnordExclude, kRcUnordKeep, 0);
        initDlgRadioButtonGroup(ref, false, kRcOrdGroup, kRcOrdExclude, kRcOrdBinCode, kRcOrdKeep, 0);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kRcUnordGroup, exprt.unordPhylip);
        setDlgRadioGroupValue(ref, kRcOrdGroup, exprt.ordPhylip);
        return 0;
    case kDlgMsgControlChanged:
        exprt.unordPhylip = uint8_t(getDlgRadioGroupValue(ref, kRcUnordGroup));
        exprt.ordPhylip = getDlgRadioGroupValue(ref, kRcOrdGroup);
        return 0;
    default:
        return 0;
    }
}

// Has only the one group, for taxa with several states, and stores it in exprt.mstaxaHennig; the
// PHYLIP answers are not touched.
int hennigExportHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kRcUnordGroup, kRcUnordExclude, kRcUnordKeep, 0);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kRcUnordGroup, exprt.mstaxaHennig);
        return 0;
    case kDlgMsgControlChanged:
        exprt.mstaxaHennig = uint8_t(getDlgRadioGroupValue(ref, kRcUnordGroup));
        return 0;
    default:
        return 0;
    }
}

// Only the "Defaults..." button has an action of its own. The groups are listed without one, and
// their values are read by phylipExportHandler when a control changes.
const DlgItemCmd kPhylipExportItems[] = {
    {kRcDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("PHYLIP export")},
    {kRcUnordGroup, nullptr, 0},
    {kRcOrdGroup, nullptr, 0},
};
const DlgItemCmd kHennigExportItems[] = {
    {kRcDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Hennig86 export")},
    {kRcUnordGroup, nullptr, 0},
};

// Strict PHYLIP files of standard data take two states only: a character
// with more than two asks how such characters are written.
bool phylipAsksAboutStates(const DataInfo* data) {
    // Relaxed PHYLIP is a separate format and does not ask. Without counts of observed states
    // there is nothing to judge by, so no question is asked either.
    if (exprt.format != kExportPhylip || data->dataType != kDataTypeStandard || data->nObsStates == nullptr)
        return false;
    // Characters that are excluded or eliminated do not count: with 2, 3 and 2 states and the
    // second one excluded, the answer is false. The first remaining character with 3 or more
    // states settles it.
    for (uint32_t c = 0; c < data->nchar; ++c)
        if ((data->charFlags[c] & (kCharExcluded | kCharEliminated)) == 0 && data->nObsStates[c] > 2)
            return true;
    return false;
}

// The recoding question the format asks of the data, if any: 0 (asked and
// answered, or none asked) or negative after its Cancel.
int askExportRecoding() {
    const DataInfo* data = activeDataInfo();
    // With no active data there is nothing to ask about, and the 0 lets the export go on.
    if (data == nullptr) return 0;
    // Depends on exprt.format already being the format finally chosen, so the call belongs after
    // the Save dialog. At most one of the two questions is asked, as each belongs to a different
    // format.
    if (phylipAsksAboutStates(data)) {
        const DlgHelpInfo help = setDlgHelpInfo("PhylipExport", 0);
        const int result = myModalDialog("PhylipExport", nullptr, phylipExportHandler, kPhylipExportItems,
                                         int(std::size(kPhylipExportItems)), kListExport, 0, kDlgItemOK,
                                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
        // Only a negative result means Cancel; any other is reduced to 0, because exportDlg treats
        // every nonzero value as a reason to stop.
        return result < 0 ? result : 0;
    }
    // Here the question depends on taxa holding several states of one character, not on how many
    // states a character has over all taxa.
    if (exprt.format == kExportHennig && data->hasMultiMsTaxa) {
        const DlgHelpInfo help = setDlgHelpInfo("Hennig86Export", 0);
        const int result = myModalDialog("HennigExport", nullptr, hennigExportHandler, kHennigExportItems,
                                         int(std::size(kHennigExportItems)), kListExport, 0, kDlgItemOK,
                                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
        return result < 0 ? result : 0;
    }
    return 0;
}

// ---- a converted text in an editor window -------------------------------------------

ResizText* sPendingText = nullptr;

int32_t openPendingTextInEditor() {
    // The import runs inside a command whose input goes on being read.
    const bool batch = inBatchInputMode();
    const int result = createNewEditorDocWithText(sPendingText);
    // The mode is put back whatever the result, so a failed window leaves the command's input as
    // it was.
    setBatchInputMode(batch);
    return result;
}

} // namespace

// Returns 0 when a file was chosen, 1 when the dialog could not be set up, and otherwise the file
// dialog's own result. It fills imprt and echoes the command; the file itself is not read here.
int importDlg() {
    FileDlgData* data = createFileDlgData(false, "Import Data", "Import", 13, kListToNexus, nullptr,
                                          handleImportEvent, finishImportDlg);
    if (data == nullptr) return 1;
    setFileDlgHandlerFxn(data, importPanelHandler);
    const int result = myGetFileDlg(data);
    if (result == 0) {
        // The path is copied out because it belongs to the dialog data destroyed below; the copy
        // is limited to the size of fromFile and always terminated.
        std::snprintf(imprt.fromFile, sizeof imprt.fromFile, "%s", data->chosenPath);
        // The file is always named, since the command typed reads only the
        // file it names.
        if (CmdParam* p = findMatchingCmdParam("ToNexus", "fromFile", data->panel->savedParams))
            if (p->savedValue.text != nullptr) p->savedValue.text[0] = '\0';
        outputMenuCmdEquiv(data->panel->savedParams, "ToNEXUS", false, 0);
    }
    // Must come after the echo, which still uses the parameters saved in the panel.
    destroyFileDlgData(data);
    return result;
}

// Runs the Save dialog, then any recoding question, and only then commits the file. Until both are
// accepted gExportFile and gReplaceFile are not changed here. A return of 0 means that the export
// can go ahead.
int exportDlg() {
    if (gExportFile.path == nullptr) return 1;
    FileDlgData* data = createFileDlgData(true, "Export Data", "Export", 11, kListExport, nullptr,
                                          handleExportEvent, finishExportDlg);
    if (data == nullptr) return 1;
    setFileDlgHandlerFxn(data, exportPanelHandler);
    int result = mySaveFileDlg(data, "Export file as:", gExportFile.path, kSaveDlgText, 10, false);
    // The question of how characters of many states are written comes once
    // the format is settled; its Cancel cancels the export.
    if (result == 0) {
        result = askExportRecoding();
        // By now the panel's choices have been accepted and stored, so a Cancel of the question
        // has to put back the saved values, the format among them.
        if (result != 0) restoreCmdParamVals(data->panel->savedParams);
    }
    if (result == 0) {
        // The same buffer gave the Save dialog its proposed name and now receives the name chosen.
        copyPathname(data->chosenPath, gExportFile.path);
        gExportFile.isDefault = false;
        // The Save dialog has asked whether an existing file is replaced:
        // the command (and its echo typed later) does not ask again.
        gReplaceFile = true;
        outputMenuCmdEquiv(data->panel->savedParams, "Export", false, 0);
    }
    destroyFileDlgData(data);
    return result;
}

// Opens the window from the main thread: a call from a secondary thread is passed over to it, and
// any other call runs directly. The result is needed at once and the pointer is cleared right
// after, so the passed call has to be finished when it returns.
int openTextInNewEditorDoc(ResizText* text) {
    sPendingText = text;
    const int result =
        inSecondaryThread() ? runFunctionFromMainThread(openPendingTextInEditor) : openPendingTextInEditor();
    sPendingText = nullptr;
    return result;
}

// Sets up what the functions above rely on: the dialogs are opened by the names given here, and
// the item numbers must match the enums, so these definitions have to be made before a dialog is
// opened.
void defineExchangeDialogs() {
    // A text converted without an output file goes to an editor window.
    setImportEditorDestination(openTextInNewEditorDoc);
    using K = HlKind;
    hlDefineDialog("Import", {{1, K::StaticText, "Data format:"},
                              {2, K::Popup, nullptr},
                              {3, K::StaticText, "Data type:"},
                              {4, K::Popup, nullptr},
                              {5, K::CheckBox, "Interleaved"},
                              {6, K::PushButton, "Special symbols..."},
                              {7, K::PushButton, "Defaults..."},
                              {8, K::StaticText, "Distance matrix type:"},
                              {9, K::RadioButton, "Lower triangular"},
                              {10, K::RadioButton, "Lower triangular plus diagonal"},
                              {11, K::RadioButton, "Full matrix"},
                              {12, K::PushButton, "Help"}});
    // The numbering starts at 3, and OK and Cancel are not listed, although specialSymbolsDlg
    // names both. The edit fields 4, 6 and 8 are the kSym items.
    hlDefineDialog("ImportSymbols", {{3, K::StaticText, "Symbols used in the file:"},
                                     {4, K::EditText, nullptr},
                                     {5, K::StaticText, "= Gap"},
                                     {6, K::EditText, nullptr},
                                     {7, K::StaticText, "= Missing data"},
                                     {8, K::EditText, nullptr},
                                     {9, K::StaticText, "= Identical-site"}});
    hlDefineDialog("Export", {{1, K::StaticText, "File format:"},
                              {2, K::Popup, nullptr},
                              {3, K::StaticText, "Line breaks:"},
                              {4, K::Popup, nullptr},
                              {5, K::CheckBox, "Interleave"},
                              {6, K::CheckBox, "Use TAXA && CHARACTERS blocks"},
                              {7, K::StaticText, "Characters/line:"},
                              {8, K::Popup, nullptr},
                              {9, K::PushButton, "Defaults..."},
                              {10, K::PushButton, "Help"}});
    // Each RadioGroup entry has no text; it is the item through which the handler sets and reads
    // the buttons before it: 8 for 6 and 7, and 13 for 10 to 12.
    hlDefineDialog("PhylipExport",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::StaticText,
                     "PHYLIP programs for discrete characters accept two states only.  Choose how characters "
                     "with more than two states are written."},
                    {5, K::StaticText, "Unordered characters (step matrices included):"},
                    {6, K::RadioButton, "Exclude from exported file"},
                    {7, K::RadioButton, "Export unmodified"},
                    {8, K::RadioGroup, nullptr},
                    {9, K::StaticText,
                     "Ordered characters (Dollo, irreversible and character-state trees "
                     "included):"},
                    {10, K::RadioButton, "Exclude from exported file"},
                    {11, K::RadioButton, "Transform using additive binary coding"},
                    {12, K::RadioButton, "Export unmodified"},
                    {13, K::RadioGroup, nullptr}});
    hlDefineDialog(
        "HennigExport",
        {{3, K::PushButton, "Defaults..."},
         {4, K::StaticText,
          "Some taxa hold more than one state of a character.  For ordered characters these can be "
          "emulated by additive binary coding; for unordered ones they become '?'."},
         {6, K::RadioButton, "Do this (characters will be recoded into additive binary)"},
         {7, K::RadioButton, "Assign the '?' state to multistate taxa"},
         {8, K::RadioGroup, nullptr}});
}
