// A script screen as the 5250 record that paints it, and the field values an inbound
// record carries for it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "inbound.h"
#include "script.h"

namespace h5250 {

using VALUES = std::map<std::string, std::string>;

// Replaces every {NAME} of the text with its value (empty when unknown).
std::string Substitute(const std::string& text, const VALUES& values);

// Clear Unit (or Clear Unit Alternate for 27 x 132), Write to Display with the screen's
// texts and fields, Insert Cursor, Read MDT Fields; opcode Put/Get.
std::vector<uint8_t> RenderScreen(const SCRIPT_SCREEN& screen, const VALUES& values);

// The record that carries the 5250 Query.
std::vector<uint8_t> QueryRecord();

// Sets each input field's value to what the screen shows in it at first, so a field the
// client leaves untouched (and so does not send) reads as shown.
void ResetFieldValues(const SCRIPT_SCREEN& screen, VALUES& values);

// Stores the fields' values from an inbound record: by address when it gives addresses, else
// in field order with each field's length. Trailing blanks and nulls are dropped.
void TakeFieldValues(const SCRIPT_SCREEN& screen, const INBOUND& inbound, VALUES& values);

}  // namespace h5250
