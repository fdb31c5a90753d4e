// The editor's Cocoa text view in a real window: typing, automatic
// indentation, tab stops, change counts and undo, encodings, searching and
// replacing.
#import <AppKit/AppKit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zek/gui/document.h"
#include "zek/gui/macos/cocoa/cocoa_services.h"
#include "zek/gui/macos/cocoa/find_replace.h"
#include "zek/gui/macos/cocoa/text_view.h"
#include "zek/gui/macos/find_rules.h"
#include "zek/io/user_activity.h"

namespace {

// Lets the run loop turn: the undo manager closes the step of the event
// just handled, as it does after each key the user types.
void pumpEvents()
{
    for (;;) {
        NSEvent* event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                            untilDate:[NSDate dateWithTimeIntervalSinceNow:0.02]
                                               inMode:NSDefaultRunLoopMode
                                              dequeue:YES];
        if (event == nil)
            break;
        [NSApp sendEvent:event];
    }
}

NSEvent* keyEvent(NSWindow* window, NSString* chars, NSUInteger modifiers = 0)
{
    return [NSEvent keyEventWithType:NSKeyDown
                            location:NSZeroPoint
                       modifierFlags:modifiers
                           timestamp:0
                        windowNumber:[window windowNumber]
                             context:nil
                          characters:chars
         charactersIgnoringModifiers:chars
                           isARepeat:NO
                             keyCode:0];
}

// Types each character as its own key press: the event goes through the
// application's queue, so that it is the current event while the window's
// first responder handles it (which is how the text view tells typing, whose
// keys it coalesces into one undo step, from other changes).
void typeKeys(NSWindow* window, NSString* keys)
{
    for (NSUInteger i = 0; i < [keys length]; ++i) {
        [NSApp postEvent:keyEvent(window, [keys substringWithRange:NSMakeRange(i, 1)]) atStart:NO];
        NSEvent* event = [NSApp nextEventMatchingMask:NSKeyDownMask
                                            untilDate:[NSDate distantFuture]
                                               inMode:NSDefaultRunLoopMode
                                              dequeue:YES];
        [window sendEvent:event];
        pumpEvents();
    }
}

const unichar kReturn = '\r';
const unichar kBackspace = 0x7f;

NSString* key(unichar c)
{
    return [NSString stringWithCharacters:&c length:1];
}

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(initCarbonCocoa(), 0);
        pool_ = [[NSAutoreleasePool alloc] init];
        std::memset(&doc_, 0, sizeof doc_);
        doc_.fontSize = -1;
        doc_.tabWidth = -1;
        doc_.lineBreakKind = 3;
        window_ = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 500, 300)
                                              styleMask:NSTitledWindowMask | NSResizableWindowMask
                                                backing:NSBackingStoreBuffered
                                                  defer:NO];
        [window_ setReleasedWhenClosed:NO];
        doc_.window = (WindowRef)window_;
        ASSERT_NE(createNSTextScrollView(&doc_, window_), nullptr);
        [window_ makeKeyAndOrderFront:nil];
        [window_ makeFirstResponder:[(NSScrollView*)doc_.textObject documentView]];
        initUndoStack(&doc_);
        std::memset(&gFindInfo, 0, sizeof gFindInfo);
        setAbortedStatus(0);
        pumpEvents();
    }

    void TearDown() override
    {
        [window_ setDelegate:nil];
        [window_ close];
        [window_ release];
        pumpEvents();
        [pool_ release];
    }

    std::string text() const
    {
        NSTextView* view = [(NSScrollView*)doc_.textObject documentView];
        return [[[view textStorage] string] UTF8String];
    }

    void load(const char* utf8)
    {
        ASSERT_EQ(setCocoaEditText(utf8, (long)std::strlen(utf8), &doc_), 0);
        initUndoStack(&doc_);
    }

    void select(long start, long end) { setEditorSelection(doc_.textObject, start, end, false); }

    std::pair<long, long> selection() const
    {
        long s = 0, e = 0;
        getEditorSelection(doc_.textObject, &s, &e);
        return {s, e};
    }

    NSAutoreleasePool* pool_ = nil;
    NSWindow* window_ = nil;
    DocInfo doc_;
};

