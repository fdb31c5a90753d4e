// The platform contract's Find and Replace commands of the Edit menu, on the
// front editor document and the find and replace strings that every editor
// window shares (canFindReplace and runFindDlg of platform_files.h tell what
// applies and open the Find dialog).  Each returns 0; a command that does
// not apply does nothing.
#pragma once

int doFindNext();
int doFindPrevious();
// Replaces the selection when it is the find string: 0, or 1 (nothing done).
int doReplace();
// The selection (one line, at most 100 characters) becomes the find or the
// replace string; a selection that cannot is refused in words.
int doEnterFindStr();
int doEnterReplaceStr();
