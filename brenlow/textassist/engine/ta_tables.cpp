// The host tables: audit window texts, command keys, operator error messages and pitches.
#include <cstring>

#include "ta_field_handlers.h"
#include "ta_state.h"

namespace tasf {
namespace {

// Stores a host table in the slot its identifier maps to, as entries that each start with their
// length, with a zero byte behind the last. The four entry points only choose the limits
// DefineTable applies. It checks the entries through a second reader and overwrites the slot last,
// so a refused field leaves the old table in place.
struct TABLE_FIELD {
  int type;
  WORD minField, maxField;
  BYTE minEntry, maxEntry;
};

constexpr TABLE_FIELD kAudit = {ta::kTableAudit, 5, 516, 2, 22};
constexpr TABLE_FIELD kCommandKeys = {ta::kTableCommandKeys, 5, 388, 3, 82};
constexpr TABLE_FIELD kErrorMessages = {ta::kTableErrorMessages, 5, 772, 3, 83};
// The length is fixed at 5, so entry n is found at (n - 1) * 5 without a walk.
constexpr TABLE_FIELD kPitch = {ta::kTablePitch, 5, 85, 5, 5};

// A command key entry: its key (F1 to F24, or 251 to 255) and its function kind.
WORD CheckCommandKey(BYTE key, BYTE kind) {
  if (!((key >= 1 && key <= 24) || key >= 251)) return ta::kErrParameter;
  if (kind == 0 || kind > 7) return ta::kErrParameter;
  if (kind == 7 && key != 252 && key != 253) return ta::kErrParameter;
  return ta::kOk;
}

WORD DefineTable(WIRE_READER f, const TABLE_FIELD& t) {
  size_t ll = f.Remaining();
  if (ll < t.minField || ll > t.maxField) return ta::kErrLength;
  TA_STATE& s = TaState();
  BYTE id = At(f, 4);
  if (id == 0xFF) {
    for (int slot = 0; slot < 2; ++slot) {
      s.ucTableIds[slot * 4 + t.type] = 0xFF;
      TaHostTable(t.type, slot)[0] = 0;
    }
    return ta::kOk;
  }
  int slot = TaSlotOfId(id);
  // An identifier already in its slot ends the work here, entries unchecked: changed content needs
  // a new identifier.
  if (s.ucTableIds[slot * 4 + t.type] == id) return ta::kOk;

  f.Skip(5);
  WIRE_READER entries = f;
  size_t total = f.Remaining();
  while (!entries.AtEnd()) {
    BYTE length = 0;
    entries.Peek(length);
    // The minimum keeps a zero length from stalling the loop, and a command key entry long enough
    // for its key and kind.
    if (length < t.minEntry || length > t.maxEntry || length > entries.Remaining()) return ta::kErrLength;
    if (t.type == ta::kTableCommandKeys) {
      WORD error = CheckCommandKey(At(entries, 1), At(entries, 2));
      if (error != ta::kOk) return error;
    }
    entries.Skip(length);
  }
  // The entries and the zero byte behind them must fit the slot.
  if (total + 1 > kTaSlotSizes[t.type]) return ta::kErrLength;

  BYTE* table = TaHostTable(t.type, slot);
  memset(table, 0, kTaSlotSizes[t.type]);
  s.ucTableIds[slot * 4 + t.type] = id;
  if (total != 0) f.Bytes(table, total);
  return ta::kOk;
}

}  // namespace

WORD DefineAuditWindowTable(WIRE_READER field) { return DefineTable(field, kAudit); }
WORD DefineCommandKeyFunction(WIRE_READER field) { return DefineTable(field, kCommandKeys); }
WORD DefineOperatorErrorMessages(WIRE_READER field) { return DefineTable(field, kErrorMessages); }
WORD DefinePitchTable(WIRE_READER field) { return DefineTable(field, kPitch); }

}  // namespace tasf