// Three letters typed are one undo step and one change; deleting one is a
// second.  Undoing both brings the count back to the saved one and clears
// the window's modified mark, which is set at every count in between.
TEST_F(TextViewTest, TypingDeletingAndUndoFollowTheSavedChangeCount)
{
    typeKeys(window_, @"abc");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(getDocChangeCount(&doc_), 1);
    EXPECT_TRUE(isDocModified(&doc_));
    EXPECT_TRUE([window_ isDocumentEdited]);

    typeKeys(window_, key(kBackspace));
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(getDocChangeCount(&doc_), 2);
    EXPECT_TRUE([window_ isDocumentEdited]);

    undoNSView(&doc_);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(getDocChangeCount(&doc_), 1);
    EXPECT_TRUE([window_ isDocumentEdited]);

    undoNSView(&doc_);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(getDocChangeCount(&doc_), 0);
    EXPECT_FALSE(isDocModified(&doc_));
    EXPECT_FALSE([window_ isDocumentEdited]);

    redoNSView(&doc_);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(getDocChangeCount(&doc_), 1);
    EXPECT_TRUE(isDocModified(&doc_));
}

// A save records the count: the text is unmodified there, and undo past the
// save makes it modified again.
TEST_F(TextViewTest, SavedCountMovesTheUnmodifiedPoint)
{
    typeKeys(window_, @"ab");
    breakTypingSequence(&doc_);
    setDocBaseChangeCount(&doc_, getDocChangeCount(&doc_));
    EXPECT_FALSE(isDocModified(&doc_));
    EXPECT_FALSE([window_ isDocumentEdited]);
    typeKeys(window_, @"c");
    EXPECT_TRUE(isDocModified(&doc_));
    undoNSView(&doc_);
    EXPECT_EQ(text(), "ab");
    EXPECT_FALSE(isDocModified(&doc_));
    undoNSView(&doc_);
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(isDocModified(&doc_));
}

// Return copies the indentation of the line it ends, unless the caret is at
// the line's start or automatic indentation is off.
TEST_F(TextViewTest, ReturnCopiesTheLineIndentation)
{
    struct Case {
        const char* text;
        long caret;
        bool autoIndent;
        const char* expected;
    } cases[] = {
        {"\t  begin", 8, true, "\t  begin\n\t  "},
        {"\t  begin", 2, true, "\t \n\t   begin"},   // inside the run: the whole run is copied
        {"\t  begin", 0, true, "\n\t  begin"},        // at the line's start: no indentation
        {"\t  begin", 8, false, "\t  begin\n"},
        {"x\n  two\nlast", 7, true, "x\n  two\n  \nlast"},
        {"", 0, true, "\n"},
    };
    for (const Case& c : cases) {
        load(c.text);
        setAutoIndenting(&doc_, c.autoIndent);
        select(c.caret, c.caret);
        typeKeys(window_, key(kReturn));
        EXPECT_EQ(text(), c.expected) << c.text << " caret " << c.caret;
    }
    // The indentation is part of the Return's change: one undo removes both.
    load("\tx");
    setAutoIndenting(&doc_, true);
    select(2, 2);
    typeKeys(window_, key(kReturn));
    EXPECT_EQ(text(), "\tx\n\t");
    undoNSView(&doc_);
    EXPECT_EQ(text(), "\tx");
}

// The tab interval is the width of the tab width's blanks in the view's
// font, and follows a change of the tab width or the font.
TEST_F(TextViewTest, TabStopsAreTabWidthBlanksWide)
{
    NSTextView* view = [(NSScrollView*)doc_.textObject documentView];
    NSDictionary* attributes = [NSDictionary dictionaryWithObject:[view font] forKey:NSFontAttributeName];
    double four = [@"    " sizeWithAttributes:attributes].width;
    ASSERT_GT(four, 0.0);
    EXPECT_DOUBLE_EQ(editorTabInterval(&doc_), four);
    EXPECT_EQ([[[view defaultParagraphStyle] tabStops] count], 0u);

    setDocTabWidth(&doc_, 8);
    EXPECT_DOUBLE_EQ(editorTabInterval(&doc_), [@"        " sizeWithAttributes:attributes].width);

    [view setFont:[NSFont userFixedPitchFontOfSize:20]];
    setDocTabWidth(&doc_, 4);
    NSDictionary* big = [NSDictionary dictionaryWithObject:[view font] forKey:NSFontAttributeName];
    EXPECT_DOUBLE_EQ(editorTabInterval(&doc_), [@"    " sizeWithAttributes:big].width);
    EXPECT_GT(editorTabInterval(&doc_), four);
}

