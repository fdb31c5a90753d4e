#import <AppKit/AppKit.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "zek/gui/document.h"
#include "zek/gui/macos/cocoa/cocoa_services.h"
#include "zek/gui/macos/cocoa/text_view.h"
#include "zek/gui/macos/find_rules.h"
#include "zek/gui/macos/text_editing.h"
#include "zek/io/user_activity.h"

// The text storage of an editor: its characters and attributes in one
// mutable attributed string.
@interface MyTextStorage : NSTextStorage <NSCopying> {
    NSMutableAttributedString* contents_;
}
@end

@implementation MyTextStorage

- (id)init
{
    self = [super init];
    if (self != nil)
        contents_ = [[NSMutableAttributedString alloc] init];
    return self;
}

- (id)initWithAttributedString:(NSAttributedString*)string
{
    self = [super init];
    if (self != nil)
        contents_ = string != nil ? [[NSMutableAttributedString alloc] initWithAttributedString:string]
                                  : [[NSMutableAttributedString alloc] init];
    return self;
}

- (void)dealloc
{
    [contents_ release];
    [super dealloc];
}

- (NSString*)string
{
    return [contents_ string];
}

- (NSDictionary*)attributesAtIndex:(NSUInteger)index effectiveRange:(NSRangePointer)range
{
    return [contents_ attributesAtIndex:index effectiveRange:range];
}

- (NSRange)doubleClickAtIndex:(NSUInteger)index
{
    return [contents_ doubleClickAtIndex:index];
}

- (void)replaceCharactersInRange:(NSRange)range withString:(NSString*)string
{
    NSInteger before = (NSInteger)[contents_ length];
    [contents_ replaceCharactersInRange:range withString:string];
    [self edited:NSTextStorageEditedCharacters range:range changeInLength:(NSInteger)[contents_ length] - before];
}

- (void)setAttributes:(NSDictionary*)attributes range:(NSRange)range
{
    [contents_ setAttributes:attributes range:range];
    [self edited:NSTextStorageEditedAttributes range:range changeInLength:0];
}

- (id)copyWithZone:(NSZone*)zone
{
    return [[MyTextStorage allocWithZone:zone] initWithAttributedString:contents_];
}

@end

// The editor's text view: its own text delegate and its window's delegate.
@interface MyNSTextView : NSTextView {
    int changeCount_;      // undoable changes since the text was loaded or emptied
    int baseChangeCount_;  // the change count at the last save
    DocInfo* doc_;
    BOOL autoIndent_;
    BOOL coalescing_;      // the last change was part of a coalesced typing step
    unsigned encoding_;    // encoding of the document's bytes
}
- (int)changeCount;
- (void)setChangeCount:(int)count;
- (int)baseChangeCount;
- (void)setBaseChangeCount:(int)count;
- (unsigned)encoding;
- (void)setEncoding:(unsigned)encoding;
- (BOOL)coalescing;
- (void)setCoalescing:(BOOL)flag;
- (BOOL)autoIndenting;
- (void)setAutoIndenting:(BOOL)flag;
- (DocInfo*)doc;
- (void)setDoc:(DocInfo*)doc;
- (void)updateFontPanel;
- (void)storeFontInfoToDoc;
- (void)applyDocFontTabSettings;
- (void)setTabsForCurrentFont;
@end

static MyNSTextView* textViewOf(void* view)
{
    if (view == nullptr)
        return nil;
    id documentView = [(NSScrollView*)view documentView];
    return [documentView isKindOfClass:[MyNSTextView class]] ? (MyNSTextView*)documentView : nil;
}

static MyNSTextView* textViewOfDoc(DocInfo* doc)
{
    return doc != nullptr ? textViewOf(doc->textObject) : nil;
}

// The font a document asks for, or the default editor font when that is not
// on this system, or the system's fixed-pitch font.
static NSFont* fontForDoc(DocInfo* doc)
{
    CGFloat size = (CGFloat)docFontSize(doc);
    NSFont* font = [NSFont fontWithName:[NSString stringWithUTF8String:docFontName(doc)] size:size];
    if (font == nil)
        font = [NSFont fontWithName:[NSString stringWithUTF8String:gEditFont.fontName] size:size];
    if (font == nil)
        font = [NSFont userFixedPitchFontOfSize:size];
    return font;
}

static NSView* fontPanelAccessoryView = nil;
static NSTextField* accessoryTabField = nil;
static id myDelegate = nil;

@implementation MyNSTextView

