#import <AppKit/AppKit.h>

#include <cstdio>
#include <cstring>

#include "zek/gui/document.h"
#include "zek/gui/macos/cocoa/find_replace.h"
#include "zek/gui/macos/cocoa/text_view.h"
#include "zek/gui/macos/find_rules.h"
#include "zek/io/sounds.h"
#include "zek/io/user_activity.h"

// Direction of the last findString.
static bool gLastFindWasReverse = false;

void indicateWrap()
{
    // The system offers no flash of the menu bar here; the wrapped search
    // selects its match like any other.
}

bool findString(bool backward)
{
    DocInfo* doc = frontEditorDocNative();
    gLastFindWasReverse = backward;
    if (doc == nullptr)
        return false;
    void* view = doc->textObject;
    long s = 0, e = 0, m0 = 0, m1 = 0;
    getEditorSelection(view, &s, &e);
    bool found;
    gFindInfo.backward = backward ? 1 : 0;
    if (!backward) {
        found = stringFoundNative(&gFindInfo, view, e, 2147483647, &m0, &m1);
        if (!found && gFindInfo.wrap) {
            indicateWrap();
            found = stringFoundNative(&gFindInfo, view, 0, s, &m0, &m1);
        }
    } else {
        found = stringFoundBackwardNative(&gFindInfo, view, 0, s, &m0, &m1);
        if (!found && gFindInfo.wrap) {
            indicateWrap();
            found = stringFoundBackwardNative(&gFindInfo, view, s, 2147483647, &m0, &m1);
        }
    }
    if (found) {
        gFindInfo.lastMatch = (int32_t)m0;
        setEditorSelection(view, m0, m1, true);
        if (!gFindInfo.stayInFront && doc->window != nullptr)
            [(NSWindow*)doc->window makeKeyAndOrderFront:nil];
        showEditorSelection(view, false);
    } else {
        errorSound();
    }
    return found;
}

int doFindNext()
{
    findString(false);
    return 0;
}

int doFindPrevious()
{
    findString(true);
    return 0;
}

static int availabilityBits(DocInfo* doc)
{
    char selected[256] = "";
    long s = 0, e = 0;
    getEditorSelection(doc->textObject, &s, &e);
    copyDocSubstringNative(doc, s, e, selected, sizeof selected);
    return mac::findAvailabilityBits(gFindInfo.findString, gFindInfo.replaceString, selected, gFindInfo.ignoreCase != 0);
}

int canFindReplace()
{
    DocInfo* doc = frontEditorDocNative();
    return doc != nullptr ? availabilityBits(doc) : 0;
}

int doReplace()
{
    DocInfo* doc = frontEditorDocNative();
    if (doc == nullptr || (availabilityBits(doc) & mac::kSelectionMatches) == 0)
        return 1;
    replaceTextNative(&gFindInfo, doc);
    if (!gFindInfo.stayInFront && doc->window != nullptr)
        [(NSWindow*)doc->window makeKeyAndOrderFront:nil];
    setDocModified(doc, true);
    return 0;
}

long doReplaceAll()
{
    DocInfo* doc = frontEditorDocNative();
    if (doc == nullptr || (availabilityBits(doc) & mac::kCanReplaceAll) == 0)
        return 0;
    int savedAbort = setAbortedStatus(0);
    long s = 0, e = 0;
    getEditorSelection(doc->textObject, &s, &e);
    gFindInfo.replaceAllRunning = 1;
    long count = replaceAllNative(&gFindInfo, doc);
    gFindInfo.replaceAllRunning = 0;
    if (count > 0) {
        setDocModified(doc, true);
        if (!gFindInfo.stayInFront && doc->window != nullptr)
            [(NSWindow*)doc->window makeKeyAndOrderFront:nil];
    } else {
        errorSound();
        setEditorSelection(doc->textObject, s, e, true);
    }
    showEditorSelection(doc->textObject, false);
    if (count > 0) {
        char message[64];
        std::snprintf(message, sizeof message, "%ld instances replaced.", count);
        myStandardAlert(kAlertNote, message, nullptr, "Search-replace results", "OK", "DummyCancel", nullptr, 1, 2);
    }
    setAbortedStatus(savedAbort);
    return count;
}

static int enterSelection(char* target)
{
    DocInfo* doc = frontEditorDocNative();
    if (doc == nullptr)
        return 0;
    long s = 0, e = 0;
    getEditorSelection(doc->textObject, &s, &e);
    copyDocSubstringNative(doc, s, e, target, 256);
    return 0;
}

int doEnterFindStr()
{
    return enterSelection(gFindInfo.findString);
}

int doEnterReplaceStr()
{
    return enterSelection(gFindInfo.replaceString);
}
