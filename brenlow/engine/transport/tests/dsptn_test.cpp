// The TN5250 transport's reply after a record: by the record's operation code and the read
// command the host left pending.
#include "dspappc_test_support.h"
#include "engine_fixture.h"
#include "engine_state.h"
#include "transport/dsptn.h"

namespace brtest {
namespace {

// The transport as the state machine leaves it after a record.
class DSPTN_AFTER : public DSPTN {
 public:
  void Record(SESSION_OBJS* objs, BYTE opcode, BYTE previous) {
    m_pObjs = objs;
    m_ucOpcode = opcode;
    m_ucPrevOpcode = previous;
  }
};

TEST(DsptnAfterReceive, ReplyByOperationCodeAndReadCommand) {
  struct CASE {
    const char* name;
    BYTE opcode, previous, readCommand;
    DWORD replyLength;
    int replyPending;
    BYTE aid;
    bool built;  // the AID reply was built
  } cases[] = {
      {"Invite after Read MDT Fields, empty reply", 1, 0, 0x52, 10, 0, 0, true},
      {"Invite after Read MDT Fields, reply already built", 1, 0, 0x52, 24, 0, 0, false},
      {"Put/Get after Read Input Fields, empty reply", 3, 0, 0x42, 10, 0, 0, true},
      {"Put/Get without a read, no reply pending", 3, 0, 0x00, 10, 0, 0, false},
      {"Put/Get without a read, a reply pending", 3, 0, 0x00, 72, 1, 0, true},
      {"message light after Put/Get", 12, 3, 0x82, 10, 0, 0, true},
      {"message light after a restore", 12, 5, 0x82, 10, 0, 0, false},
      {"message light after message light", 11, 12, 0x52, 10, 0, 0, true},
      {"output only", 2, 0, 0x52, 10, 0, 0, false},
      {"pending key 0xFF builds whatever the record", 2, 0, 0x00, 10, 0, 0xFF, false},
  };
  for (const CASE& c : cases) {
    SESSION_OBJS objs{};
    BYTE reply[kReplyBufferSize] = {};
    objs.pReplyBuf = reply;
    objs.dwReplyLen = c.replyLength;
    dsp::COH_TEST_DOUBLE station(&objs);
    station.m_ucAid = c.aid;
    DSPTN_AFTER dsp;
    dsp.SetStation(&station);
    dsp.SetReadCommand(c.readCommand);
    dsp.Record(&objs, c.opcode, c.previous);
    if (c.replyPending) {
      // A reply the interpreter built (the Query's) is pending.
      struct WITH_REPLY : dsp::COH_TEST_DOUBLE {
        using COH_TEST_DOUBLE::COH_TEST_DOUBLE;
        int IsReplyPending() override { return 1; }
      } pending(&objs);
      pending.m_ucAid = c.aid;
      dsp.SetStation(&pending);
      dsp.AfterReceive();
      EXPECT_EQ(pending.m_nAidReplies, c.built ? 1 : 0) << c.name;
      continue;
    }
    dsp.AfterReceive();
    if (c.aid == 0xFF) {
      // Key 0xFF goes to the response builder, which refuses a key it does not know.
      EXPECT_EQ(station.m_wErrorKey, 2) << c.name;
      continue;
    }
    EXPECT_EQ(station.m_nAidReplies, c.built ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace brtest
