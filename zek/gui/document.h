// Editor documents: the record of a text shown in an editor window or
// executed, and the font and tab settings it asks for.
#pragma once

#include <cstring>

// STAND-IN: the document layer of the platform-neutral GUI is not built yet;
// this is the part of its record and the lookups that the Mac editor view
// reads and writes.
struct DocInfo {
    void* window;         // the platform window, null while none is open
    char name[1024];      // file name, or "Untitled"
    void* textObject;     // the editor's text object, set by the platform
    const char* contents; // the text snapshot taken for saving or execution, or null
    long contentsLength;  // its length in bytes
    char fontName[256];   // empty: the default editor font
    int fontSize;         // points; -1: the default
    short tabWidth;       // characters; -1: the default
    bool modified;
    bool untitled;
    bool executing;
    short lineBreakKind; // 1 CR, 2 CR LF, 3 LF
};

// STAND-IN: the default editor font, size and tab width of the documents'
// settings; the factory values.
struct EditFontDefaults {
    char fontName[256];
    int fontSize;
    int tabSpaces;
};
inline EditFontDefaults gEditFont = {"Menlo-Regular", 11, 4};

// STAND-IN: the setting that new lines of editor windows copy the
// indentation of the line before.
inline bool gAutoIndent = true;

// STAND-IN: records the document's modified flag (the editor view keeps the
// window's modified mark).
inline void setDocModified(DocInfo* doc, bool flag) {
    if (doc != nullptr) doc->modified = flag;
}

// STAND-IN: the document's own value when it is set and valid, else the
// default.
inline const char* docFontName(const DocInfo* doc) {
    return doc != nullptr && doc->fontName[0] != '\0' ? doc->fontName : gEditFont.fontName;
}
inline int docFontSize(const DocInfo* doc) {
    return doc != nullptr && doc->fontSize > 0 && doc->fontSize <= 72 ? doc->fontSize : gEditFont.fontSize;
}
inline int docTabSpaces(const DocInfo* doc) {
    return doc != nullptr && doc->tabWidth >= 1 ? doc->tabWidth : gEditFont.tabSpaces;
}
