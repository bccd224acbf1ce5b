// Test support: tn5250_host in a process of its own, on a port the system picks.
#pragma once

#include <string>
#include <sys/types.h>

namespace h5250::testing {

class HOST_PROCESS {
 public:
  // Starts bin/tn5250_host with the script (a file path; empty for the default script).
  // Port() is 0 when it did not start. A quiet host logs nothing.
  HOST_PROCESS(const std::string& binDir, const std::string& scriptPath, bool quiet = false);
  ~HOST_PROCESS();
  HOST_PROCESS(const HOST_PROCESS&) = delete;
  HOST_PROCESS& operator=(const HOST_PROCESS&) = delete;

  int Port() const { return m_port; }
  // Waits up to the time given for the host to end; its exit status, or -1 while it runs.
  int WaitExit(int milliseconds);

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_reaped = false;
};

// Writes a script into a fresh temporary file and returns its path; the file is removed by
// RemoveScript.
std::string WriteScript(const std::string& text);
void RemoveScript(const std::string& path);

}  // namespace h5250::testing
