// The page grid control of the Windows layer: a window class of its own that
// draws the grid of a dialog's page layout inside a one-pixel frame and, at a
// click, selects the rectangle from the top-left cell to the clicked one.
// The selected rows and columns are two fields of the window (its extra
// bytes); the cell size and the displayed rows and columns are the
// PageGridState that initPageGridControl gives the control as its user data.
#pragma once

#include <windows.h>

constexpr const char* kGridClass = "ZEK_GridControl";

// Registers the class on the first call; later calls do nothing.  0, or 1
// when the class cannot be registered.
int registerPageGridClass();

// The selection packed as rows × 256 + columns (printing.h); 0 for a window
// that is not a grid control.
int getPageGridValue(HWND control);
// Stores the selection without repainting (the caller redraws once its
// controls are set).
void setPageGridValue(HWND control, int value);
