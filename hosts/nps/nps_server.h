// The network print server: checks every request's header, template and code points against
// what the datastream fixes, and answers from the queue of the script (with its faults).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nps_script.h"

namespace nps {

// What goes back for one request.
struct ANSWER {
  std::vector<Bytes> groups;  // sent one after the other, with a pause between them
  bool bClose = false;        // hang up instead
};

class SERVER {
 public:
  explicit SERVER(SCRIPT script) : m_Script(std::move(script)) {}

  // One whole request message.
  ANSWER Handle(const Bytes& request);
  // A request whose length word cannot be a request's.
  void BadLength(uint32_t length);

  const std::vector<std::string>& Log() const { return m_Log; }
  void Note(const std::string& line) {
    m_Log.push_back(line);
    if (m_Sink) m_Sink(line);
  }
  // Called with every line as it is logged.
  void SetSink(std::function<void(const std::string&)> sink) { m_Sink = std::move(sink); }
  int BadRequests() const { return m_nBad; }
  // "queue NAME STATUS" per file left.
  std::vector<std::string> QueueLines() const;
  const SCRIPT& Script() const { return m_Script; }

  static Bytes FileCodePoint(const SPOOLED_FILE& f);
  static Bytes OpenCodePoint(const SPOOLED_FILE& f);
  // The reply to an attribute request for the file.
  static Bytes AttributeReply(const SPOOLED_FILE& f);

 private:
  std::string Check(uint16_t action, READER& body, SPOOLED_FILE** file);
  ANSWER Answer(uint16_t action, SPOOLED_FILE* file);
  FAULT* FaultFor(uint16_t action);
  Bytes ListRecord(const SPOOLED_FILE& f, uint32_t flags);
  Bytes ReadReply(SPOOLED_FILE& f);

  SCRIPT m_Script;
  std::vector<std::string> m_Log;
  std::function<void(const std::string&)> m_Sink;
  int m_nBad = 0;
  std::vector<size_t> m_ReadAt;  // per file: data bytes sent
};

}  // namespace nps
