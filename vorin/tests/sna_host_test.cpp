// The node over the link driver stand-in, against the scripted SNA host in another process:
// the host plays its script and checks every answer; its exit code says whether all came right.
#include "host_fixture.h"

namespace {

struct HostCase {
  const char* name;
  BYTE linkType;
  BYTE addr0, addr1;  // the two LUs' configured local addresses (0xFF: the link gives it)
  const char* script;
  BYTE learned0, learned1;  // the addresses the node holds for them afterwards
};

class SnaHostTest : public vorintest::HostNodeTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(SnaHostTest, TheNodeAnswersThePuAndBothLus) {
  const HostCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartHost(c.script));
  ASSERT_NO_FATAL_FAILURE(OpenNode(c.linkType, c.addr0, c.addr1));
  bool wasActive = false;
  int rc = RunUntilHostEnds([&] { wasActive |= m_node->IsPuActive(); });
  EXPECT_EQ(rc, 0) << HostLog();
  EXPECT_TRUE(wasActive);
  EXPECT_FALSE(m_node->IsPuActive());  // DACTPU came last
  EXPECT_EQ(m_node->Table().GetAddress(0), c.learned0);
  EXPECT_EQ(m_node->Table().GetAddress(1), c.learned1);
  EXPECT_FALSE(m_node->ActTable().IsActivated(c.learned0));
  EXPECT_FALSE(m_node->ActTable().IsActivated(c.learned1));
  m_node->Driver().CloseLink();
  m_node.reset();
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
