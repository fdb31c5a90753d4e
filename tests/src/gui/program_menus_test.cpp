// The program's menus on the headless platform: what the table builds, the
// enabling and check marks of the update rules over a series of program
// states, the texts some items take, and items chosen from the menus running
// the same commands a user would type.
#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "src/common/app/command_table.h"
#include "src/common/data/criterion.h"
#include "src/common/trees/tree_status.h"
#include "tests/src/gui/program_fixture.h"
#include "zek/gui/headless/headless_editor.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_files.h"

namespace {

using namespace program_test;

const std::string kDna = "#nexus\nbegin data;\n" + pars_test::randomDna(5, 30, 17, "ACGT");
const std::string kOneTree = "begin trees;\ntree one = [&U] (t0,(t1,(t2,(t3,t4))));\nend;\n";
const std::string kTwoTrees =
    "begin trees;\ntree one = [&U] (t0,(t1,(t2,(t3,t4))));\ntree two = [&U] (t0,(t2,(t1,(t3,t4))));\nend;\n";
const std::string kDistances = "#nexus\nbegin distances; dimensions newtaxa ntax=4; format triangle=lower "
                               "diagonal labels=left; matrix\nA 0\nB 3 0\nC 5 6 0\nD 8 9 5 0\n; end;\n";

class ProgramMenus : public ProgramTest {};

TEST_F(ProgramMenus, TheTableBuildsTheMenuBarItsSubmenusAndTheirRows) {
    // The seven menu-bar menus in table order, then the application menu.
    std::vector<std::string> bar;
    for (int i = 0; i < kNumMenuBarMenus; ++i) {
        ASSERT_NE(menuDefs[i].menu, nullptr);
        EXPECT_TRUE(menuDefs[i].menu->inMenuBar);
        bar.push_back(menuDefs[i].menu->title);
    }
    EXPECT_EQ(bar,
              (std::vector<std::string>{"File", "Edit", "Options", "Data", "Analysis", "Trees", "Window"}));
    EXPECT_TRUE(findMenuRef(kAppleMenuID)->inMenuBar);
    EXPECT_EQ(findMenuRef(kAppleMenuID)->items.size(), 2u);

    struct Rows {
        int menuId;
        size_t rows;
    };
    for (const Rows& r : {Rows{kFileMenuID, 20}, Rows{kEditMenuID, 26}, Rows{kOptionsMenuID, 14},
                          Rows{kDataMenuID, 23}, Rows{kAnalysisMenuID, 27}, Rows{kTreesMenuID, 23},
                          Rows{kWindowMenuID, 10}, Rows{kShowOtherMenuID, 9}, Rows{kLineBreaksMenuID, 3}})
        EXPECT_EQ(findMenuRef(r.menuId)->items.size(), r.rows) << r.menuId;

    // Mnemonic marks are dropped; separators; submenus carried.
    EXPECT_EQ(text(kFileMenuID, 101), "Open...");
    EXPECT_EQ(text(kFileMenuID, 111), "Change Default Directory...");
    EXPECT_TRUE(findMenuRef(kFileMenuID)->items[5].separator);
    EXPECT_EQ(item(kFileMenuID, 102)->submenu, findMenuRef(kOpenRecentMenuID));
    EXPECT_EQ(item(kEditMenuID, 211)->submenu, findMenuRef(kLineBreaksMenuID));
    EXPECT_EQ(item(kShowOtherMenuID, 805)->submenu, findMenuRef(kCharPtnDotplotMenuID));
    EXPECT_EQ(item(kDataMenuID, 412)->submenu, findMenuRef(kShowOtherMenuID));
    // Key equivalents: the character, Shift and Control.
    EXPECT_EQ(item(kFileMenuID, 100)->keyFlags, uint32_t('N'));
    EXPECT_EQ(item(kFileMenuID, 111)->keyFlags, uint32_t('D') | kMenuShift);
    EXPECT_EQ(item(kAnalysisMenuID, 504)->keyFlags, uint32_t('L') | kMenuControl);
    // The alternate pairs: the second row replaces the first with a modifier.
    EXPECT_EQ(item(kFileMenuID, 104)->alternateOf,
              findMenuRowForItemID(findMenuDefForMenuID(kFileMenuID), 103));
    EXPECT_EQ(item(kEditMenuID, 208)->alternateOf,
              findMenuRowForItemID(findMenuDefForMenuID(kEditMenuID), 207));
    EXPECT_EQ(item(kWindowMenuID, 704)->alternateOf,
              findMenuRowForItemID(findMenuDefForMenuID(kWindowMenuID), 702));
    // The documents' rows start at the Window menu's last row.
    EXPECT_EQ(gFirstDocWnRow, 10);
    EXPECT_EQ(lastRegularMenuID(), 214);
    // The dynamic submenus start with "All".
    EXPECT_EQ(findMenuRef(kCharPtnMenuID)->items.size(), 1u);
    EXPECT_EQ(findMenuRef(kCharPtnMenuID)->items[0].text, "All");
    // Ids are unique over all menus.
    std::map<uint32_t, int> seen;
    for (const MenuDef& d : menuDefs)
        for (uint32_t i = 0; i < d.itemCount; ++i)
            if (d.items[i].commandId != 0) EXPECT_EQ(seen[d.items[i].commandId]++, 0) << d.items[i].commandId;
}

// The enabling (and a few check marks and texts) of the update rules in one
// program state.
struct MenuSnapshot {
    std::map<int, bool> enabled;
    std::map<int, bool> checked;
    std::map<int, std::string> texts;
    bool dataMenu = false;
    int criterion = 0;
};

const std::vector<std::pair<int, int>> kTableItems = {
    {kFileMenuID, 100},     {kFileMenuID, 101},     {kFileMenuID, 103},     {kFileMenuID, 105},
    {kFileMenuID, 112},     {kFileMenuID, 113},     {kFileMenuID, 114},     {kFileMenuID, 115},
    {kOptionsMenuID, 300},  {kOptionsMenuID, 301},  {kOptionsMenuID, 311},  {kDataMenuID, 400},
    {kDataMenuID, 403},     {kDataMenuID, 404},     {kDataMenuID, 407},     {kDataMenuID, 411},
    {kDataMenuID, 413},     {kDataMenuID, 414},     {kAnalysisMenuID, 500}, {kAnalysisMenuID, 501},
    {kAnalysisMenuID, 502}, {kAnalysisMenuID, 503}, {kAnalysisMenuID, 505}, {kAnalysisMenuID, 509},
    {kAnalysisMenuID, 513}, {kAnalysisMenuID, 520}, {kAnalysisMenuID, 521}, {kTreesMenuID, 600},
    {kTreesMenuID, 601},    {kTreesMenuID, 603},    {kTreesMenuID, 605},    {kTreesMenuID, 606},
    {kTreesMenuID, 607},    {kTreesMenuID, 608},    {kTreesMenuID, 609},    {kTreesMenuID, 610},
    {kTreesMenuID, 612},    {kTreesMenuID, 614},    {kTreesMenuID, 615},    {kTreesMenuID, 616},
    {kTreesMenuID, 617},    {kWindowMenuID, 702},   {kWindowMenuID, 704},   {kWindowMenuID, 705},
};

MenuSnapshot snapshot() {
    updateAllMenus();
    MenuSnapshot s;
    for (auto [menu, id] : kTableItems)
        s.enabled[id] = itemEnabled(menu, id);
    s.checked[500] = itemChecked(kAnalysisMenuID, 500);
    s.checked[501] = itemChecked(kAnalysisMenuID, 501);
    s.checked[502] = itemChecked(kAnalysisMenuID, 502);
    s.criterion = gCriterion;
    s.checked[705] = itemChecked(kWindowMenuID, 705);
    s.texts[602] = itemText(kTreesMenuID, 602);
    s.texts[614] = itemText(kTreesMenuID, 614);
    s.dataMenu = findMenuRef(kDataMenuID)->enabled;
    return s;
}

TEST_F(ProgramMenus, EnabledAndCheckedItemsFollowTheUpdateRulesInEachProgramState) {
    // One column per state: no data; a distances block only; DNA without
    // trees; DNA with one tree; DNA with two trees; a search running.
    const char* states[] = {"no data", "distances", "DNA", "one tree", "two trees", "searching"};
    std::vector<MenuSnapshot> got;
    got.push_back(snapshot());
    ASSERT_EQ(run(kDistances), 0) << display();
    got.push_back(snapshot());
    ASSERT_EQ(run(kDna), 0) << display();
    got.push_back(snapshot());
    ASSERT_EQ(run(kOneTree), 0) << display();
    ASSERT_EQ(treesInMemory(), 1u);
    got.push_back(snapshot());
    ASSERT_EQ(run(kTwoTrees), 0) << display();
    ASSERT_EQ(treesInMemory(), 2u);
    got.push_back(snapshot());
    // The menus as a running search leaves them: taken on the main thread
    // while the command thread searches, then the search is stopped.
    static std::atomic<bool> taken;
    static MenuSnapshot during;
    taken = false;
    hlSetEventLoopHook([] {
        if (!taken && getLongOperationStatus() > 0) {
            during = snapshot();
            taken = true;
            hlPressStop();
        }
    });
    run("#nexus\nbegin data;\n" + pars_test::randomDna(40, 200, 3, "ACGT") +
        "hsearch addseq=random nreps=100000;\n");
    hlSetEventLoopHook(nullptr);
    ASSERT_TRUE(taken.load());
    got.push_back(during);

    // id: enabled in each state ('1'/'0'), in the order of `states`.
    const std::map<int, std::string> expected = {
        {100, "111111"}, {101, "111111"}, {103, "000000"}, {105, "000000"}, {112, "111111"}, {113, "000000"},
        {114, "111110"}, {115, "001110"}, {300, "111110"}, {301, "111111"}, {311, "111110"}, {400, "001110"},
        {403, "000110"}, {404, "011110"}, {407, "011110"}, {411, "011110"}, {413, "001110"}, {414, "001110"},
        {500, "101110"}, {501, "101110"}, {502, "111110"}, {503, "101110"}, {505, "111110"}, {509, "011110"},
        {513, "001110"}, {520, "011110"}, {521, "000000"}, {600, "011110"}, {601, "000110"}, {603, "000110"},
        {605, "000010"}, {606, "000110"}, {607, "000110"}, {608, "000110"}, {609, "000110"}, {610, "000010"},
        {612, "000010"}, {614, "000000"}, {615, "011110"}, {616, "111110"}, {617, "000110"}, {702, "000000"},
        {704, "111111"}, {705, "111111"},
    };
    for (const auto& [id, row] : expected)
        for (size_t s = 0; s < got.size(); ++s)
            EXPECT_EQ(got[s].enabled.at(id), row[s] == '1') << "item " << id << ", state " << states[s];
    const std::string dataMenu = "011110";
    for (size_t s = 0; s < got.size(); ++s) {
        EXPECT_EQ(got[s].dataMenu, dataMenu[s] == '1') << "the Data menu, state " << states[s];
        EXPECT_TRUE(got[s].checked.at(705)) << states[s];
        EXPECT_EQ(got[s].texts.at(614), "Print/View Special Tree(s)...") << states[s];
    }
    // The criterion's check mark while the menu is usable: parsimony at
    // first; a distances block alone makes distance the criterion.
    EXPECT_EQ(got[0].criterion, 0);
    EXPECT_EQ(got[1].criterion, 2);
    for (size_t s = 0; s < 5; ++s) {
        EXPECT_EQ(got[s].checked.at(500), got[s].criterion == 0) << states[s];
        EXPECT_EQ(got[s].checked.at(501), got[s].criterion == 1) << states[s];
        EXPECT_EQ(got[s].checked.at(502), got[s].criterion == 2) << states[s];
    }
    EXPECT_EQ(got[3].texts.at(602), "Root Trees...");
}

TEST_F(ProgramMenus, ItemTextsFollowThePrograms) {
    struct Case {
        int kind;
        uint32_t count;
        const char* text;
    };
    for (const Case& c :
         {Case{5, 1, "Print/View Bootstrap Consensus..."}, Case{6, 1, "Print/View Jackknife Consensus..."},
          Case{8, 3, "Print/View Agreement Subtree(s)..."}, Case{9, 1, "Print/View NJ Tree..."},
          Case{10, 1, "Print/View UPGMA Tree..."}, Case{11, 1, "Print/View Puzzle Tree..."},
          Case{12, 1, "Print/View SVDQuartets Tree..."}, Case{12, 2, "Print/View SVDQuartets Trees..."},
          Case{14, 1, "Print/View SCM Supertree..."}, Case{7, 1, "Print/View Consensus Tree(s)..."},
          Case{13, 1, "Print/View Consensus Tree(s)..."}, Case{4, 1, "Print/View Consensus Tree(s)..."},
          Case{15, 1, "Print/View Consensus Tree(s)..."}, Case{5, 0, "Print/View Special Tree(s)..."}})
        EXPECT_STREQ(specialTreesItemText(c.kind, c.count), c.text) << c.kind << " " << c.count;

    // The Execute item names the execute document, cut after 63 characters.
    DocInfo doc{};
    std::snprintf(doc.name, sizeof doc.name, "%s", "short.nex");
    updateExecuteItem(&doc);
    EXPECT_EQ(text(kFileMenuID, 113), "Execute \"short.nex\"");
    EXPECT_TRUE(item(kFileMenuID, 113)->enabled);
    const std::string longName(60, 'x');
    std::snprintf(doc.name, sizeof doc.name, "%s", longName.c_str());
    updateExecuteItem(&doc);
    EXPECT_EQ(text(kFileMenuID, 113), "Execute \"" + longName.substr(0, 54) + "...\"");
    EXPECT_EQ(text(kFileMenuID, 113).size(), 67u);
    updateExecuteItem(nullptr);
    EXPECT_EQ(text(kFileMenuID, 113), "Execute File");
    EXPECT_FALSE(item(kFileMenuID, 113)->enabled);

    // Dynamic submenu rows: "All" is 0, the n-th object n.
    EXPECT_EQ(dynamicMenuIndex(1), 0);
    EXPECT_EQ(dynamicMenuIndex(3), 1);
    EXPECT_EQ(dynamicMenuIndex(7), 5);
    EXPECT_STREQ(getSimpleUndoRedoString(1), "Undo Unavailable");
    EXPECT_STREQ(getSimpleUndoRedoString(-4), "Redo Cut");
}

// The display lines written since mark.
std::string since(size_t mark) {
    std::string all = displayText();
    return all.substr(std::min(mark, all.size()));
}

TEST_F(ProgramMenus, ChoosingAnItemRunsTheCommandAUserWouldType) {
    ASSERT_EQ(run(kDna + kTwoTrees), 0) << display();

    // The criterion items echo the Set command that does the same; typed, it
    // gives the same state.  Choosing the criterion in force does nothing.
    size_t mark = display().size();
    choose(kAnalysisMenuID, 501);
    EXPECT_EQ(gCriterion, 1);
    std::string echoed = since(mark);
    EXPECT_NE(echoed.find("vorn> Set criterion=likelihood;"), std::string::npos) << echoed;
    mark = display().size();
    choose(kAnalysisMenuID, 501);
    EXPECT_EQ(since(mark), "");
    choose(kAnalysisMenuID, 500);
    EXPECT_EQ(gCriterion, 0);
    ASSERT_EQ(run("set criterion=likelihood;\n"), 0);
    EXPECT_EQ(gCriterion, 1);
    updateAllMenus();
    EXPECT_TRUE(checked(kAnalysisMenuID, 501));
    EXPECT_FALSE(checked(kAnalysisMenuID, 500));
    choose(kAnalysisMenuID, 500);

    // Tree Info's Brief Status prints what TreeInfo prints.
    mark = display().size();
    choose(kTreeInfoMenuID, 808);
    std::string fromMenu = since(mark);
    mark = display().size();
    ASSERT_EQ(run("treeinfo;\n"), 0);
    std::string typed = since(mark);
    ASSERT_FALSE(fromMenu.empty());
    EXPECT_NE(typed.find(fromMenu.substr(fromMenu.find_first_not_of('\n'))), std::string::npos)
        << "menu:\n"
        << fromMenu << "typed:\n"
        << typed;

    // Clear Trees empties the buffer as ClearTrees does.
    EXPECT_EQ(treesInMemory(), 2u);
    choose(kTreesMenuID, 601);
    EXPECT_EQ(treesInMemory(), 0u);
    updateAllMenus();
    EXPECT_FALSE(enabled(kTreesMenuID, 601));
    ASSERT_EQ(run(kTwoTrees + "cleartrees;\n"), 0);
    EXPECT_EQ(treesInMemory(), 0u);

    // Every item bound to a command handler runs the handler of a command of
    // the command table: the same code a typed command runs.
    int handlers = 0;
    for (const MenuDef& d : menuDefs)
        for (uint32_t i = 0; i < d.itemCount; ++i)
            if (d.items[i].fxn != nullptr && commandName(d.items[i].fxn) != nullptr) ++handlers;
    EXPECT_GE(handlers, 50);
    struct Bound {
        int menu;
        uint32_t id;
        const char* command;
    };
    for (const Bound& b : {Bound{4, 509, "HSearch"}, Bound{5, 601, "ClearTrees"}, Bound{3, 407, "ClearData"},
                           Bound{5, 616, "GetTrees"}, Bound{0, 112, "Log"}, Bound{5, 605, "SortTrees"}}) {
        const MenuDef& d = menuDefs[b.menu];
        EXPECT_STREQ(commandName(d.items[itemListPosForItemID(&d, b.id)].fxn), b.command) << b.id;
    }
}

TEST_F(ProgramMenus, ClearDisplayBufferAsksUnlessShiftIsHeld) {
    ASSERT_EQ(run(kDna), 0);
    ASSERT_FALSE(isOutputBufferEmpty());
    updateAllMenus();
    EXPECT_TRUE(enabled(kEditMenuID, 207));
    std::string before = display();
    hlAnswerQuery(false);
    EXPECT_EQ(doClearDisplayItem(), -1);
    EXPECT_EQ(display(), before);
    ASSERT_EQ(hlQueries().size(), 1u);
    EXPECT_EQ(hlQueries()[0].text, "OK to clear contents of output display buffer?");
    EXPECT_TRUE(hlQueries()[0].defaultYes);
    hlSetKeyDown(kKeyShift, true);
    choose(kEditMenuID, 208);
    hlSetKeyDown(kKeyShift, false);
    EXPECT_EQ(hlQueries().size(), 1u) << "Shift clears without asking";
    EXPECT_TRUE(isOutputBufferEmpty() || displayLineCount() == 0);
}

TEST_F(ProgramMenus, TheEditAndFileMenusFollowTheFrontEditor) {
    struct State {
        const char* what;
        std::function<void(DocInfo*)> make;
        const char*
            enabled; // 200 Undo, 201 Redo, 202 Cut, 203 Copy, 204 Paste, 205 Clear, 206 Select All,
                     // 210 Font, 211 Line Breaks, 212 Find, 216 Enter Find, 105 Save, 107 Save As, 110 Print
        const char* undoText;
    };
    const int ids[] = {200, 201, 202, 203, 204, 205, 206, 210, 211, 212, 216, 105, 107, 110};
    setClipboardToString("");
    const State states[] = {
        {"empty untitled document", [](DocInfo*) {}, "00000001110011", "Can't Undo"},
        {"typed text", [](DocInfo* d) { hlEditorType(d, "#nexus\n"); }, "10000011110111", "Undo Typing"},
        {"a selection", [](DocInfo* d) { hlEditorSelect(d, 0, 3); }, "10110111111111", "Undo Typing"},
        {"after a copy", [](DocInfo* d) { doEditorCopy(d); }, "10111111111111", "Undo Typing"},
        {"after a cut and an undo",
         [](DocInfo* d) {
             doEditorCut(d);
             doEditorUndo(d);
         },
         "11111111111111", "Undo Typing"},
        {"while it is executed", [](DocInfo* d) { setDocExecuting(d, true); }, "00010011111111",
         "Undo Unavailable"},
    };
    DocInfo* doc = createNewUntitledDoc();
    ASSERT_NE(doc, nullptr);
    for (const State& st : states) {
        st.make(doc);
        updateAllMenus();
        for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
            int menu = ids[i] < 200 ? kFileMenuID : kEditMenuID;
            EXPECT_EQ(enabled(menu, ids[i]), st.enabled[i] == '1') << st.what << ", item " << ids[i];
        }
        EXPECT_EQ(text(kEditMenuID, 200), st.undoText) << st.what;
    }
    setDocExecuting(doc, false);
    // The Line Breaks submenu marks the document's kind; choosing another
    // kind marks the document modified.
    updateAllMenus();
    EXPECT_TRUE(checked(kLineBreaksMenuID, 711));
    EXPECT_FALSE(checked(kLineBreaksMenuID, 710));
    choose(kLineBreaksMenuID, 710);
    EXPECT_EQ(doc->lineBreakKind, kLineBreakCRLF);
    updateAllMenus();
    EXPECT_TRUE(checked(kLineBreaksMenuID, 710));
    EXPECT_FALSE(checked(kLineBreaksMenuID, 711));

