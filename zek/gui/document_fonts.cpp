// The editor font settings of documents: the defaults and a document's own
// values where they are valid.  Apart from the rest of the document layer,
// because the editor views of every platform read them.
#include "zek/gui/document.h"

#include <cstdio>

#include "zek/gui/drawing.h"

EditFontDefaults gEditFont = [] {
    EditFontDefaults factory{{}, kEditorFactoryFontSize, kEditorFactoryTabSpaces};
    std::snprintf(factory.fontName, sizeof factory.fontName, "%s", kEditorFactoryFontName);
    return factory;
}();
bool gAutoIndent = true;

void setDefaultEditorFontAndSize(const char* fontName, int fontSize, int tabSpaces) {
    std::snprintf(gEditFont.fontName, sizeof gEditFont.fontName, "%s", fontName != nullptr ? fontName : "");
    gEditFont.fontSize = fontSize;
    gEditFont.tabSpaces = tabSpaces;
}

void setDocModified(DocInfo* doc, bool flag) {
    if (doc != nullptr) doc->modified = flag;
}

const char* docFontName(const DocInfo* doc) {
    return doc != nullptr && doc->fontName[0] != '\0' && fontExists(doc->fontName) ? doc->fontName
                                                                                   : gEditFont.fontName;
}

// Sizes from 0 to 72; -1 is the default.
int docFontSize(const DocInfo* doc) {
    return doc != nullptr && doc->fontSize >= 0 && doc->fontSize <= 72 ? doc->fontSize : gEditFont.fontSize;
}

int docTabSpaces(const DocInfo* doc) {
    return doc != nullptr && doc->tabWidth >= 1 ? doc->tabWidth : gEditFont.tabSpaces;
}
