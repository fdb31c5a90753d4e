// Documents and editor windows on the headless platform: a NEXUS file
// opened, edited, executed (the window's text, not the file), saved, saved
// under another name with another line-break kind, reverted and closed with
// the save question answered each way; files changed behind the editor;
// line breaks of every kind kept; saves that fail leave the old file whole.
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "src/common/app/general_commands.h"
#include "src/common/data/criterion.h"
#include "tests/src/gui/program_fixture.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/headless/headless_editor.h"
#include "zek/gui/headless/headless_printing.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/window_records.h"

namespace {

using namespace program_test;

const std::string kLikelihoodFile = "#nexus\nbegin vorn;\n  set criterion=likelihood;\nend;\n";

// The alert buttons of the save question.
constexpr int kSave = 1;
constexpr int kCancel = 2;
constexpr int kDontSave = 3;

class Documents : public ProgramTest {
  protected:
    std::string make(const std::string& name, const std::string& bytes) {
        std::string path = scratch_.file(name);
        writeBytes(path, bytes);
        return path;
    }
    DocInfo* open(const std::string& path) {
        FileSpec file = fileSpecOf(path);
        return editFile(&file, 0, 0);
    }
    // Alerts shown since mark, as "title: message".
    static std::vector<std::string> alertsSince(size_t mark) {
        std::vector<std::string> texts;
        for (size_t i = mark; i < hlAlerts().size(); ++i)
            texts.push_back(hlAlerts()[i].title + ": " + hlAlerts()[i].message);
        return texts;
    }
    // The file's modification time moved one minute on.
    static void touchLater(const std::string& path) {
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        struct timeval times[2];
        times[0].tv_sec = times[1].tv_sec = info.st_mtime + 60;
        times[0].tv_usec = times[1].tv_usec = 0;
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    // Errors reported, by the display text and the alerts shown.
    static std::string reported(size_t alertMark) {
        std::string all = displayText();
        for (size_t i = alertMark; i < hlAlerts().size(); ++i)
            all += hlAlerts()[i].message + "\t" + hlAlerts()[i].explanation + "\n";
        return all;
    }
};

TEST_F(Documents, OpenEditExecuteSaveAndCloseANexusFile) {
    std::string path = make("settings.nex", kLikelihoodFile);
    DocInfo* doc = open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->name, "settings.nex");
    EXPECT_EQ(hlEditorText(doc), kLikelihoodFile);
    EXPECT_EQ(doc->lineBreakKind, kLineBreakLF);
    EXPECT_FALSE(docWasModified(doc));
    EXPECT_GT(doc->docNumber, 0);
    EXPECT_EQ(frontEditorDoc(), doc);
    EXPECT_EQ(getExecDoc(), doc);
    EXPECT_EQ(doc->window->title, "settings.nex");
    updateAllMenus();
    EXPECT_EQ(text(kFileMenuID, 113), "Execute \"settings.nex\"");
    // Its row in the Window menu and in Open Recent.
    MenuRef windowMenu = findMenuRef(kWindowMenuID);
    ASSERT_EQ(int(windowMenu->items.size()), gFirstDocWnRow);
    EXPECT_EQ(windowMenu->items.back().text, "settings.nex");
    EXPECT_EQ(windowMenu->items.back().keyFlags, uint32_t('1'));
    EXPECT_EQ(recentDocListSize(), 1);

    // Opening it again brings the window forward without reading the file.
    writeBytes(path, "#nexus\n[changed on disk]\n");
    EXPECT_EQ(open(path), doc);
    EXPECT_EQ(hlEditorText(doc), kLikelihoodFile);
    writeBytes(path, kLikelihoodFile);

    // Edit: likelihood becomes distance.
    hlEditorSelect(doc, int64_t(kLikelihoodFile.find("likelihood")), int64_t(kLikelihoodFile.find(";\nend")));
    ASSERT_TRUE(hlEditorType(doc, "distance"));
    EXPECT_TRUE(docWasModified(doc));
    updateAllMenus();
    EXPECT_TRUE(enabled(kFileMenuID, 105));
    EXPECT_TRUE(enabled(kFileMenuID, 108));

