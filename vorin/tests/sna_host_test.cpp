// The node over the link driver stand-in, against the scripted SNA host in another process:
// the host plays its script and checks every answer; its exit code says whether all came right.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "child.h"
#include "dispatcher.h"
#include "fresh_machine.h"
#include "plat/testing.h"
#include "plat/win32.h"
#include "sna/sna_frame.h"
#include "sna_node.h"

namespace {

struct HostCase {
  const char* name;
  BYTE linkType;
  BYTE addr0, addr1;  // the two LUs' configured local addresses (0xFF: the link gives it)
  const char* script;
  BYTE learned0, learned1;  // the addresses the node holds for them afterwards
};

class SnaHostTest : public plat::testing::FreshMachine, public ::testing::WithParamInterface<HostCase> {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    plat::SetUiBackend(plat::UiBackend::Scripted);
    ASSERT_TRUE(CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE));
    DispatcherInit(nullptr);
    m_sock = Root() + "/host.sock";
    m_log = Root() + "/host.log";
  }
  void TearDown() override {
    m_host.reset();
    DispatcherTerm();
    DeleteFramePool();
    FreshMachine::TearDown();
  }
  void StartHost(const std::string& script) {
    std::string path = Root() + "/script.txt";
    plat::testing::WriteHostFile(path, script);
    std::vector<std::string> args{plat::testing::BinDir() + "/sna_host", "--listen", "unix:" + m_sock, "--log", m_log, path};
    m_host = std::make_unique<plat::testing::Child>(args, std::vector<std::string>{}, false);
    ASSERT_GT(m_host->Pid(), 0);
    for (int i = 0; i < 500 && !std::filesystem::exists(m_sock); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(m_sock)) << "sna_host does not listen";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\SnaLink", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    std::string address = "unix:" + m_sock;
    RegSetValueExA(key, "HostAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()), address.size() + 1);
    RegCloseKey(key);
  }

  std::string m_sock, m_log;
  std::unique_ptr<plat::testing::Child> m_host;
};

TEST_P(SnaHostTest, TheNodeAnswersThePuAndBothLus) {
  const HostCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartHost(c.script));
  LINK_OPEN_BLOCK block{};
  block.ucLinkType = c.linkType;
  block.wMaxFrame = 521;
  block.dwShortResponse = 1;
  std::string driver = plat::ToWinPath(plat::testing::BinDir() + "/DRVAB.DLL");
  ASSERT_LT(driver.size(), sizeof block.szDriverPath);
  strcpy(block.szDriverPath, driver.c_str());
  block.aucLocalAddr[0] = c.addr0;
  block.aucLocalAddr[1] = c.addr1;
  BYTE linkRecord[24] = {};
  auto node = std::make_unique<SNA_NODE>(nullptr, nullptr);
  ASSERT_EQ(node->Open(block, linkRecord, nullptr, nullptr), 0);

  // The engine's thread: the idle loop, until the host has played its script.
  std::atomic<bool> stop{false};
  bool wasActive = false;
  std::thread engine([&] {
    for (int i = 0; i < 4000 && !stop; ++i) {
      DispatcherIdle();
      wasActive |= node->IsPuActive();
      usleep(2000);
    }
  });
  int rc = m_host->Wait(20000);
  stop = true;
  engine.join();
  EXPECT_EQ(rc, 0) << plat::testing::ReadHostFile(m_log);
  EXPECT_TRUE(wasActive);
  EXPECT_FALSE(node->IsPuActive());  // DACTPU came last
  EXPECT_EQ(node->Table().GetAddress(0), c.learned0);
  EXPECT_EQ(node->Table().GetAddress(1), c.learned1);
  EXPECT_FALSE(node->ActTable().IsActivated(c.learned0));
  EXPECT_FALSE(node->ActTable().IsActivated(c.learned1));
  node->Driver().CloseLink();
  node.reset();
}

const char kAssignedScript[] =
    "assign 0=2 1=3\n"
    "actpu\n"
    "idle 300\n"
    "actlu 2\n"
    "actlu 3\n"
    "idle 300\n"
    "dactlu 2\n"
    "dactlu 3\n"
    "dactpu\n";
const char kLearnedScript[] =
    "actpu\n"
    "actlu 2\n"
    "actlu 5\n"
    "idle 300\n"
    "dactlu 2\n"
    "dactlu 5\n"
    "dactpu\n";

INSTANTIATE_TEST_SUITE_P(Links, SnaHostTest,
                         ::testing::Values(HostCase{"assigned", 0x51, 0xFF, 0xFF, kAssignedScript, 2, 3},
                                           HostCase{"learned", 0x20, 2, 0xFF, kLearnedScript, 2, 5}),
                         [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