- (id)initWithFrame:(NSRect)frame
{
    self = [super initWithFrame:frame];
    if (self != nil) {
        changeCount_ = 0;
        baseChangeCount_ = 0;
        doc_ = nullptr;
        autoIndent_ = YES;
        coalescing_ = NO;
        encoding_ = kEncodingUTF8;
        [self setDelegate:(id)self];
    }
    return self;
}

- (void)dealloc
{
    [self setDelegate:nil];
    [super dealloc];
}

- (int)changeCount { return changeCount_; }
- (void)setChangeCount:(int)count { changeCount_ = count; }
- (int)baseChangeCount { return baseChangeCount_; }
- (void)setBaseChangeCount:(int)count { baseChangeCount_ = count; }
- (unsigned)encoding { return encoding_; }
- (void)setEncoding:(unsigned)encoding { encoding_ = encoding; }
- (BOOL)coalescing { return coalescing_; }
- (void)setCoalescing:(BOOL)flag { coalescing_ = flag; }
- (BOOL)autoIndenting { return autoIndent_; }
- (void)setAutoIndenting:(BOOL)flag { autoIndent_ = flag; }
- (DocInfo*)doc { return doc_; }
- (void)setDoc:(DocInfo*)doc { doc_ = doc; }

// A selection is not copied to the system's selection pasteboard (the Mac
// has none); asking the pasteboard server at every selection would also turn
// the run loop in the middle of an edit.
- (void)copySelection
{
}

// Whether the undo manager is coalescing typing into one step now: the
// typing step is open while the view keeps its coalescing undo object.
- (BOOL)isCoalescingUndo
{
    return _undoObject != nil;
}

- (void)textDidChange:(NSNotification*)notification
{
    (void)notification;
    BOOL coalescingNow = [self respondsToSelector:@selector(isCoalescingUndo)] ? [self isCoalescingUndo] : NO;
    NSUndoManager* undo = [self undoManager];
    changeCount_ = mac::nextChangeCount(changeCount_, coalescingNow, coalescing_, [undo isUndoing], [undo isRedoing]);
    [[self window] setDocumentEdited:changeCount_ != baseChangeCount_];
    coalescing_ = coalescingNow;
}

- (void)insertNewline:(id)sender
{
    NSString* indent = nil;
    if (autoIndent_) {
        NSString* text = [[self textStorage] string];
        NSUInteger caret = [self selectedRange].location;
        NSRange line = [text lineRangeForRange:NSMakeRange(caret, 0)];
        NSUInteger end = line.location + line.length;
        while (end > line.location) {
            unichar c = [text characterAtIndex:end - 1];
            if (c != '\n' && c != '\r')
                break;
            --end;
        }
        std::u16string chars(end - line.location, u'\0');
        if (!chars.empty())
            [text getCharacters:(unichar*)chars.data() range:NSMakeRange(line.location, chars.size())];
        std::size_t n = mac::autoIndentLength(chars, caret - line.location);
        if (n > 0)
            indent = [NSString stringWithCharacters:(const unichar*)chars.data() length:n];
    }
    [super insertNewline:sender];
    if (indent != nil && [self shouldChangeTextInRange:[self selectedRange] replacementString:indent]) {
        [self replaceCharactersInRange:[self selectedRange] withString:indent];
        [self didChangeText];
    }
}

- (void)setTabsForCurrentFont
{
    NSFont* font = [self font];
    if (font == nil)
        return;
    int spaces = docTabSpaces(doc_);
    NSString* blanks = [@"" stringByPaddingToLength:(NSUInteger)spaces withString:@" " startingAtIndex:0];
    NSDictionary* fontOnly = [NSDictionary dictionaryWithObject:font forKey:NSFontAttributeName];
    CGFloat interval = [blanks sizeWithAttributes:fontOnly].width;
    NSParagraphStyle* current = [self defaultParagraphStyle];
    if (current == nil)
        current = [NSParagraphStyle defaultParagraphStyle];
    NSMutableParagraphStyle* style = [[current mutableCopy] autorelease];
    [style setTabStops:[NSArray array]];
    [style setDefaultTabInterval:interval];
    [self setDefaultParagraphStyle:style];
    NSMutableDictionary* attributes = [[[self typingAttributes] mutableCopy] autorelease];
    [attributes setObject:style forKey:NSParagraphStyleAttributeName];
    [attributes setObject:font forKey:NSFontAttributeName];
    [self setTypingAttributes:attributes];
    NSRange range = [self rangeForUserCharacterAttributeChange];
    if (range.location != NSNotFound && range.length > 0)
        [[self textStorage] setAttributes:attributes range:range];
}

