// The save-text form of the text screen: structured fields that rebuild it when the host
// sends them back, and the command chain a Save Screen returns.
#pragma once

// Appends the fields and sends the record.
void SaveText();
// Restore Screen, Clear Unit and, in text mode, Write Structured Field with the save text.
void TaAppendSaveScreenCommands();