// Bytes that are not UTF-8 are read as Mac Roman, and the snapshot writes
// them back the same.
TEST_F(TextViewTest, TextThatIsNotUtf8IsMacRoman)
{
    const char macRoman[] = "caf\x8e na\x95ve";  // café naïve
    ASSERT_EQ(setCocoaEditText(macRoman, (long)std::strlen(macRoman), &doc_), 0);
    EXPECT_EQ(text(), "caf\xc3\xa9 na\xc3\xafve");
    EXPECT_EQ(docTextEncoding(&doc_), kEncodingMacRoman);
    ASSERT_EQ(setEditorContentsString(&doc_), 0);
    EXPECT_EQ(std::string(doc_.contents, doc_.contentsLength), macRoman);
    unsetEditorContentsString(&doc_);
    EXPECT_EQ(doc_.contents, nullptr);

    char buffer[4];
    copyDocSubstringNative(&doc_, 0, 9, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "caf");
}

TEST_F(TextViewTest, Utf8TextStaysUtf8)
{
    load("caf\xc3\xa9");
    EXPECT_EQ(docTextEncoding(&doc_), kEncodingUTF8);
    ASSERT_EQ(setEditorContentsString(&doc_), 0);
    EXPECT_EQ(std::string(doc_.contents, doc_.contentsLength), "caf\xc3\xa9");
    unsetEditorContentsString(&doc_);
}

void setFind(const char* find, const char* replace, bool wholeWord, bool ignoreCase, bool wrap)
{
    std::strcpy(gFindInfo.findString, find);
    std::strcpy(gFindInfo.replaceString, replace);
    gFindInfo.wholeWord = wholeWord;
    gFindInfo.ignoreCase = ignoreCase;
    gFindInfo.wrap = wrap;
}

// The search engine on a range of the text: whole words, case, diacritics,
// direction and the empty range.
TEST_F(TextViewTest, StringFoundHonoursItsOptions)
{
    struct Case {
        const char* text;
        const char* find;
        bool wholeWord, ignoreCase, backward;
        long from, to;
        long expected;  // match start, -1 for none
    } cases[] = {
        {"trees tree", "tree", true, false, false, 0, 2147483647, 6},
        {"trees tree", "tree", false, false, false, 0, 2147483647, 0},
        {"Tree tree", "tree", false, false, false, 0, 4, -1},
        {"Tree tree", "tree", false, true, false, 0, 4, 0},
        {"caf\xc3\xa9 cafe", "cafe", false, false, false, 0, 4, 0},
        {"cafe", "caf\xc3\xa9", false, false, false, 0, 2147483647, 0},
        {"CAF\xc3\x89", "caf\xc3\xa9", false, true, false, 0, 2147483647, 0},
        {"tree tree tree", "tree", false, false, true, 0, 14, 10},
        {"tree tree tree", "tree", false, false, true, 0, 9, 5},
        {"trees tree trees", "tree", true, false, true, 0, 2147483647, 6},
        {"tree", "tree", false, false, false, 3, 2, -1},
        {"tree", "", false, false, false, 0, 4, -1},
    };
    for (const Case& c : cases) {
        load(c.text);
        setFind(c.find, "", c.wholeWord, c.ignoreCase, false);
        long m0 = -1, m1 = -1;
        bool found = c.backward ? stringFoundBackwardNative(&gFindInfo, doc_.textObject, c.from, c.to, &m0, &m1)
                                : stringFoundNative(&gFindInfo, doc_.textObject, c.from, c.to, &m0, &m1);
        EXPECT_EQ(found ? m0 : -1, c.expected) << c.text << " / " << c.find;
        if (found)
            EXPECT_EQ(m1 - m0, (long)[[NSString stringWithUTF8String:c.find] length]);
    }
}

// Find Next from the caret, past the end to the start with wrap; Find
// Previous from the selection's start, so a selected match is not found
// again.
TEST_F(TextViewTest, FindNextAndPreviousWrapAsAsked)
{
    load("one two one two");
    setFind("one", "", false, false, true);
    select(12, 12);
    EXPECT_TRUE(findString(false));
    EXPECT_EQ(selection(), std::make_pair(0L, 3L));

    gFindInfo.wrap = 0;
    select(12, 12);
    EXPECT_FALSE(findString(false));
    EXPECT_EQ(selection(), std::make_pair(12L, 12L));

    select(8, 11);  // the second "one"
    EXPECT_TRUE(findString(true));
    EXPECT_EQ(selection(), std::make_pair(0L, 3L));
    EXPECT_EQ(gFindInfo.backward, 1);
    EXPECT_EQ(gFindInfo.lastMatch, 0);
}

