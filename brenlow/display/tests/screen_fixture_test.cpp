// The presentation space's fixture (kept in a _test source so the test program builds it).
#include "screen_fixture.h"

#include <algorithm>

#include "station_components.h"

namespace brtest {

namespace {

// The callback receives only message arguments, so it finds the running test's front end through
// this pointer. SetUp sets it before registering the callback and TearDown clears it; while it is
// null, messages are logged but nothing is drawn.
TEST_FRONT_END* g_pFront = nullptr;

// The test front end: logs every message and draws what it is told from the view.
LRESULT CALLBACK FrontEnd(HWND window, UINT code, WPARAM wParam, LPARAM lParam) {
  // Logging comes first, so a message sent before there is a view to draw from still reaches the
  // log.
  LRESULT answer = RecordingCallback(window, code, wParam, lParam);
  TEST_FRONT_END* f = g_pFront;
  if (f == nullptr || f->pView == nullptr) return answer;
  switch (code) {
    case WC_UPDATE: {
      UINT first = static_cast<UINT>(wParam), count = static_cast<UINT>(lParam);
      f->regions.emplace_back(first, count);
      // The bound is the attribute copy's 3696 cells, which also keeps the 3697-byte display copy
      // in range. A region running past the end is recorded as sent but drawn only up to there.
      for (UINT i = first; i < first + count && i < f->attr.size(); ++i) {
        f->display[i] = f->pView->pDisplay[i];
        f->attr[i] = f->pView->pAttr[i];
      }
      break;
    }
    case WC_CURSOR:
      f->cursor = static_cast<UINT>(wParam);
      ++f->cursorMoves;
      break;
    case WC_OIA:
      // Copied by value, so a test sees the indicators as of the last WC_OIA, not later changes in
      // the live block.
      if (f->pView->pOia != nullptr) f->oia = *f->pView->pOia;
      break;
    default:
      break;
  }
  return answer;
}

}  // namespace

void ScreenTest::SetUp() {
  EngineTest::SetUp();
  g_pFront = &m_Front;
  FE_SetCallback(FrontEnd);
  m_hUs = LoadLibraryA("Brenlow.DUS");
  ASSERT_NE(m_hUs, nullptr);
  m_Config = MakeConfig(6000, 1);
}

void ScreenTest::TearDown() {
  m_Screen.FreeBuffers();
  SetScreenTaLink(nullptr);
  // Cleared before the base class tears down, so a message sent from then on can't reach this
  // fixture's front end.
  g_pFront = nullptr;
  FreeLibrary(m_hUs);
  EngineTest::TearDown();
}

// May be called again within a test, as the case tables do: the same component objects are started
// anew for the new model. What a component's start does not reset carries over, so some tests
// clear the error code themselves.
void ScreenTest::Open(BYTE model) {
  ConfigOf(m_Config.data())->ucModel = model;
  SESSION_PARAMS params{m_hUs, 0, m_Config.data(), &m_View};
  m_Session.Start(&params);
  m_Objs = {};
  ASSERT_EQ(InitStationComponents(&m_Objs, &m_Session, &m_Coh, &m_Keyboard, &m_Oia, &m_Screen, &params), 0);
  // Replaced only after the components have started, and the log emptied with it, so regions,
  // cursor moves and messages count from the opened station and not from its start.
  m_Front = TEST_FRONT_END{};
  m_Front.pView = &m_View;
  Log().messages.clear();
}

// Differs from Shown when a plane changed without a WC_UPDATE for it. Rows count from 1: at 80
// columns row 2 is cells 80 to 159.
std::string ScreenTest::Drawn(UINT row) const {
  UINT columns = m_Screen.Columns();
  return std::string(m_Front.display.begin() + (row - 1) * columns, m_Front.display.begin() + row * columns);
}

std::string ScreenTest::Shown(UINT row) const {
  UINT columns = m_Screen.Columns();
  const char* plane = reinterpret_cast<const char*>(m_View.pDisplay);
  return std::string(plane + (row - 1) * columns, columns);
}

// Each word goes high byte first, so an FFW of 0x4800 becomes 0x48, 0x00. The FCWs keep the order
// given.
std::vector<BYTE> ScreenTest::InputField(WORD ffw, std::vector<WORD> fcws, BYTE attribute, WORD length) {
  std::vector<BYTE> order = {c5250::kOrderStartOfField, static_cast<BYTE>(ffw >> 8), static_cast<BYTE>(ffw)};
  for (WORD fcw : fcws) {
    order.push_back(static_cast<BYTE>(fcw >> 8));
    order.push_back(static_cast<BYTE>(fcw));
  }
  order.insert(order.end(), {attribute, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)});
  return order;
}

std::vector<BYTE> ScreenTest::OutputField(BYTE attribute, WORD length) {
  return {c5250::kOrderStartOfField, attribute, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
}

WORD ScreenTest::Field(BYTE row, BYTE column, const std::vector<BYTE>& order, const std::vector<BYTE>& after,
                       UINT* taken) {
  m_Screen.SetBufferAddress(row, column);
  std::vector<BYTE> record = order;
  record.insert(record.end(), after.begin(), after.end());
  // Goes in as the length of order and data together, and comes back as the count SetField wrote.
  UINT bytes = static_cast<UINT>(record.size());
  WORD result = m_Screen.SetField(record.data(), static_cast<UINT>(order.size()), &bytes);
  if (taken != nullptr) *taken = bytes;
  return result;
}

ScreenTest::SNAPSHOT ScreenTest::Snapshot() const {
  UINT cells = m_Screen.Cells();
  SNAPSHOT s;
  s.host.assign(m_Screen.HostPlane(), m_Screen.HostPlane() + cells);
  // The display plane has one byte beyond its cells; taking it in shows a write that changes it.
  s.display.assign(m_Screen.DisplayPlane(), m_Screen.DisplayPlane() + cells + 1);
  s.attr.assign(m_Screen.AttrPlane(), m_Screen.AttrPlane() + cells);
  s.ext.assign(m_Screen.ExtPlane(), m_Screen.ExtPlane() + cells);
  // The whole table is compared as raw bytes, so a change in an unused entry counts as a
  // difference too.
  const BYTE* table = reinterpret_cast<const BYTE*>(&m_Screen.Fields());
  s.fields.assign(table, table + sizeof(FORMAT_TABLE));
  s.buffer = m_Screen.GetBufferAddress();
  s.cursor = m_Screen.GetCursor();
  return s;
}

}  // namespace brtest