- (void)applyDocFontTabSettings
{
    [self setFont:fontForDoc(doc_)];
    [self setTabsForCurrentFont];
}

- (void)storeFontInfoToDoc
{
    if (doc_ == nullptr)
        return;
    NSFont* font = [self font];
    NSData* name = [[font fontName] dataUsingEncoding:NSMacOSRomanStringEncoding allowLossyConversion:YES];
    std::size_t n = name != nil ? [name length] : 0;
    if (n > sizeof doc_->fontName - 1)
        n = sizeof doc_->fontName - 1;
    if (n > 0)
        std::memcpy(doc_->fontName, [name bytes], n);
    doc_->fontName[n] = '\0';
    doc_->fontSize = (int)([font pointSize] + 0.5);
    [self setTabsForCurrentFont];
}

- (void)changeFont:(id)sender
{
    NSFont* converted = [sender convertFont:[self font]];
    if (converted != nil)
        [self setFont:converted];
    [self scrollRangeToVisible:[self selectedRange]];
    [self storeFontInfoToDoc];
}

- (void)updateFontPanel
{
    [super updateFontPanel];
    if (accessoryTabField != nil)
        [accessoryTabField setIntValue:docTabSpaces(doc_)];
}

- (void)windowDidBecomeKey:(NSNotification*)notification
{
    (void)notification;
    [self updateFontPanel];
    [[self window] performSelector:@selector(makeFirstResponder:) withObject:self afterDelay:0];
    [[NSFontManager sharedFontManager] setDelegate:self];
}

@end

// The target of the font panel's accessory view; acts on the front window's
// document.
@interface MyFontPanelAccessoryDelegate : NSObject
- (void)resetFactoryDefaultsClicked:(id)sender;
- (void)setAsDefaultsClicked:(id)sender;
- (void)controlTextDidEndEditing:(NSNotification*)notification;
@end

@implementation MyFontPanelAccessoryDelegate

- (void)controlTextDidEndEditing:(NSNotification*)notification
{
    DocInfo* doc = frontEditorDocNative();
    if (doc == nullptr)
        return;
    setDocTabWidth(doc, [[notification object] intValue]);
}

- (void)resetFactoryDefaultsClicked:(id)sender
{
    (void)sender;
    DocInfo* doc = frontEditorDocNative();
    MyNSTextView* view = textViewOfDoc(doc);
    if (view == nil)
        return;
    std::strcpy(doc->fontName, "Menlo-Regular");
    doc->fontSize = 11;
    doc->tabWidth = 4;
    [view applyDocFontTabSettings];
    [[NSFontManager sharedFontManager] setSelectedFont:[view font] isMultiple:NO];
}

- (void)setAsDefaultsClicked:(id)sender
{
    (void)sender;
    DocInfo* doc = frontEditorDocNative();
    MyNSTextView* view = textViewOfDoc(doc);
    if (view == nil)
        return;
    if (!userQuery(true, "Are you sure you want to set the default font, size, and tab settings for all editor "
                         "windows to the currently chosen values?"))
        return;
    [view storeFontInfoToDoc];
    std::strncpy(gEditFont.fontName, docFontName(doc), sizeof gEditFont.fontName - 1);
    gEditFont.fontName[sizeof gEditFont.fontName - 1] = '\0';
    gEditFont.fontSize = docFontSize(doc);
    gEditFont.tabSpaces = docTabSpaces(doc);
}

@end

