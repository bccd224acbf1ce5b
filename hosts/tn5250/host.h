// The TN5250 host: listens on a loopback port and plays its script to every client.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script.h"

namespace h5250 {

class CONNECTION;

class HOST {
 public:
  explicit HOST(SCRIPT script) : m_script(std::move(script)) {}
  ~HOST();

  // Listens on 127.0.0.1 at the port (0: one the system picks); the port, or -1.
  int Listen(int port);
  // Serves clients one after another until Stop, or after the first when once is set.
  void Serve(bool once);
  void Stop();

  // Where the host tells what it does (one line each); stderr when not set.
  void SetLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }

 private:
  enum class NEXT { GO_ON, SHOW, END };
  void Session(int fd, int number);
  NEXT Perform(CONNECTION& c, const SCRIPT_ACTION& action, const std::vector<uint8_t>& painted,
               const SCRIPT_SCREEN*& screen, const std::string& who);
  void Log(const std::string& line);

  SCRIPT m_script;
  int m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::function<void(const std::string&)> m_log;
};

}  // namespace h5250
