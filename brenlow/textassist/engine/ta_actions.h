// The key actions of the editing engine and what they share: the cursor's row, the moves
// that end each action, the host asked with an AID, the command line's cells.
#pragma once

#include "ta_cells.h"
#include "ta_state.h"

namespace taedit {

// Operator errors the key actions show.
constexpr int kErrNoRoom = 70;
constexpr int kErrNotHere = 72;
constexpr int kErrProtected = 73;
constexpr int kErrCommandLine = 74;
constexpr int kErrNotFound = 75;
constexpr int kErrNoLine = 76;
constexpr int kErrMode = 77;

// The engine cursor, kept inside the screen's rows.
DWORD Cursor();
int CursorRow();
// An action's move: the cursor kept and shown, the status line updated.
void MoveTo(DWORD cell);
// A cursor key's move: as MoveTo, with the status mode chosen from the new cell.
void CursorTo(DWORD cell);
// The work given to the host: a Read Text Screen with the AID.
void AskHost(BYTE aid);

bool PendingSearch();
bool PendingByteMode();
bool InsertMode();
// Text Screen Format byte 5 bits 0x80, 0x10, 0x08.
bool FormatBit80();
bool FormatBit10();
bool FormatBit08();

int FirstTextRow();
int LastTextRow();
// The next (previous) text row after (before) a row, or 0; with wrap the search goes round.
int NextTextRow(int row, bool wrap);
int PrevTextRow(int row, bool wrap);
bool HasLeftMargin(int row);
bool HasRightMargin(int row);
bool RowBit40(int row);
DWORD RowEnd(int row);  // the row's last cell
// The last cell of a row's left area (the cell before the text column offset or the line
// start, whichever comes first).
DWORD LeftAreaEnd(int row);

// The nearest tab stop of the row right of `after` and not past `end`, with its type.
bool NextStop(int row, DWORD after, DWORD end, DWORD& stop, BYTE& type);

// The command line: its row, the cells where its input may stand.
int CommandRow();
DWORD CommandFirst();
DWORD CommandLast();
bool InCommandArea(DWORD cell);

// The row's changed flag, and the one inside the marked range of a pending operation.
void MarkChanged(DWORD cell);
void RepaintCells(DWORD from, DWORD to);
void RepaintRow(int row);
// The rows of the text area.
void RepaintText();

// The key actions, one file each group.
void CursorLeft();
void CursorRight();
void CursorUp();
void CursorDown();
void NewLine();
void Home();
void EndOfLine();
void StartOfLine();
void Backtab();
void NextTabStopKey();

void ControlCharacter(BYTE code, BYTE host);
void Backspace();
void Dup();
void RequiredBlank();
void PageEnd();
void NextField(BYTE aid);
void CentreLine();
void ColourKey(BYTE code);
void Reset();

// Typing one cell.
void ReplaceAt(DWORD cell, BYTE display, BYTE host);
void InsertAt(DWORD cell, BYTE display, BYTE host);

// Word wrap after a replace reached past the line end. 0, or the operator error to show once
// the caller has put the rows back.
int WordWrap(int row);
// Cells pushed out at a line's end carried to the start of the following lines; 0 or the
// operator error, as WordWrap.
int InsertWrap(int row, const std::vector<CELL>& overflow, DWORD* follow);
// A new text row below row: its number, or 0 with the operator error in `error`.
int OpenLine(int row, int& error);
// Row `row` numbered as a new line after row `source`, between it and the next text row:
// source's value + 1 when it is the last line (or, with `next`, whenever that value is free),
// else the midpoint; when none is free the lines of that number share out sub-numbers.
void NumberLineAfter(int row, int source, bool next);

}  // namespace taedit
