// Repainting: the text attribute plane's values carried from cell to cell, the shown
// attribute and text symbols, then the screen told.
#pragma once

#include "plat/wintypes.h"

void TaRepaintRange(DWORD first, DWORD count);
// A row's host bytes, display cells and text attribute cells emptied (no repaint).
void TaEmptyRow(int row);
