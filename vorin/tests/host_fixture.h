// Test support: the scripted SNA host in another process, the node opened over the link
// driver stand-in towards it, and the engine's idle loop run until the host has played.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "dispatcher.h"
#include "fresh_machine.h"
#include "plat/testing.h"
#include "plat/win32.h"
#include "sna/sna_frame.h"
#include "sna_node.h"

namespace vorintest {

// Starts sna_host on the script (written into the folder), listening on a socket there, with
// more arguments; points the link driver stand-in's settings at it.
inline void StartSnaHost(const std::string& folder, const std::string& script, const std::vector<std::string>& more,
                         std::unique_ptr<plat::testing::Child>& host) {
  const std::string sock = folder + "/host.sock", path = folder + "/script.txt";
  plat::testing::WriteHostFile(path, script);
  std::vector<std::string> args{plat::testing::BinDir() + "/sna_host", "--listen", "unix:" + sock};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(path);
  host = std::make_unique<plat::testing::Child>(args, std::vector<std::string>{}, false);
  ASSERT_GT(host->Pid(), 0);
  for (int i = 0; i < 500 && !std::filesystem::exists(sock); ++i) usleep(10000);
  ASSERT_TRUE(std::filesystem::exists(sock)) << "sna_host does not listen";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\SnaLink", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  std::string address = "unix:" + sock;
  RegSetValueExA(key, "HostAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()), address.size() + 1);
  RegCloseKey(key);
}

class HostNodeTest : public plat::testing::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    plat::SetUiBackend(plat::UiBackend::Scripted);
    ASSERT_TRUE(CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE));
    DispatcherInit(nullptr);
    m_log = Root() + "/host.log";
  }
  void TearDown() override {
    m_host.reset();
    if (m_node) m_node->Driver().CloseLink();
    m_node.reset();
    DispatcherTerm();
    DeleteFramePool();
    FreshMachine::TearDown();
  }

  // sna_host with the script, listening where the stand-in driver's settings point.
  void StartHost(const std::string& script) {
    ASSERT_NO_FATAL_FAILURE(StartSnaHost(Root(), script, {"--log", m_log}, m_host));
  }

  // The node over DRVAB.DLL; the two LUs' configured local addresses (0xFF: the link gives it).
  void OpenNode(BYTE ucLinkType, BYTE ucAddr0, BYTE ucAddr1) {
    LINK_OPEN_BLOCK block{};
    block.ucLinkType = ucLinkType;
    block.wMaxFrame = 521;
    block.dwShortResponse = 1;
    std::string driver = plat::ToWinPath(plat::testing::BinDir() + "/DRVAB.DLL");
    ASSERT_LT(driver.size(), sizeof block.szDriverPath);
    strcpy(block.szDriverPath, driver.c_str());
    block.aucLocalAddr[0] = ucAddr0;
    block.aucLocalAddr[1] = ucAddr1;
    m_node = std::make_unique<SNA_NODE>(nullptr, nullptr);
    ASSERT_EQ(m_node->Open(block, m_linkRecord, nullptr, nullptr), 0);
  }

  // The engine's thread runs the idle loop until the host ends; the host's exit code. The
  // function runs after every pass.
  int RunUntilHostEnds(const std::function<void()>& eachPass = {}) {
    std::atomic<bool> stop{false};
    std::thread engine([&] {
      for (int i = 0; i < 4000 && !stop; ++i) {
        DispatcherIdle();
        if (eachPass) eachPass();
        usleep(2000);
      }
    });
    int rc = m_host->Wait(20000);
    stop = true;
    engine.join();
    return rc;
  }

  std::string HostLog() const { return plat::testing::ReadHostFile(m_log); }

  std::string m_log;
  std::unique_ptr<plat::testing::Child> m_host;
  std::unique_ptr<SNA_NODE> m_node;
  BYTE m_linkRecord[24] = {};
};

}  // namespace vorintest