// Replace acts only on a selection that is the find string, as one undo
// step.
TEST_F(TextViewTest, ReplaceNeedsTheSelectionToMatch)
{
    load("red green red");
    setFind("red", "blue", false, false, false);
    select(4, 9);
    EXPECT_EQ(doReplace(), 1);
    EXPECT_EQ(text(), "red green red");
    select(10, 13);
    EXPECT_EQ(canFindReplace(), mac::kCanFind | mac::kCanReplaceAll | mac::kSelectionMatches);
    EXPECT_EQ(doReplace(), 0);
    EXPECT_EQ(text(), "red green blue");
    EXPECT_EQ(getDocChangeCount(&doc_), 1);
    char title[256];
    EXPECT_TRUE(undoItemTitle(&doc_, false, title, sizeof title));
    EXPECT_STREQ(title, "Undo Replace");
    undoNSView(&doc_);
    EXPECT_EQ(text(), "red green red");
    EXPECT_EQ(getDocChangeCount(&doc_), 0);
    EXPECT_FALSE(undoItemTitle(&doc_, false, title, sizeof title));
    EXPECT_STREQ(title, "Can't Undo");
}

// Replace All: where it starts (wrap, whole words, selection), the count,
// and one undo step for the lot.
TEST_F(TextViewTest, ReplaceAllCountsAndIsOneUndoStep)
{
    struct Case {
        const char* text;
        const char* find;
        const char* replace;
        bool wholeWord, ignoreCase, wrap;
        long selStart, selEnd;
        long count;
        const char* expected;
    } cases[] = {
        {"banana", "a", "b", false, false, true, 3, 3, 3, "bbnbnb"},
        // Without whole words and wrap the search starts at the selection's start ...
        {"a a a a", "a", "b", false, false, false, 2, 3, 3, "a b b b"},
        // ... with whole words after its end.
        {"a a a a", "a", "b", true, false, false, 2, 3, 2, "a a b b"},
        {"tree trees tree", "tree", "node", true, false, true, 5, 5, 2, "node trees node"},
        {"Tree tree", "tree", "x", true, true, true, 0, 0, 2, "x x"},
        // A replacement that holds the word is not replaced again.
        {"tree tree", "tree", "tree tree", true, false, true, 5, 5, 2, "tree tree tree tree"},
        {"tree tree", "tree", "tree tree", false, false, true, 5, 5, 2, "tree tree tree tree"},
        {"nothing here", "tree", "x", false, false, true, 0, 0, 0, "nothing here"},
    };
    for (const Case& c : cases) {
        load(c.text);
        setFind(c.find, c.replace, c.wholeWord, c.ignoreCase, c.wrap);
        select(c.selStart, c.selEnd);
        EXPECT_EQ(doReplaceAll(), c.count) << c.text << " / " << c.find;
        EXPECT_EQ(text(), c.expected) << c.text << " / " << c.find;
        EXPECT_EQ(getDocChangeCount(&doc_), c.count > 0 ? 1 : 0);
        undoNSView(&doc_);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(getDocChangeCount(&doc_), 0);
    }
}

// A cancel key waiting in the queue stops a long whole-word Replace All at
// its next poll; the text keeps what was replaced until then.
TEST_F(TextViewTest, EscapeStopsTheInterruptPoll)
{
    EXPECT_FALSE(modalAbortRequested());
    [NSApp postEvent:keyEvent(window_, @"x") atStart:NO];
    EXPECT_FALSE(modalAbortRequested());
    [NSApp postEvent:keyEvent(window_, key(0x1b)) atStart:NO];
    [NSApp postEvent:keyEvent(window_, @"y") atStart:NO];
    EXPECT_TRUE(modalAbortRequested());
    EXPECT_EQ(getAbortedStatus(), 1);
    // The other keys were discarded, not typed.
    EXPECT_EQ(text(), "");
    setAbortedStatus(0);
    [NSApp postEvent:keyEvent(window_, @".", NSCommandKeyMask) atStart:NO];
    EXPECT_TRUE(modalAbortRequested());
    setAbortedStatus(0);
}