    // Execute asks to save first; "Don't Save" runs the edited text, and the
    // file on disk keeps the old one.
    size_t alerts = hlAlerts().size();
    hlAnswerAlert(kDontSave);
    ASSERT_EQ(gCriterion, 0);
    choose(kFileMenuID, 113);
    EXPECT_EQ(gCriterion, 2) << display();
    EXPECT_EQ(
        alertsSince(alerts),
        (std::vector<std::string>{"Save file query: Save changes to file 'settings.nex' before executing?"}));
    EXPECT_TRUE(shown("Processing of file \"settings.nex\" begins...")) << display();
    EXPECT_EQ(readBytes(path), kLikelihoodFile);
    EXPECT_TRUE(docWasModified(doc));
    EXPECT_FALSE(doc->executing);
    EXPECT_FALSE(hlEditorReadOnly(doc));

    // A typed Execute of the file also runs the window's text.
    gCriterion = 0;
    ASSERT_EQ(run("execute " + path + ";\n"), 0) << display();
    EXPECT_EQ(gCriterion, 2);

    // Executing brought the main window forward; back to the document.
    EXPECT_EQ(getFrontWindow(), mainWnData.window);
    selectWindow(doc->window);
    // Save writes the window's text; the document is no longer modified.
    choose(kFileMenuID, 105);
    EXPECT_FALSE(docWasModified(doc));
    std::string edited = hlEditorText(doc);
    EXPECT_EQ(readBytes(path), edited);
    updateAllMenus();
    EXPECT_FALSE(enabled(kFileMenuID, 105));

    // Close asks nothing of an unmodified document; the closed document
    // leaves the list once it is neither the execute nor the data document.
    alerts = hlAlerts().size();
    choose(kFileMenuID, 103);
    EXPECT_EQ(hlAlerts().size(), alerts);
    EXPECT_EQ(frontEditorDoc(), nullptr);
    EXPECT_EQ(getExecDoc(), doc) << "the titled execute document stays listed";
    EXPECT_LT(doc->docNumber, 0);
    EXPECT_EQ(getDocListSize(), 1);
    // Executing it now reads its file.
    gCriterion = 0;
    choose(kFileMenuID, 113);
    EXPECT_EQ(gCriterion, 2);
}

TEST_F(Documents, CloseWithTheSaveQuestionAnsweredEachWay) {
    std::string path = make("tree.nex", "#nexus\n");
    DocInfo* doc = open(path);
    ASSERT_NE(doc, nullptr);
    hlEditorSelect(doc, 7, 7);
    ASSERT_TRUE(hlEditorType(doc, "[first]\n"));

    // Cancel: the window stays, nothing is written.
    size_t alerts = hlAlerts().size();
    hlAnswerAlert(kCancel);
    EXPECT_EQ(closeStandardWindow(doc->window, false), -1);
    EXPECT_EQ(alertsSince(alerts),
              (std::vector<std::string>{"Save file query: Save changes to file 'tree.nex' before closing?"}));
    EXPECT_EQ(frontEditorDoc(), doc);
    EXPECT_EQ(readBytes(path), "#nexus\n");
    EXPECT_EQ(hlAlerts().back().buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));

    // Save: written, then closed.
    hlAnswerAlert(kSave);
    EXPECT_EQ(closeStandardWindow(doc->window, false), 0);
    EXPECT_EQ(readBytes(path), "#nexus\n[first]\n");
    EXPECT_EQ(frontEditorDoc(), nullptr);

    // Don't Save: closed, the file as it was.
    doc = open(path);
    hlEditorSelect(doc, 0, 0);
    ASSERT_TRUE(hlEditorType(doc, "[lost]"));
    hlAnswerAlert(kDontSave);
    EXPECT_EQ(closeStandardWindow(doc->window, true), 0);
    EXPECT_EQ(hlAlerts().back().message, "Save changes to file 'tree.nex' before quitting?");
    EXPECT_EQ(readBytes(path), "#nexus\n[first]\n");

    // A window whose document is being executed cannot be closed.
    doc = open(path);
    setDocExecuting(doc, true);
    size_t mark = hlAlerts().size();
    EXPECT_EQ(closeEditWindow(doc, true, false, true), -1);
    EXPECT_NE(reported(mark).find("You cannot close a window from which commands are being executed."),
              std::string::npos);
    EXPECT_FALSE(hlEditorType(doc, "x")) << "nor edited";
    EXPECT_EQ(closeEditWindow(doc, false, true, true), 0) << "unless the program quits";
    setDocExecuting(doc, false);
}