    // With the main window in front the Edit menu is usable but its editor
    // rows are not.
    selectWindow(mainWnData.window);
    updateAllMenus();
    EXPECT_TRUE(findMenuRef(kEditMenuID)->enabled);
    EXPECT_FALSE(enabled(kEditMenuID, 202));
    EXPECT_EQ(text(kEditMenuID, 200), "Undo Unavailable");
    EXPECT_EQ(text(kEditMenuID, 201), "Redo Unavailable");
    EXPECT_FALSE(enabled(kFileMenuID, 107));
    EXPECT_TRUE(enabled(kFileMenuID, 104)) << "a document window is open";
    EXPECT_TRUE(enabled(kWindowMenuID, 702));

    // While the program waits for a window to be closed only Close is usable.
    setWaitingForWindowClose(true);
    updateAllMenus();
    for (int id : {100, 101, 104, 112, 114})
        EXPECT_FALSE(enabled(kFileMenuID, id)) << id;
    EXPECT_TRUE(enabled(kFileMenuID, 103));
    setWaitingForWindowClose(false);
}

TEST_F(ProgramMenus, TheWindowMenuListsTheDocuments) {
    std::string path = scratch_.file("listed.nex");
    writeBytes(path, "#nexus\n");
    DocInfo* untitled = createNewUntitledDoc();
    FileSpec file = fileSpecOf(path);
    DocInfo* listed = editFile(&file, 0, 0);
    ASSERT_TRUE(untitled != nullptr && listed != nullptr);
    MenuRef menu = findMenuRef(kWindowMenuID);
    ASSERT_EQ(int(menu->items.size()), gFirstDocWnRow + 1);
    EXPECT_TRUE(menu->items[size_t(gFirstDocWnRow - 2)].separator);
    EXPECT_EQ(menu->items[size_t(gFirstDocWnRow - 1)].text, "Untitled");
    EXPECT_EQ(menu->items[size_t(gFirstDocWnRow)].text, "listed.nex");
    EXPECT_EQ(menu->items[size_t(gFirstDocWnRow)].keyFlags, uint32_t('2'));
    updateAllMenus();
    EXPECT_TRUE(menu->items[size_t(gFirstDocWnRow)].checked) << "the front document";
    // A row brings its document forward.
    handleMenuCommand(kWindowMenuID, gFirstDocWnRow);
    EXPECT_EQ(frontEditorDoc(), untitled);
    // The execute document stays listed after its window closed; its row
    // opens it again.
    setExecDoc(listed);
    ASSERT_EQ(closeEditWindow(listed, false, false, true), 0);
    ASSERT_EQ(int(menu->items.size()), gFirstDocWnRow + 1);
    handleMenuCommand(kWindowMenuID, gFirstDocWnRow + 1);
    EXPECT_EQ(frontEditorDoc(), listed);
    EXPECT_NE(listed->window, nullptr);
    // The Main Output Display row brings the main window forward.
    choose(kWindowMenuID, 705);
    EXPECT_EQ(getFrontWindow(), mainWnData.window);
}

} // namespace
