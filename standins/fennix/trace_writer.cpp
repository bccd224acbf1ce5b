/*
 * Turns link frames into pcapng blocks and appends them to the file an OFSTRUCT names. Open writes
 * the section header, Frame puts an interface block ahead of the first packet, and Close adds a
 * statistics block when frames were dropped. Every block goes through Put, whose byte count is
 * what Frame checks against the limit.
 */
#include "trace_writer.h"

#include <chrono>
#include <cstring>

#include "pcapng.h"

namespace fennix {

namespace {

uint64_t NowMicroseconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

std::string Text(const char* p) { return p ? std::string(p, strnlen(p, OPTION_TEXT_MAX)) : std::string(); }

}  // namespace

bool TRACE_WRITER::Open(OFSTRUCT* pRecord, const char* pszRelease, const char* pszIdent) {
  // An earlier trace is finished first, while its drop count is still there for the statistics
  // block.
  Close();
  m_dwWritten = 0;
  m_qwDropped = 0;
  m_bInterface = false;
  if (pRecord == nullptr) return false;
  m_hFile = OpenFile("", pRecord, OF_REOPEN | OF_CREATE | OF_WRITE);
  if (!IsOpen()) return false;
  return Put(SectionHeaderBlock(Text(pszRelease), Text(pszIdent)));
}

bool TRACE_WRITER::Put(const std::vector<uint8_t>& block) {
  if (!IsOpen()) return false;
  if (_lwrite(m_hFile, reinterpret_cast<LPCSTR>(block.data()), static_cast<UINT>(block.size())) != block.size()) {
    // A file that cannot take a block takes nothing more.
    _lclose(m_hFile);
    m_hFile = HFILE_ERROR;
    return false;
  }
  m_dwWritten += static_cast<uint32_t>(block.size());
  return true;
}

void TRACE_WRITER::Frame(BYTE ucDirection, const BYTE* pIoBuffer, const char* pszLink) {
  if (!IsOpen() || pIoBuffer == nullptr) return;
  const size_t field = static_cast<size_t>(pIoBuffer[IO_LENGTH_OFFSET]) | (static_cast<size_t>(pIoBuffer[IO_LENGTH_OFFSET + 1]) << 8);
  // The field counts 2 more than the frame: 10 means 8 frame bytes. Below 2, the subtraction
  // further down would wrap to a huge size.
  if (field < 2) return;
  if (!m_bInterface) {
    std::vector<uint8_t> block = InterfaceBlock(Text(pszLink));
    // STATISTICS_BLOCK_MAX is held back because Close writes its block without checking the limit.
    // After a failure here m_bInterface stays false, so the next frame tries again.
    if (m_dwWritten + block.size() + STATISTICS_BLOCK_MAX > TRACE_LIMIT || !Put(block)) {
      ++m_qwDropped;
      return;
    }
    m_bInterface = true;
  }
  const bool bReceived = ucDirection == DIR_RECEIVED;
  const uint32_t flags = bReceived ? EPB_INBOUND : (ucDirection == DIR_SENT ? EPB_OUTBOUND : 0);
  std::vector<uint8_t> packet = LlcFrame(pIoBuffer + IO_FRAME_OFFSET, field - 2, bReceived);
  std::vector<uint8_t> block = PacketBlock(NowMicroseconds(), flags, packet.data(), packet.size());
  if (m_dwWritten + block.size() + STATISTICS_BLOCK_MAX > TRACE_LIMIT) {
    ++m_qwDropped;
    return;
  }
  Put(block);
}

void TRACE_WRITER::Close() {
  if (!IsOpen()) return;
  if (m_qwDropped && m_bInterface) {
    Put(StatisticsBlock(NowMicroseconds(), m_qwDropped,
                        std::to_string(m_qwDropped) + " frames not written: the trace reached its limit of " +
                            std::to_string(TRACE_LIMIT) + " bytes"));
  }
  // A failed Put has already closed the handle, so it is tested again.
  if (IsOpen()) _lclose(m_hFile);
  m_hFile = HFILE_ERROR;
}

}  // namespace fennix