// Quitting the graphical program closes its editor windows: those with
// nothing to save without a word, each modified one after the save
// question; Cancel there keeps the program and that window.
TEST_F(Documents, QuittingAsksToSaveEachModifiedDocument) {
    setQuitDocumentsStep(closeDocWindowsForQuit);
    const std::string kept = make("kept.nex", "#nexus\n"), edited = make("edited.nex", "#nexus\n");
    DocInfo* plain = open(kept);
    DocInfo* changed = open(edited);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(changed, nullptr);
    hlEditorSelect(changed, 7, 7);
    ASSERT_TRUE(hlEditorType(changed, "[new]\n"));

    size_t mark = hlAlerts().size();
    hlAnswerAlert(kCancel);
    EXPECT_FALSE(okToQuit(0));
    EXPECT_EQ(alertsSince(mark), (std::vector<std::string>{
                                     "Save file query: Save changes to file 'edited.nex' before quitting?"}));
    EXPECT_EQ(frontEditorDoc(), changed) << "the modified window stays";
    EXPECT_EQ(readBytes(edited), "#nexus\n");

    mark = hlAlerts().size();
    hlAnswerAlert(kSave);
    EXPECT_TRUE(okToQuit(0));
    EXPECT_EQ(alertsSince(mark).size(), 1u);
    EXPECT_EQ(readBytes(edited), "#nexus\n[new]\n");
    EXPECT_EQ(frontEditorDoc(), nullptr);
    EXPECT_FALSE(checkOpenDocWindowStatus(nullptr));
    setQuitDocumentsStep(nullptr);
}

TEST_F(Documents, SaveAsWithAnotherLineBreakKindAndRevert) {
    std::string path = make("unix.nex", "#nexus\nbegin trees;\nend;\n");
    DocInfo* doc = open(path);
    ASSERT_NE(doc, nullptr);
    hlEditorSelect(doc, 7, 7);
    ASSERT_TRUE(hlEditorType(doc, "[saved as]\n"));

    // Save As: the dialog proposes the name; the panel's pop-up shows the
    // document's kind and "Windows/DOS" is chosen.
    std::string other = scratch_.file("dos.nex");
    std::string proposed;
    int shownKind = 0;
    hlExpectFileDialog([&](HlFileDialogDriver& dialog) {
        proposed = dialog.fileName();
        DialogRef panel = dialog.data()->panel->dialogRef;
        shownKind = getDlgPopupMenuValue(panel, 3);
        setDlgPopupMenuValue(panel, 3, kLineBreakCRLF);
        dialog.choose(other);
    });
    choose(kFileMenuID, 107);
    EXPECT_EQ(proposed, "unix.nex");
    EXPECT_EQ(shownKind, kLineBreakLF);
    EXPECT_EQ(readBytes(other), "#nexus\r\n[saved as]\r\nbegin trees;\r\nend;\r\n");
    EXPECT_EQ(readBytes(path), "#nexus\nbegin trees;\nend;\n") << "the old file is untouched";
    EXPECT_STREQ(doc->name, "dos.nex");
    EXPECT_EQ(doc->window->title, "dos.nex");
    EXPECT_EQ(doc->lineBreakKind, kLineBreakCRLF);
    EXPECT_FALSE(docWasModified(doc));
    EXPECT_EQ(recentDocListSize(), 2);

    // Saved again it keeps the kind.
    hlEditorSelect(doc, 0, 0);
    hlEditorType(doc, "[again]");
    ASSERT_EQ(saveDocWindowContents(false, doc, getSaveAsDlgID()), 0);
    EXPECT_EQ(readBytes(other), "[again]#nexus\r\n[saved as]\r\nbegin trees;\r\nend;\r\n");

    // Revert: asked first; No keeps the edits, Yes reads the file again.
    hlEditorType(doc, "[unsaved]");
    hlAnswerQuery(false);
    choose(kFileMenuID, 108);
    EXPECT_NE(hlEditorText(doc).find("[unsaved]"), std::string::npos);
    EXPECT_EQ(hlQueries().back().text,
              "OK to revert to last saved version of the file, discarding changes made since it was saved?");
    hlAnswerQuery(true);
    choose(kFileMenuID, 108);
    EXPECT_EQ(hlEditorText(doc), "[again]#nexus\n[saved as]\nbegin trees;\nend;\n");
    EXPECT_FALSE(docWasModified(doc));

    // A cancelled Save As changes nothing.
    hlEditorType(doc, "x");
    hlExpectFileDialog([](HlFileDialogDriver& dialog) { dialog.cancel(); });
    EXPECT_EQ(saveDocWindowContents(true, doc, getSaveAsDlgID()), -1);
    EXPECT_STREQ(doc->name, "dos.nex");
    EXPECT_TRUE(docWasModified(doc));
}