void* createNSTextScrollView(DocInfo* doc, void* window)
{
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSView* content = [(NSWindow*)window contentView];
    NSRect bounds = [content bounds];
    NSScrollView* scroll = [[NSScrollView alloc] initWithFrame:bounds];
    [scroll setBorderType:NSNoBorder];
    [scroll setHasVerticalScroller:YES];
    [scroll setHasHorizontalScroller:YES];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    NSSize size = [scroll contentSize];

    MyNSTextView* view = [[MyNSTextView alloc] initWithFrame:NSMakeRect(0, 0, size.width, size.height)];
    [view setDoc:doc];
    [view setMinSize:size];
    [view setMaxSize:NSMakeSize(FLT_MAX, FLT_MAX)];
    [view setVerticallyResizable:YES];
    [view setHorizontallyResizable:YES];
    [view setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [view setRichText:NO];
    [view setAllowsUndo:YES];
    [view setSmartInsertDeleteEnabled:NO];
    // Lines never wrap: long lines scroll horizontally.
    [[view textContainer] setContainerSize:NSMakeSize(FLT_MAX, FLT_MAX)];
    [[view textContainer] setWidthTracksTextView:NO];

    MyTextStorage* storage = [[MyTextStorage alloc] init];
    [[view layoutManager] replaceTextStorage:storage];
    [storage release];
    [scroll setDocumentView:view];
    [content addSubview:scroll];

    [view applyDocFontTabSettings];
    [view setUsesFontPanel:YES];
    [view setAutoIndenting:gAutoIndent ? YES : NO];
    [(NSWindow*)window setDelegate:(id)view];
    [view release];
    [scroll release];
    if (doc != nullptr)
        doc->textObject = (EditTextRef)scroll;
    [pool release];
    return scroll;
}

int setCocoaEditText(const char* bytes, long length, DocInfo* doc)
{
    MyNSTextView* view = textViewOfDoc(doc);
    if (view == nil)
        return 1;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSData* data = [NSData dataWithBytes:bytes length:length > 0 ? (NSUInteger)length : 0];
    NSString* text = [[[NSString alloc] initWithData:data encoding:(NSStringEncoding)[view encoding]] autorelease];
    if (text == nil) {
        text = [[[NSString alloc] initWithData:data encoding:NSMacOSRomanStringEncoding] autorelease];
        if (text != nil)
            [view setEncoding:kEncodingMacRoman];
    }
    int result = 1;
    if (text != nil) {
        NSTextStorage* storage = [view textStorage];
        [storage beginEditing];
        [storage replaceCharactersInRange:NSMakeRange(0, [storage length]) withString:text];
        [storage endEditing];
        [view setSelectedRange:NSMakeRange(0, 0)];
        [view scrollRangeToVisible:NSMakeRange(0, 0)];
        result = 0;
    }
    [pool release];
    return result;
}

int setEditorContentsString(DocInfo* doc)
{
    MyNSTextView* view = textViewOfDoc(doc);
    if (view == nil)
        return 1;
    NSData* data = [[[view textStorage] string] dataUsingEncoding:(NSStringEncoding)[view encoding]];
    if (data == nil)
        return 1;
    doc->contents = (const char*)[data bytes];
    doc->contentsLength = (long)[data length];
    return 0;
}

void unsetEditorContentsString(DocInfo* doc)
{
    if (doc == nullptr)
        return;
    doc->contents = nullptr;
    doc->contentsLength = 0;
}

int copyDocSubstringNative(DocInfo* doc, long start, long end, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    MyNSTextView* view = textViewOfDoc(doc);
    if (view == nil)
        return 0;
    NSString* text = [[view textStorage] string];
    long length = (long)[text length];
    if (start < 0)
        start = 0;
    if (end > length)
        end = length;
    if (start >= end)
        return 0;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSData* data = [[text substringWithRange:NSMakeRange((NSUInteger)start, (NSUInteger)(end - start))]
        dataUsingEncoding:(NSStringEncoding)[view encoding]];
    if (data != nil) {
        std::size_t n = [data length] < size - 1 ? [data length] : size - 1;
        std::memcpy(buffer, [data bytes], n);
        buffer[n] = '\0';
    }
    [pool release];
    return 0;
}

void getEditorSelection(void* view, long* start, long* end)
{
    MyNSTextView* tv = textViewOf(view);
    NSRange r = tv != nil ? [tv selectedRange] : NSMakeRange(0, 0);
    if (start != nullptr)
        *start = (long)r.location;
    if (end != nullptr)
        *end = (long)(r.location + r.length);
}

void setEditorSelection(void* view, long start, long end, bool scroll)
{
    MyNSTextView* tv = textViewOf(view);
    if (tv == nil)
        return;
    long length = (long)[[tv textStorage] length];
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end < start ? start : (end > length ? length : end);
    NSRange r = NSMakeRange((NSUInteger)start, (NSUInteger)(end - start));
    [tv setSelectedRange:r];
    if (scroll)
        [tv scrollRangeToVisible:r];
}

void showEditorSelection(void* view, bool endOnly)
{
    MyNSTextView* tv = textViewOf(view);
    if (tv == nil)
        return;
    NSRange r = [tv selectedRange];
    [tv scrollRangeToVisible:endOnly ? NSMakeRange(r.location + r.length, 0) : r];
}

long editTextLength(void* view)
{
    MyNSTextView* tv = textViewOf(view);
    return tv != nil ? (long)[[tv textStorage] length] : 0;
}

void selectEntireDoc(DocInfo* doc)
{
    [textViewOfDoc(doc) selectAll:nil];
}

bool canCopyFromDoc(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    return tv != nil && [tv selectedRange].length > 0;
}

bool canPasteToDoc()
{
    NSPasteboard* board = [NSPasteboard generalPasteboard];
    if (board == nil)
        return true;
    NSArray* types = [NSArray arrayWithObjects:NSStringPboardType, NSRTFPboardType, nil];
    return [board availableTypeFromArray:types] != nil;
}

void emptyTextForRevert(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    if (tv == nil)
        return;
    NSTextStorage* storage = [tv textStorage];
    [storage replaceCharactersInRange:NSMakeRange(0, [storage length]) withString:@""];
}

void initUndoStack(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    if (tv == nil)
        return;
    [tv breakUndoCoalescing];
    [[tv undoManager] removeAllActions];
    [tv setChangeCount:0];
    [tv setBaseChangeCount:0];
    [tv setCoalescing:NO];
    [[tv window] setDocumentEdited:NO];
}

void breakTypingSequence(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    [tv breakUndoCoalescing];
    [tv setCoalescing:NO];
}

int getDocChangeCount(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    return tv != nil ? [tv changeCount] : 0;
}

void setDocBaseChangeCount(DocInfo* doc, int count)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    if (tv == nil)
        return;
    [tv setBaseChangeCount:count];
    [[tv window] setDocumentEdited:[tv changeCount] != count];
}