// The whole path a user takes: type into an empty window with indentation,
// undo the last line, then search and replace, and check text and counts.
TEST_F(TextViewTest, TypeIndentUndoSearchAndReplace)
{
    typeKeys(window_, @"begin trees;");
    typeKeys(window_, key(kReturn));
    typeKeys(window_, @"\ttree one;");
    typeKeys(window_, key(kReturn));
    typeKeys(window_, @"tree two;");
    EXPECT_EQ(text(), "begin trees;\n\ttree one;\n\ttree two;");
    int typed = getDocChangeCount(&doc_);
    EXPECT_GT(typed, 0);
    undoNSView(&doc_);
    EXPECT_EQ(text(), "begin trees;\n\ttree one;\n\t");
    EXPECT_EQ(getDocChangeCount(&doc_), typed - 1);
    typeKeys(window_, @"tree three;");
    int beforeReplace = getDocChangeCount(&doc_);

    setFind("tree", "node", true, false, true);
    select(0, 0);
    EXPECT_TRUE(findString(false));
    EXPECT_EQ(selection(), std::make_pair(14L, 18L));
    EXPECT_EQ(doReplace(), 0);
    pumpEvents();
    EXPECT_EQ(doReplaceAll(), 1);
    pumpEvents();
    EXPECT_EQ(text(), "begin trees;\n\tnode one;\n\tnode three;");
    EXPECT_EQ(getDocChangeCount(&doc_), beforeReplace + 2);
    EXPECT_TRUE([window_ isDocumentEdited]);
    undoNSView(&doc_);
    undoNSView(&doc_);
    EXPECT_EQ(text(), "begin trees;\n\ttree one;\n\ttree three;");
    EXPECT_EQ(getDocChangeCount(&doc_), beforeReplace);
}

// The font panel toggles, and its accessory view acts on the front
// document: the tab-width field and the factory settings.
TEST_F(TextViewTest, FontPanelAccessorySetsTabsAndFactoryFont)
{
    showFontPanel(&doc_);
    pumpEvents();
    ASSERT_TRUE(isFontPanelVisible());
    NSView* accessory = [[NSFontPanel sharedFontPanel] accessoryView];
    ASSERT_NE(accessory, nil);
    NSTextField* tabField = [accessory viewWithTag:1];
    EXPECT_EQ([tabField intValue], 4);

    [tabField setIntValue:6];
    [[NSNotificationCenter defaultCenter] postNotificationName:NSControlTextDidEndEditingNotification
                                                        object:tabField];
    EXPECT_EQ(doc_.tabWidth, 6);
    NSTextView* view = [(NSScrollView*)doc_.textObject documentView];
    NSDictionary* attributes = [NSDictionary dictionaryWithObject:[view font] forKey:NSFontAttributeName];
    EXPECT_DOUBLE_EQ(editorTabInterval(&doc_), [@"      " sizeWithAttributes:attributes].width);

    doc_.fontSize = 20;
    [(NSButton*)[accessory viewWithTag:3] performClick:nil];
    EXPECT_STREQ(doc_.fontName, "Menlo-Regular");
    EXPECT_EQ(doc_.fontSize, 11);
    EXPECT_EQ(doc_.tabWidth, 4);
    EXPECT_DOUBLE_EQ([[view font] pointSize], 11.0);

    showFontPanel(&doc_);
    pumpEvents();
    EXPECT_FALSE(isFontPanelVisible());
}

// The Cocoa services that need no user: loading once, sounds by name.
TEST(CocoaServicesTest, LoadingTwiceAndUnknownSounds)
{
    EXPECT_EQ(initCarbonCocoa(), 0);
    EXPECT_EQ(initCarbonCocoa(), 0);
    EXPECT_EQ(playCocoaSound("No Such Sound Here"), 0);
    preflightCocoaSound("No Such Sound Here");
    EXPECT_EQ(createNSCursor("no-such-image.png", 1, 1), nullptr);
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSImage* image = [[[NSImage alloc] initWithSize:NSMakeSize(16, 16)] autorelease];
    [image setName:@"vorn-test-cursor"];
    void* cursor = createNSCursor("vorn-test-cursor", 3, 4);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ([(NSCursor*)cursor hotSpot].x, 3);
    EXPECT_EQ([(NSCursor*)cursor hotSpot].y, 4);
    setCocoaCursor(cursor);
    EXPECT_EQ([NSCursor currentCursor], (NSCursor*)cursor);
    [(NSCursor*)cursor release];
    [pool release];
}

}  // namespace