TEST_F(Documents, UntitledDocumentsAreNumberedAndSavedAs) {
    DocInfo* first = createNewUntitledDoc();
    DocInfo* second = createNewUntitledDoc();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_STREQ(first->name, "Untitled");
    EXPECT_STREQ(second->name, "Untitled 2");
    EXPECT_EQ(second->lineBreakKind, kLineBreakLF);
    EXPECT_EQ(getExecDoc(), second);
    EXPECT_EQ(closeEditWindow(first, true, false, true), 0);
    EXPECT_EQ(closeEditWindow(second, true, false, true), 0);
    EXPECT_EQ(getDocListSize(), 0) << "closed untitled documents leave the list";
    EXPECT_EQ(getExecDoc(), nullptr);
    DocInfo* third = createNewUntitledDoc();
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->name, "Untitled 3");
    EXPECT_EQ(third->docNumber, 1) << "numbers are reused";

    // Saving an untitled document asks for a name (none proposed).
    hlEditorType(third, "#nexus\n");
    std::string proposed = "?";
    std::string target = scratch_.file("named.nex");
    hlExpectFileDialog([&](HlFileDialogDriver& dialog) {
        proposed = dialog.fileName();
        dialog.choose(target);
    });
    ASSERT_EQ(saveDocWindowContents(false, third, getSaveAsDlgID()), 0);
    EXPECT_EQ(proposed, "Untitled");
    EXPECT_FALSE(third->untitled);
    EXPECT_EQ(readBytes(target), "#nexus\n");
}

TEST_F(Documents, AFileChangedOrDeletedBehindTheEditorIsNoticed) {
    std::string path = make("shared.nex", "#nexus\n[one]\n");
    DocInfo* doc = open(path);
    ASSERT_NE(doc, nullptr);

    // Changed on disk: asked on activation; No keeps the window's text.
    writeBytes(path, "#nexus\n[two]\n");
    touchLater(path);
    hlAnswerQuery(false);
    activateEditWindow(doc->window, true);
    ASSERT_FALSE(hlQueries().empty());
    EXPECT_EQ(hlQueries().back().text,
              std::string("Date/time of file \"shared.nex\" has been modified externally "
                          "since it was last active in ") +
                  zek_getAppName() + ".  Do you want to reload it from disk?");
    EXPECT_EQ(hlEditorText(doc), "#nexus\n[one]\n");
    // Asked once per change.
    size_t queries = hlQueries().size();
    activateEditWindow(doc->window, true);
    EXPECT_EQ(hlQueries().size(), queries);

    // Changed again while modified: Yes reloads, losing the edits.
    hlEditorType(doc, "[edit]");
    writeBytes(path, "#nexus\n[three]\n");
    touchLater(path);
    touchLater(path);
    hlAnswerQuery(true);
    activateEditWindow(doc->window, true);
    EXPECT_NE(hlQueries().back().text.find("reload it from disk (current changes will be lost)?"),
              std::string::npos);
    EXPECT_EQ(hlEditorText(doc), "#nexus\n[three]\n");
    EXPECT_FALSE(docWasModified(doc));

    // Deleted: the document becomes untitled and modified, with error 136.
    std::filesystem::remove(path);
    size_t mark = hlAlerts().size();
    activateEditWindow(doc->window, true);
    EXPECT_TRUE(doc->untitled);
    EXPECT_TRUE(docWasModified(doc));
    EXPECT_EQ(doc->modTime, 0);
    EXPECT_NE(reported(mark).find("The disk version of this document has either been moved or deleted."),
              std::string::npos);
}