bool isDocModified(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    return tv != nil && [tv changeCount] != [tv baseChangeCount];
}

void undoNSView(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    if (tv == nil)
        return;
    // An open typing step is closed first, so that undo takes all of it.
    [tv breakUndoCoalescing];
    NSUndoManager* undo = [tv undoManager];
    if ([undo groupingLevel] > 0)
        [undo endUndoGrouping];
    if (![undo canUndo])
        return;
    // The changes that undo makes register their redo steps in the group
    // that undo opened; no run-loop turn may close that group meanwhile.
    BOOL byEvent = [undo groupsByEvent];
    [undo setGroupsByEvent:NO];
    [undo undo];
    [undo setGroupsByEvent:byEvent];
}

void redoNSView(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    NSUndoManager* undo = [tv undoManager];
    if (![undo canRedo])
        return;
    BOOL byEvent = [undo groupsByEvent];
    [undo setGroupsByEvent:NO];
    [undo redo];
    [undo setGroupsByEvent:byEvent];
}

bool undoItemTitle(DocInfo* doc, bool redo, char* out, std::size_t size)
{
    NSUndoManager* undo = [textViewOfDoc(doc) undoManager];
    bool can = undo != nil && (redo ? [undo canRedo] : [undo canUndo]);
    NSString* action = can ? (redo ? [undo redoActionName] : [undo undoActionName]) : nil;
    return mac::undoMenuItemText(can, redo ? "Redo" : "Undo", action != nil ? [action UTF8String] : "", out, size);
}

void setAutoIndenting(DocInfo* doc, bool on)
{
    [textViewOfDoc(doc) setAutoIndenting:on ? YES : NO];
}

unsigned docTextEncoding(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    return tv != nil ? [tv encoding] : kEncodingUTF8;
}

double editorTabInterval(DocInfo* doc)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    return tv != nil ? (double)[[tv defaultParagraphStyle] defaultTabInterval] : 0.0;
}

void setDocTabWidth(DocInfo* doc, int tabWidth)
{
    if (doc == nullptr)
        return;
    doc->tabWidth = (short)tabWidth;
    [textViewOfDoc(doc) setTabsForCurrentFont];
}

// The accessory view of the font panel: the tab-width field (tag 1) and the
// buttons that make the current settings the defaults (tag 2) and restore the
// factory settings (tag 3).  Made in code: the layout is the program's own.
static NSView* makeFontPanelAccessoryView()
{
    NSView* view = [[NSView alloc] initWithFrame:NSMakeRect(0, 0, 360, 36)];
    NSTextField* label = [[[NSTextField alloc] initWithFrame:NSMakeRect(4, 8, 70, 20)] autorelease];
    [label setStringValue:@"Tab width:"];
    [label setEditable:NO];
    [label setBezeled:NO];
    [label setDrawsBackground:NO];
    [view addSubview:label];
    NSTextField* field = [[[NSTextField alloc] initWithFrame:NSMakeRect(76, 8, 36, 20)] autorelease];
    [field setTag:1];
    [view addSubview:field];
    NSButton* setDefaults = [[[NSButton alloc] initWithFrame:NSMakeRect(120, 4, 110, 28)] autorelease];
    [setDefaults setTitle:@"Set as Default"];
    [setDefaults setTag:2];
    [view addSubview:setDefaults];
    NSButton* reset = [[[NSButton alloc] initWithFrame:NSMakeRect(236, 4, 120, 28)] autorelease];
    [reset setTitle:@"Factory Settings"];
    [reset setTag:3];
    [view addSubview:reset];
    return view;
}

