/*
 * Turns a parsed screen into the record that paints it, and the client's answer into named values.
 * Both directions share the values map: placeholders in texts read it, and input fields are stored
 * in it under their names. For one showing of a screen, ResetFieldValues has to run before
 * TakeFieldValues, which overwrites just the fields the client sent.
 */
#include "screen_render.h"

#include <algorithm>

#include "ebcdic.h"
#include "record_builder.h"

namespace h5250 {

std::string Substitute(const std::string& text, const VALUES& values) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // A brace that is never closed is copied as plain text. Inserted values are not scanned again,
    // so braces inside a value show as they are.
    size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    if (close == std::string::npos) {
      out.push_back(text[i++]);
      continue;
    }
    auto found = values.find(text.substr(i + 1, close - i - 1));
    if (found != values.end()) out += found->second;
    i = close + 1;
  }
  return out;
}

namespace {

// The text cut to the room left in its row.
std::vector<uint8_t> Clip(const std::string& utf8, int column, int columns) {
  // Converting first makes the cut count EBCDIC bytes, not the bytes of the UTF-8 text.
  std::vector<uint8_t> text = ToEbcdic(utf8);
  size_t room = static_cast<size_t>(columns - column + 1);
  if (text.size() > room) text.resize(room);
  return text;
}

}  // namespace

std::vector<uint8_t> RenderScreen(const SCRIPT_SCREEN& screen, const VALUES& values) {
  RECORD_BUILDER r(OP_PUT_GET);
  if (screen.wide) {
    r.ClearUnitAlternate();
  } else {
    r.ClearUnit();
  }
  r.WriteToDisplay();
  const int columns = screen.Columns();
  for (const SCRIPT_ITEM& item : screen.items) {
    switch (item.kind) {
      case SCRIPT_ITEM::TEXT: {
        std::vector<uint8_t> text = Clip(Substitute(item.text, values), item.column, columns);
        if (item.attribute) {
          r.SetBufferAddress(item.row, item.column - 1).Attribute(item.attribute).Raw(text);
          // An attribute holds until the next one, so ATTR_NORMAL ends it after the text. Five
          // characters at column 76 fill an 80-column row and leave no cell for it (76 + 5 = 81).
          if (item.column + static_cast<int>(text.size()) <= columns) r.Attribute(ATTR_NORMAL);
        } else {
          r.SetBufferAddress(item.row, item.column).Raw(text);
        }
        break;
      }
      case SCRIPT_ITEM::FIELD: {
        // Hidden wins over output, so a field with both options stays unreadable.
        uint8_t attribute = item.hidden ? ATTR_NONDISPLAY : item.output ? ATTR_NORMAL : ATTR_UNDERLINE;
        r.StartOfField(item.row, item.column, item.length, attribute, item.output ? FFW_BYPASS : 0);
        std::vector<uint8_t> value = Clip(Substitute(item.text, values), item.column, item.column + item.length - 1);
        r.Raw(value);
        // The value may be shorter than the field, so the address is set again: a field at column
        // 53 of length 10 is closed at column 63.
        if (item.column + item.length <= columns) r.SetBufferAddress(item.row, item.column + item.length).Attribute(ATTR_NORMAL);
        break;
      }
      case SCRIPT_ITEM::RAW:
        r.SetBufferAddress(item.row, item.column).Raw(item.bytes);
        break;
    }
  }
  r.InsertCursor(screen.cursorRow, screen.cursorColumn);
  r.ReadMdtFields();
  return r.Finish();
}

std::vector<uint8_t> QueryRecord() { return RECORD_BUILDER(OP_NO_OPERATION).Query().Finish(); }

namespace {

std::string Value(const std::vector<uint8_t>& bytes) {
  // Nulls inside the value become blanks, so the bytes C1 00 C2 40 00 give "A B".
  size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == 0x40 || bytes[end - 1] == 0x00)) --end;
  std::vector<uint8_t> kept;
  for (size_t i = 0; i < end; ++i) kept.push_back(bytes[i] == 0x00 ? 0x40 : bytes[i]);
  return FromEbcdic(kept.data(), kept.size());
}

}  // namespace

void ResetFieldValues(const SCRIPT_SCREEN& screen, VALUES& values) {
  for (const SCRIPT_ITEM& item : screen.items) {
    if (item.kind == SCRIPT_ITEM::FIELD && !item.output) {
      // The same substitution and cut as in RenderScreen, so the stored value equals the painted
      // one.
      std::vector<uint8_t> shown = Clip(Substitute(item.text, values), item.column, item.column + item.length - 1);
      values[item.name] = FromEbcdic(shown.data(), shown.size());
    }
  }
}

void TakeFieldValues(const SCRIPT_SCREEN& screen, const INBOUND& inbound, VALUES& values) {
  std::vector<const SCRIPT_ITEM*> fields;
  for (const SCRIPT_ITEM& item : screen.items) {
    if (item.kind == SCRIPT_ITEM::FIELD && !item.output) fields.push_back(&item);
  }
  for (const FIELD_DATA& data : inbound.fields) {
    auto field = std::find_if(fields.begin(), fields.end(),
                              [&](const SCRIPT_ITEM* f) { return f->row == data.row && f->column == data.column; });
    // Data whose address is not exactly the first cell of an input field is ignored.
    if (field == fields.end()) continue;
    std::vector<uint8_t> bytes = data.bytes;
    if (bytes.size() > static_cast<size_t>((*field)->length)) bytes.resize(static_cast<size_t>((*field)->length));
    values[(*field)->name] = Value(bytes);
  }
  // With field lengths 10 and 8 and a run of 12 bytes, the first field takes 10 and the second the
  // 2 left. Fields after the end of the run keep their values.
  size_t at = 0;
  for (const SCRIPT_ITEM* field : fields) {
    if (at >= inbound.run.size()) break;
    size_t n = std::min(static_cast<size_t>(field->length), inbound.run.size() - at);
    values[field->name] = Value(std::vector<uint8_t>(inbound.run.begin() + static_cast<std::ptrdiff_t>(at),
                                                     inbound.run.begin() + static_cast<std::ptrdiff_t>(at + n)));
    at += n;
  }
}

}  // namespace h5250