TEST_F(Documents, LineBreaksOfEveryKindAreWrittenBackAsTheyWere) {
    struct Case {
        const char* what;
        std::string bytes;
        int kind;
    };
    const Case cases[] = {
        {"Unix", "#nexus\nbegin taxa;\n  dimensions ntax=2;\nend;\n", kLineBreakLF},
        {"Windows", "#nexus\r\nbegin taxa;\r\n  dimensions ntax=2;\r\nend;\r\n", kLineBreakCRLF},
        {"classic Mac", "#nexus\rbegin taxa;\r  dimensions ntax=2;\rend;\r", kLineBreakCR},
        {"no final line break", "#nexus\r\nend;", kLineBreakCRLF},
        {"one line", "#nexus", kLineBreakLF},
        {"empty", "", kLineBreakLF},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = make("breaks" + std::to_string(++n) + ".nex", c.bytes);
        DocInfo* doc = open(path);
        ASSERT_NE(doc, nullptr) << c.what;
        EXPECT_EQ(doc->lineBreakKind, c.kind) << c.what;
        EXPECT_EQ(hlEditorText(doc).find('\r'), std::string::npos) << c.what;
        // Saved with an edit and the edit taken back: the same bytes.
        hlEditorSelect(doc, 0, 0);
        hlEditorType(doc, "x");
        doEditorUndo(doc);
        setDocModified(doc, true);
        ASSERT_EQ(saveDocWindowContents(false, doc, getSaveAsDlgID()), 0) << c.what;
        EXPECT_EQ(readBytes(path), c.bytes) << c.what;
        closeEditWindow(doc, false, false, true);
    }
    EXPECT_EQ(hlLineBreakKindOf("a\rb\nc"), kLineBreakCR);
    EXPECT_EQ(hlLineBreakKindOf("a\r"), kLineBreakCR);
}