void showFontPanel(DocInfo* doc)
{
    NSFontPanel* panel = [NSFontPanel sharedFontPanel];
    if ([panel isVisible]) {
        [panel orderOut:nil];
        return;
    }
    if (fontPanelAccessoryView == nil) {
        fontPanelAccessoryView = makeFontPanelAccessoryView();
        myDelegate = [[MyFontPanelAccessoryDelegate alloc] init];
        accessoryTabField = [fontPanelAccessoryView viewWithTag:1];
        [accessoryTabField setDelegate:myDelegate];
        NSButton* setDefaults = [fontPanelAccessoryView viewWithTag:2];
        [setDefaults setTarget:myDelegate];
        [setDefaults setAction:@selector(setAsDefaultsClicked:)];
        NSButton* reset = [fontPanelAccessoryView viewWithTag:3];
        [reset setTarget:myDelegate];
        [reset setAction:@selector(resetFactoryDefaultsClicked:)];
        [panel setAccessoryView:fontPanelAccessoryView];
    }
    [accessoryTabField setIntValue:docTabSpaces(doc)];
    [panel orderFront:nil];
}

int runSetFontAndTabsDlg(DocInfo* doc)
{
    showFontPanel(doc);
    return 0;
}

bool isFontPanelVisible()
{
    return [[NSFontPanel sharedFontPanel] isVisible];
}

void activateEditWindowNative(DocInfo* doc, bool active)
{
    MyNSTextView* tv = textViewOfDoc(doc);
    if (active) {
        if (tv != nil)
            [[NSFontManager sharedFontManager] setSelectedFont:[tv font] isMultiple:NO];
    } else {
        [[NSFontManager sharedFontManager] setDelegate:nil];
    }
}

void destroyTextObject()
{
    [[NSFontManager sharedFontManager] setDelegate:nil];
}

DocInfo* frontEditorDocNative()
{
    NSWindow* window = [NSApp mainWindow];
    if (window == nil)
        window = [NSApp keyWindow];
    if (window == nil) {
        // Without an active window (no window manager): the frontmost window
        // of the program that shows a document.
        NSEnumerator* windows = [[NSApp orderedWindows] objectEnumerator];
        NSWindow* w;
        while ((w = [windows nextObject]) != nil) {
            if ([[w delegate] isKindOfClass:[MyNSTextView class]]) {
                window = w;
                break;
            }
        }
    }
    id delegate = [window delegate];
    return [delegate isKindOfClass:[MyNSTextView class]] ? [(MyNSTextView*)delegate doc] : nullptr;
}

int printEditDoc()
{
    MyNSTextView* tv = textViewOfDoc(frontEditorDocNative());
    if (tv == nil)
        return 1;
    NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
    [info setTopMargin:48];
    [info setBottomMargin:48];
    [info setLeftMargin:48];
    [info setRightMargin:48];
    [info setHorizontallyCentered:NO];
    [info setVerticallyCentered:NO];
    [[info dictionary] setObject:[NSNumber numberWithFloat:0.8f] forKey:NSPrintScalingFactor];
    [[info dictionary] setObject:[NSNumber numberWithBool:YES] forKey:NSPrintHeaderAndFooter];
    NSPrintOperation* operation = [NSPrintOperation printOperationWithView:tv printInfo:info];
    [operation setShowsPrintPanel:YES];
    [operation setShowsProgressPanel:YES];
    return [operation runOperation] ? 0 : 1;
}

int pageSetupEditDoc()
{
    [[NSPageLayout pageLayout] runModal];
    return 0;
}

// ---- Searching and replacing ----