// Runs fn in a child process (as an unprivileged user when the test runs as
// root, so that folder permissions apply); the child's exit status.
int inChild(const std::function<int()>& fn) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Documents, AFailedSaveLeavesTheOldFileWhole) {
    std::filesystem::create_directories(scratch_.file("locked"));
    const std::string original = "#nexus\n[the saved text]\n" + std::string(4000, '-') + "\n";
    std::string path = make("locked/data.nex", original);
    DocInfo* doc = open(path);
    ASSERT_NE(doc, nullptr);
    hlEditorSelect(doc, 0, 0);
    ASSERT_TRUE(hlEditorType(doc, std::string(20000, '+') + "\n"));
    chmod(path.c_str(), 0666);
    chmod(scratch_.path().c_str(), 0755);

    // A folder that cannot be written: no new file can be made beside the old
    // one, so the save fails before the old file is touched.
    chmod(scratch_.file("locked").c_str(), 0555);
    int status = inChild([&] {
        int result = saveDocWindowContents(false, doc, getSaveAsDlgID());
        return result != 0 && docWasModified(doc) ? 0 : 1;
    });
    chmod(scratch_.file("locked").c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(path), original);
    EXPECT_EQ(folderEntries(scratch_.file("locked")), (std::vector<std::string>{"data.nex"}));

    // A file-size limit below the new text: the write fails part-way; the
    // partial file goes and the old one stays.
    status = inChild([&] {
        struct rlimit limit = {8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        int result = saveDocWindowContents(false, doc, getSaveAsDlgID());
        return result != 0 && docWasModified(doc) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(path), original);
    EXPECT_EQ(folderEntries(scratch_.file("locked")), (std::vector<std::string>{"data.nex"}));

    // Without the limits the same save succeeds (and keeps the permissions).
    chmod(path.c_str(), 0640);
    ASSERT_EQ(saveDocWindowContents(false, doc, getSaveAsDlgID()), 0);
    EXPECT_EQ(readBytes(path), hlEditorText(doc));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(folderEntries(scratch_.file("locked")), (std::vector<std::string>{"data.nex"}));
}

TEST_F(Documents, DroppedFilesOpenByTheLaunchRules) {
    struct Case {
        int files;
        int mode;
        bool shift, option, data;
        int edit;
    };
    const Case cases[] = {
        {2, kDropExecute, false, false, false, 1}, // more than one file: edit
        {1, kDropEdit, false, false, false, 1},    // edit mode, no Shift
        {1, kDropEdit, true, false, false, 0},     // Shift executes
        {1, kDropExecute, false, true, false, 1},  // Option edits
        {1, kDropExecute, true, false, false, 0},
        {1, kDropConditional, false, false, false, 0}, // no data yet: execute
        {1, kDropConditional, false, false, true, 1},  // data loaded: edit
        {1, kDropExecute, false, false, false, 0},
    };
    for (const Case& c : cases) {
        if (c.data && activeDataBlockFlags() == 0)
            ASSERT_EQ(run("#nexus\nbegin data;\n" + pars_test::randomDna(4, 10, 1, "ACGT")), 0);
        gDropExecMode = c.mode;
        hlSetKeyDown(kKeyShift, c.shift);
        hlSetKeyDown(kKeyOption, c.option);
        EXPECT_EQ(getIndirectLaunchMode(c.files), c.edit) << c.files << " " << c.mode << " " << c.shift;
    }
    hlSetKeyDown(kKeyShift, false);
    hlSetKeyDown(kKeyOption, false);
    gDropExecMode = kDropEdit;
}

TEST_F(Documents, TheOpenDialogEditsOrExecutes) {
    std::string path = make("choice.nex", kLikelihoodFile);
    // Execute chosen in the panel.
    std::string button;
    hlExpectFileDialog([&](HlFileDialogDriver& dialog) {
        dialog.panelClick(2);
        dialog.choose(path);
    });
    EXPECT_EQ(openDocDlg(), 0);
    EXPECT_EQ(gCriterion, 1) << display();
    EXPECT_EQ(frontEditorDoc(), nullptr);
    // With data loaded the dialog opens with Edit chosen.
    gCriterion = 0;
    ASSERT_EQ(run("#nexus\nbegin data;\n" + pars_test::randomDna(4, 10, 1, "ACGT")), 0);
    bool editChosen = false;
    hlExpectFileDialog([&](HlFileDialogDriver& dialog) {
        editChosen = dialog.panelChecked(3) && !dialog.panelChecked(2);
        dialog.choose(path);
    });
    EXPECT_EQ(openDocDlg(), 0);
    EXPECT_TRUE(editChosen);
    ASSERT_NE(frontEditorDoc(), nullptr);
    EXPECT_EQ(hlEditorText(frontEditorDoc()), kLikelihoodFile);
    EXPECT_EQ(gCriterion, 0);
}

TEST_F(Documents, DefaultEditorRectanglesAndTheirUse) {
    GRect rects[4];
    setEditorRects(rects);
    GRect area = getMaxWindowRect(nullptr, true);
    int h = getWindowMetrics(nullptr).top;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rects[i].top, area.top + (2 + i) * h);
        EXPECT_EQ(rects[i].left, area.left + 8 * (i + 1));
        EXPECT_EQ(rects[i].bottom, area.bottom - (4 - i) * h);
        EXPECT_EQ(rects[i].right, std::min<int>(area.right, 750) - 32 + 8 * i);
    }
    // New windows take the rectangle the fewest editor windows occupy.
    std::vector<DocInfo*> docs;
    for (int i = 0; i < 5; ++i)
        docs.push_back(createNewUntitledDoc());
    for (int i = 0; i < 5; ++i) {
        GRect r = getCurrentWindowRect(docs[size_t(i)]->window);
        EXPECT_EQ(r.top, rects[i % 4].top) << i;
        EXPECT_EQ(r.left, rects[i % 4].left) << i;
    }
    EXPECT_EQ(getDefaultMaxDocWindowWidth(), 750);
}

TEST_F(Documents, PrintingADocumentWritesItsPages) {
    std::string text = "#nexus\n";
    for (int i = 1; i <= 150; ++i)
        text += "[line " + std::to_string(i) + "]\n";
    std::string path = make("long.nex", text);
    DocInfo* doc = open(path);
    ASSERT_NE(doc, nullptr);
    hlResetPrinting();
    std::string pdf = scratch_.file("long.pdf");
    hlSetPrintDestination(pdf);
    hlAnswerPrintDialog(HlPrintAnswer{});
    choose(kFileMenuID, 110);
    ASSERT_EQ(hlPrintJobs().size(), 1u);
    const HlPrintJob& job = hlPrintJobs()[0];
    EXPECT_EQ(job.name, "long.nex");
    EXPECT_EQ(job.status, 0);
    // 152 lines (the last one empty) of the default size on a letter page's
    // 756 points: more than one page, fewer than the lines.
    EXPECT_GT(job.pageCount, 1);
    EXPECT_LT(job.pageCount, 10);
    std::string bytes = readBytes(pdf);
    int pages = 0;
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        pages += at + 11 < bytes.size() && bytes[at + 11] != 's';
    EXPECT_EQ(pages, job.pageCount);
    hlResetPrinting();
}

} // namespace