// The character that a search compares in place of `c`: a letter with
// diacritics as its base letter, so that searches ignore diacritics while
// every character keeps its place (the folded text has the text's length).
static unichar foldedChar(unichar c)
{
    static std::vector<unichar> table;
    static std::vector<bool> known;
    if (c < 0x80 || (c >= 0xD800 && c <= 0xDFFF))
        return c;
    if (table.empty()) {
        table.assign(0x10000, 0);
        known.assign(0x10000, false);
    }
    if (!known[c]) {
        NSString* decomposed = [[NSString stringWithCharacters:&c length:1] decomposedStringWithCanonicalMapping];
        unichar base = c;
        NSUInteger n = [decomposed length];
        if (n > 1) {
            bool marksOnly = true;
            for (NSUInteger i = 1; i < n; ++i) {
                unichar m = [decomposed characterAtIndex:i];
                if (m < 0x0300 || m > 0x036F)
                    marksOnly = false;
            }
            if (marksOnly)
                base = [decomposed characterAtIndex:0];
        }
        table[c] = base;
        known[c] = true;
    }
    return table[c];
}

static NSMutableString* foldedForSearch(NSString* text)
{
    NSUInteger n = [text length];
    std::vector<unichar> chars(n);
    if (n > 0)
        [text getCharacters:chars.data() range:NSMakeRange(0, n)];
    for (unichar& c : chars)
        c = foldedChar(c);
    return [NSMutableString stringWithCharacters:chars.data() length:n];
}

static NSString* textFromBytes(const char* bytes)
{
    NSString* s = [NSString stringWithUTF8String:bytes != nullptr ? bytes : ""];
    return s != nil ? s : @"";
}

// Makes the find and replace strings into text-system strings, kept in the
// record until the next search.
static void makeFindStrings(FindInfo* info)
{
    [(NSString*)info->findText release];
    [(NSString*)info->replaceText release];
    info->findText = [textFromBytes(info->findString) retain];
    info->replaceText = [textFromBytes(info->replaceString) retain];
}

// The first (forward) or last (backward) match of `pattern` in [from, to) of
// `folded`, a match counting with the whole-word option only when the word
// that a double click at its start selects in `words` is exactly the match.
static NSRange findMatch(NSString* folded, NSString* pattern, NSAttributedString* words, const FindInfo* info,
                         bool backward, NSUInteger from, NSUInteger to)
{
    NSStringCompareOptions options = NSLiteralSearch;
    if (info->ignoreCase)
        options |= NSCaseInsensitiveSearch;
    if (backward)
        options |= NSBackwardsSearch;
    if ([pattern length] == 0)
        return NSMakeRange(NSNotFound, 0);
    NSUInteger lo = from, hi = to;
    while (lo < hi) {
        NSRange match = [folded rangeOfString:pattern options:options range:NSMakeRange(lo, hi - lo)];
        if (match.location == NSNotFound)
            break;
        if (!info->wholeWord || NSEqualRanges([words doubleClickAtIndex:match.location], match))
            return match;
        if (backward)
            hi = match.location;
        else
            lo = match.location + match.length;
    }
    return NSMakeRange(NSNotFound, 0);
}

static bool stringFound(MyNSTextView* view, FindInfo* info, bool backward, long from, long to, long* matchStart,
                        long* matchEnd)
{
    if (view == nil || from > to)
        return false;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    makeFindStrings(info);
    NSTextStorage* storage = [view textStorage];
    long length = (long)[storage length];
    if (to == 2147483647 || to > length)
        to = length;
    if (from < 0)
        from = 0;
    NSRange match = NSMakeRange(NSNotFound, 0);
    if (from < to)
        match = findMatch(foldedForSearch([storage string]), foldedForSearch((NSString*)info->findText), storage, info,
                          backward, (NSUInteger)from, (NSUInteger)to);
    bool found = match.location != NSNotFound;
    if (found) {
        if (matchStart != nullptr)
            *matchStart = (long)match.location;
        if (matchEnd != nullptr)
            *matchEnd = (long)(match.location + match.length);
    }
    [pool release];
    return found;
}

bool stringFoundNative(FindInfo* info, void* view, long from, long to, long* matchStart, long* matchEnd)
{
    return stringFound(textViewOf(view), info, false, from, to, matchStart, matchEnd);
}

bool stringFoundBackwardNative(FindInfo* info, void* view, long from, long to, long* matchStart, long* matchEnd)
{
    return stringFound(textViewOf(view), info, true, from, to, matchStart, matchEnd);
}

// Replaces [range] of the view's text by `text` as one undo step named
// `action`, when the view allows the change; true when it did.
static bool replaceAsOneStep(MyNSTextView* view, NSRange range, NSString* text, NSString* action)
{
    [view breakUndoCoalescing];
    if (![view shouldChangeTextInRange:range replacementString:text])
        return false;
    [[view textStorage] replaceCharactersInRange:range withString:text];
    [view didChangeText];
    [[view undoManager] setActionName:[[NSBundle mainBundle] localizedStringForKey:action value:action table:nil]];
    [view breakUndoCoalescing];
    return true;
}

int replaceTextNative(FindInfo* info, DocInfo* doc)
{
    MyNSTextView* view = textViewOfDoc(doc);
    if (view == nil)
        return 0;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    makeFindStrings(info);
    NSString* replacement = (NSString*)info->replaceText;
    NSRange selection = [view selectedRange];
    if (replaceAsOneStep(view, selection, replacement, @"Replace"))
        [view setSelectedRange:NSMakeRange(selection.location + [replacement length], 0)];
    [pool release];
    return 0;
}

static double secondsNow()
{
    return [NSDate timeIntervalSinceReferenceDate];
}

long replaceAllNative(FindInfo* info, DocInfo* doc)
{
    MyNSTextView* view = textViewOfDoc(doc);
    if (view == nil)
        return 0;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    makeFindStrings(info);
    NSString* find = (NSString*)info->findText;
    NSString* replace = (NSString*)info->replaceText;
    NSTextStorage* storage = [view textStorage];
    NSUInteger length = [storage length];
    NSRange selection = [view selectedRange];
    NSUInteger f = [find length], r = [replace length];
    long count = 0;
    NSString* folded = foldedForSearch([storage string]);
    NSString* foldedFind = foldedForSearch(find);
    NSStringCompareOptions options = NSLiteralSearch | (info->ignoreCase ? NSCaseInsensitiveSearch : 0);

    if (f == 0) {
        [pool release];
        return 0;
    }
    if (!info->wholeWord) {
        // Every occurrence in [0, L) with wrap, else in [s, L), left to right.
        NSUInteger start = info->wrap ? 0 : selection.location;
        NSMutableString* copy = [NSMutableString stringWithCapacity:length];
        NSString* text = [storage string];
        NSUInteger done = 0, p = start;
        while (p < length) {
            NSRange m = [folded rangeOfString:foldedFind options:options range:NSMakeRange(p, length - p)];
            if (m.location == NSNotFound)
                break;
            [copy appendString:[text substringWithRange:NSMakeRange(done, m.location - done)]];
            [copy appendString:replace];
            done = p = m.location + m.length;
            ++count;
        }
        if (count > 0) {
            [copy appendString:[text substringFromIndex:done]];
            replaceAsOneStep(view, NSMakeRange(0, length), copy, @"Replace All");
        }
        [pool release];
        return count;
    }

    // Whole words: one pass through a copy of the text, [0, L) with wrap,
    // else from the end of the selection.  A pass that began at 0 has
    // already seen [0, s), so there is nothing to wrap into: searching it
    // again would replace text the pass inserted.
    NSMutableAttributedString* copy = [[[NSMutableAttributedString alloc] initWithAttributedString:storage] autorelease];
    NSMutableString* foldedCopy = [[folded mutableCopy] autorelease];
    NSString* foldedReplace = foldedForSearch(replace);
    NSUInteger p = info->wrap ? 0 : selection.location + selection.length;
    NSUInteger limit = length;
    double lastPoll = secondsNow();
    bool stopped = false;
    [storage beginEditing];
    while (!stopped && p < limit) {
        NSRange m = findMatch(foldedCopy, foldedFind, copy, info, false, p, limit);
        if (m.location == NSNotFound)
            break;
        info->lastMatch = (int32_t)m.location;
        [copy replaceCharactersInRange:m withString:replace];
        [foldedCopy replaceCharactersInRange:m withString:foldedReplace];
        ++count;
        limit = limit + r - f;
        p = m.location + r;
        // A fifth of a second between polls for a cancel key.
        if (secondsNow() - lastPoll >= 0.2) {
            stopped = modalAbortRequested();
            lastPoll = secondsNow();
        }
    }
    [storage endEditing];
    if (count > 0) {
        replaceAsOneStep(view, NSMakeRange(0, length), [copy string], @"Replace All");
        if (p > [storage length])
            p = [storage length];
        [view setSelectedRange:NSMakeRange(p, 0)];
        [view scrollRangeToVisible:NSMakeRange(p, 0)];
    }
    [pool release];
    return count;
}
