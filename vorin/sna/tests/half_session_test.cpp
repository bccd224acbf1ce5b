// The half-session answering the SSCP and the primary LU, and numbering what the LU sends.
#include "hs_fixture.h"
#include "sna/bind_check.h"

using namespace hs_test;
using namespace sna;

namespace {

using Strings = std::vector<std::string>;

// The answer is built from the request: the two address bytes change places, the sequence number
// stays, and the first header byte gains the response bit (6B becomes EB).
TEST_F(HalfSessionTest, ColdActluActivatesAndAnswersWithTheFullImage) {
  // The high digit of a result tells what became of the unit: 1 leaves it to the caller, 2 means
  // it was dealt with here, 3 means it was refused. The low byte tells the kind of request, 03 for
  // ACTLU.
  EXPECT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  EXPECT_EQ(hs.GetSessionState(), HS_ACTIVE);
  EXPECT_EQ(Sent(), Strings{"2D 00 00 02 00 01 EB 80 00 0D 01 01 00 85 00 00 00 0C 06 03 00 01 00 00 00"});
}

TEST_F(HalfSessionTest, ActluTypes) {
  struct CASE {
    const char* pszName;
    DWORD dwInitiallyActive;
    const char* pszActlu;
    WORD wResult;
    const char* pszSent;
  };
  // The activation type in the answer is the one performed, not the one asked for: 02 on an
  // inactive session and the unknown 07 both come back as 01. The profile byte 61 is accepted and
  // answered as 01, while 02 is refused. A refusal carries four sense bytes and then the request
  // code 0D.
  const CASE cases[] = {
      {"recovery while active", 1, "2D 00 02 00 00 01 6B 80 00 0D 02 01", 0x203,
       "2D 00 00 02 00 01 EB 80 00 0D 02 01 00 85 00 00 00 0C 06 03 00 01 00 00 00"},
      {"recovery while inactive is cold", 0, "2D 00 02 00 00 01 6B 80 00 0D 02 61", 0x203,
       "2D 00 00 02 00 01 EB 80 00 0D 01 01 00 85 00 00 00 0C 06 03 00 01 00 00 00"},
      {"type 7 is cold", 1, "2D 00 02 00 00 01 6B 80 00 0D 07 01", 0x203,
       "2D 00 00 02 00 01 EB 80 00 0D 01 01 00 85 00 00 00 0C 06 03 00 01 00 00 00"},
      {"profile 2 refused", 0, "2D 00 02 00 00 01 6B 80 00 0D 01 02", 0x303, "2D 00 00 02 00 01 EF 90 00 10 03 00 00 0D"},
      {"short RU refused", 0, "2D 00 02 00 00 01 6B 80 00 0D 01", 0x303, "2D 00 00 02 00 01 EF 90 00 10 03 00 00 0D"},
      {"normal flow refused", 0, "2C 00 02 00 00 01 6B 80 00 0D 01 01", 0x3FF,
       "2C 00 00 02 00 01 EF 90 00 40 11 00 00 0D"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    Open(c.dwInitiallyActive);
    // Sent() empties the record as it returns it, so a bare call drops earlier traffic and the
    // next comparison sees only what follows.
    Sent();
    EXPECT_EQ(Receive(c.pszActlu), c.wResult);
    EXPECT_EQ(Sent(), Strings{c.pszSent});
  }
}

TEST_F(HalfSessionTest, RecoveryActluResetsNothing) {
  Activate();
  ASSERT_EQ(Receive("2C 00 02 01 00 05 02 90 80 F1"), 0x101);  // opens a chain
  ASSERT_EQ(hs.GetReceiveChainState(), CHAIN_IN);
  // A recovery ACTLU is answered positively but must keep the half-received chain and the data
  // traffic state. The cold one further down, which differs only in its type byte, resets both.
  EXPECT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 02 01"), 0x203);
  EXPECT_EQ(hs.GetReceiveChainState(), CHAIN_IN);
  EXPECT_EQ(hs.GetDataTraffic(), HS_TRAFFIC_ACTIVE);
  EXPECT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  EXPECT_EQ(hs.GetReceiveChainState(), CHAIN_BETWEEN);
  EXPECT_EQ(hs.GetDataTraffic(), HS_TRAFFIC_RESET);
}

TEST_F(HalfSessionTest, ShortResponseActluCarriesThreeBytes) {
  // The third argument selects the short answer, which stops after the activation type and the
  // profile byte.
  Open(0, 1, 1);
  EXPECT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  EXPECT_EQ(Sent(), Strings{"2D 00 00 02 00 01 EB 80 00 0D 01 01"});
}

// A BIND is judged by session state and by sender. It is refused with 8009 before ACTLU, with 1003
// when it comes from address 00, the SSCP, and with 0805 once a session is bound.
TEST_F(HalfSessionTest, BindBySessionState) {
  // Inactive.
  EXPECT_EQ(Receive(BIND_LU1), 0x305);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 80 09 00 00 31"});
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  Sent();
  // From the SSCP.
  EXPECT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 31 01 03 03 B1 90 30 80 00 01 85 85 00 00 01 00"), 0x305);
  EXPECT_EQ(Sent(), Strings{"2D 00 00 02 00 01 EF 90 00 10 03 00 00 31"});
  // Active: the LU session answers.
  EXPECT_EQ(Receive(BIND_LU1), 0x105);
  // The BIND is only handed to the caller at this point. The state stays HS_ACTIVE until the
  // positive response goes out, so a caller that never answers never gets a bound session.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(hs.GetSessionState(), HS_ACTIVE);
  EXPECT_EQ(hs.SendPositiveResponse(), 0);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EB 80 00 31"});
  EXPECT_EQ(hs.GetSessionState(), HS_BOUND);
  EXPECT_TRUE(hs.GetFlags() & HS_EXCEPTION_ONLY);
  // Bound.
  EXPECT_EQ(Receive(BIND_LU1), 0x305);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 08 05 00 00 31"});
}

// The low half of the sense is the offset of the offending byte: a bad byte 10 gives 0835000A. The
// verdict depends on the LU type as well as the value, since byte 4 set to 00 passes for type 1
// and is refused for type 2.
TEST(BindCheck, SessionParameters) {
  struct CASE {
    BYTE bLuType;
    size_t nByte;
    BYTE bValue;
    DWORD dwSense;
  };
  // A change of one byte of a BIND that passes for its LU type.
  const CASE cases[] = {
      {1, 0, 0x00, 0},          {1, 1, 0x02, 0x08350001}, {1, 2, 0x04, 0},          {1, 2, 0x05, 0x08350002},
      {1, 3, 0x04, 0},          {1, 3, 0x05, 0x08350003}, {1, 4, 0x00, 0},          {1, 5, 0x00, 0},
      {1, 6, 0x10, 0x08350006}, {1, 6, 0x30, 0},          {1, 7, 0x60, 0},          {1, 7, 0x10, 0x08350007},
      {1, 10, 0x81, 0x0835000A}, {1, 10, 0x83, 0},        {2, 2, 0x04, 0x08350002}, {2, 4, 0x00, 0x08350004},
      {2, 5, 0xA1, 0},          {2, 5, 0x20, 0x08350005}, {2, 6, 0x31, 0},          {2, 6, 0x20, 0x08350006},
      {2, 7, 0x40, 0x08350007}, {3, 3, 0x04, 0x08350003}, {3, 5, 0xB1, 0},          {3, 5, 0x40, 0x08350005},
      {3, 10, 0x81, 0x0835000A}, {3, 10, 0x82, 0x0835000A}, {4, 1, 0x00, 0},        {4, 10, 0x80, 0},
  };
  for (const CASE& c : cases) {
    BYTE ab[16] = {0x31, 0x01, 0x03, 0x03, 0xB1, 0x90, 0x30, 0x80, 0x00, 0x01, 0x85, 0x85, 0x00, 0x00, 0x00, 0x00};
    // LU types 2 and 3 do not share the byte 5 of the base image, so it is replaced before the one
    // change under test is made.
    if (c.bLuType == 2 || c.bLuType == 3) ab[5] = c.bLuType == 2 ? 0xB1 : 0x31;
    ab[14] = c.bLuType;
    // The unchanged image has to pass first; otherwise a refusal below could come from some byte
    // other than the changed one.
    ASSERT_EQ(CheckBind(ab, sizeof(ab)), 0u) << "base for LU type " << int(c.bLuType);
    ab[c.nByte] = c.bValue;
    EXPECT_EQ(CheckBind(ab, sizeof(ab)), c.dwSense) << "LU type " << int(c.bLuType) << " byte " << c.nByte;
  }
}

TEST(BindCheck, ShortRuReadsMissingBytesAsZero) {
  const BYTE ab[] = {0x31, 0x01, 0x03, 0x03};
  // No LU type byte: passes unexamined.
  EXPECT_EQ(CheckBind(ab, sizeof(ab)), 0u);
  // A null pointer is accepted together with a length of zero.
  EXPECT_EQ(CheckBind(nullptr, 0), 0u);
}

TEST_F(HalfSessionTest, BindRefusedByCheckNamesTheByte) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  Sent();
  // Byte 3 of this BIND is 05, so the sense ends in 00 03. The answer carries all four sense
  // bytes, while GetLastSense keeps the upper two.
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 31 01 03 05 B1 90 30 80 00 01 85 85 00 00 01 00"), 0x305);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 08 35 00 03 31"});
  EXPECT_EQ(hs.GetLastSense(), 0x0835);
  // This one is for LU type 3, given in byte 14, and its byte 10 is 81, hence 00 0A.
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 31 01 03 03 B1 31 30 80 00 01 81 85 00 00 03 00"), 0x305);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 08 35 00 0A 31"});
}

// Walks one session through its traffic states in order: bound with no traffic, started by SDT,
// stopped by CLEAR, unbound. Requests are repeated on the way, because the same bytes must be
// accepted in one state and refused in the next.
TEST_F(HalfSessionTest, SdtClearAndUnbind) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A0"), 0x316);  // not bound
  ASSERT_EQ(Receive(BIND_LU1), 0x105);
  hs.SendPositiveResponse();
  Sent();
  // This send raises the sequence number to 1, so that the zero read after SDT shows a reset and
  // not a counter that never moved.
  SNA_PIU* p = Piu("2C 00 00 00 00 00 03 00 00 F1 C1");
  hs.SendData(p);
  ASSERT_EQ(hs.GetLuLuSequence(), 1);
  EXPECT_EQ(Receive("2C 00 02 01 00 07 03 90 00 F1"), 0x301);  // before SDT
  // The data unit sent above is still in the record, so only the last entry is compared.
  EXPECT_EQ(Sent().back(), "2C 00 01 02 00 07 87 90 00 20 05 00 00");
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A0"), 0x216);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EB 80 00 A0"});
  EXPECT_EQ(hs.GetLuLuSequence(), 0);
  EXPECT_EQ(hs.GetDataTraffic(), HS_TRAFFIC_ACTIVE);
  // Traffic is already active, so a second SDT is refused with 200A. It would be accepted only
  // from a state in which traffic is stopped.
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A0"), 0x316);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 20 0A 00 00 A0"});
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A1"), 0x206);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EB 80 00 A1"});
  EXPECT_EQ(hs.GetDataTraffic(), HS_TRAFFIC_CLEARED);
  EXPECT_EQ(Receive("2C 00 02 01 00 08 03 90 00 F1"), 0x301);  // after CLEAR
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 08 87 90 00 20 05 00 00"});
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 32 01"), 0x20A);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EB 80 00 32"});
  EXPECT_EQ(hs.GetSessionState(), HS_ACTIVE);
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 32 01"), 0x30A);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 80 09 00 00 32"});
  EXPECT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A1"), 0x306);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 80 05 00 00 A1"});
  // The same kind of data request now draws 8005 instead of 2005: there is no LU session at all,
  // whereas before SDT and after CLEAR there was one with its traffic stopped.
  EXPECT_EQ(Receive("2C 00 02 01 00 09 03 90 00 F1"), 0x301);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 09 87 90 00 80 05 00 00"});
}

TEST_F(HalfSessionTest, DactluEndsTheSession) {
  Activate();
  // DACTLU takes a bound session straight to inactive, with no UNBIND before it. A repeat finds
  // nothing active and is refused with 8009.
  EXPECT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0E"), 0x208);
  EXPECT_EQ(Sent(), Strings{"2D 00 00 02 00 01 EB 80 00 0E"});
  EXPECT_EQ(hs.GetSessionState(), HS_INACTIVE);
  EXPECT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0E"), 0x308);
  EXPECT_EQ(Sent(), Strings{"2D 00 00 02 00 01 EF 90 00 80 09 00 00 0E"});
}

TEST_F(HalfSessionTest, DecodingRefusals) {
  Activate();
  struct CASE {
    const char* pszName;
    const char* pszRequest;
    const char* pszSent;
  };
  // The refusal sets the response and sense bits in the header, so 23 becomes A7 (80 and 04
  // added). Control requests get their code echoed after the sense, with 00 when the unit was
  // empty; network services requests get none. In the last row the request itself claims to
  // include sense, so its code would lie behind four sense bytes that are not there, and the first
  // byte is echoed.
  const CASE cases[] = {
      {"network control", "2C 00 02 01 00 02 23 80 00 01", "2C 00 01 02 00 02 A7 90 00 40 0F 00 00 01"},
      {"DFC without format indicator", "2C 00 02 01 00 02 43 80 00 04", "2C 00 01 02 00 02 C7 90 00 40 0F 00 00 04"},
      {"empty DFC", "2C 00 02 01 00 02 4B 80 00", "2C 00 01 02 00 02 CF 90 00 10 03 00 00 00"},
      {"network services too short", "2C 00 02 00 00 02 0B 80 00 81 06", "2C 00 00 02 00 02 8F 90 00 10 03 00 00"},
      {"unknown network services", "2C 00 02 00 00 02 0B 80 00 81 06 99", "2C 00 00 02 00 02 8F 90 00 40 0F 00 00"},
      {"BID on the expedited flow", "2D 00 02 01 00 02 4B 80 00 C8", "2D 00 01 02 00 02 CF 90 00 10 03 00 00 C8"},
      {"SDT on the normal flow", "2C 00 02 01 00 02 6B 80 00 A0", "2C 00 01 02 00 02 EF 90 00 10 03 00 00 A0"},
      {"DACTLU on the normal flow", "2C 00 02 00 00 02 6B 80 00 0E", "2C 00 00 02 00 02 EF 90 00 40 11 00 00 0E"},
      {"unknown expedited DFC", "2D 00 02 01 00 02 4B 80 00 77", "2D 00 01 02 00 02 CF 90 00 10 03 00 00 77"},
      {"sense included, code cut off", "2D 00 02 01 00 02 6F 80 00 08 00", "2D 00 01 02 00 02 EF 90 00 10 03 00 00 08"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(Receive(c.pszRequest), 0x3FF);
    EXPECT_EQ(Sent(), Strings{c.pszSent});
  }
  // Refusals by decoding leave the session as it was.
  EXPECT_EQ(hs.GetSessionState(), HS_BOUND);
  EXPECT_EQ(hs.GetDataTraffic(), HS_TRAFFIC_ACTIVE);
}

TEST_F(HalfSessionTest, NetworkServicesKindsReachTheCallerRefused) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  Sent();
  // The request is refused with 1007, yet the result still tells which kind it was: 1C, 1B and 1D
  // for the three codes, unlike the bare FF of a request that could not be decoded.
  EXPECT_EQ(Receive("2C 00 02 00 00 02 0B 80 00 81 06 20 0C"), 0x31C);
  EXPECT_EQ(Sent(), Strings{"2C 00 00 02 00 02 8F 90 00 10 07 00 00"});
  EXPECT_EQ(Receive("2C 00 02 00 00 03 0B 80 00 81 06 81"), 0x31B);
  EXPECT_EQ(Receive("2C 00 02 00 00 04 0B 80 00 81 06 83"), 0x31D);
}

TEST_F(HalfSessionTest, SscpRequestChecks) {
  EXPECT_EQ(Receive("2C 00 02 00 00 02 03 80 00 40"), 0x302);
  EXPECT_EQ(Sent(), Strings{"2C 00 00 02 00 02 87 90 00 80 05 00 00"});
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  Sent();
  struct CASE {
    const char* pszRequest;
    WORD wResult;
    WORD wSense;
  };
  // The refused data rows differ from the accepted first row in a single header byte: pacing asked
  // for, no end of chain, a bracket or other bit in the third byte, or exception response only.
  // The final row is a control request sent by the SSCP.
  const CASE cases[] = {
      {"2C 00 02 00 00 02 03 80 00 40", 0x102, 0},
      {"2C 00 02 00 00 02 03 81 00 40", 0x302, SENSE_FUNCTION_NOT_SUPPORTED},
      {"2C 00 02 00 00 02 02 80 00 40", 0x302, SENSE_CATEGORY_NOT_SUPPORTED},
      {"2C 00 02 00 00 02 03 80 80 40", 0x302, SENSE_CATEGORY_NOT_SUPPORTED},
      {"2C 00 02 00 00 02 03 80 02 40", 0x302, SENSE_CATEGORY_NOT_SUPPORTED},
      {"2C 00 02 00 00 02 03 90 00 40", 0x302, SENSE_EXCEPTION_NOT_ALLOWED},
      {"2C 00 02 00 00 02 4B 80 00 04", 0x30F, SENSE_FUNCTION_NOT_SUPPORTED},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pszRequest);
    EXPECT_EQ(Receive(c.pszRequest), c.wResult);
    Strings sent = Sent();
    // A zero sense marks the accepted row. Nothing goes out for it, since the answer is left to
    // the caller.
    if (c.wSense == 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(hs.GetLastSense(), c.wSense);
    }
  }
}

TEST_F(HalfSessionTest, DefiniteResponseOwedBlocksTheNextRequest) {
  Activate();
  EXPECT_EQ(Receive("2C 00 02 01 00 02 03 80 C0 F1 C3"), 0x101);
  EXPECT_TRUE(hs.GetFlags() & HS_RESPONSE_OWED);
  EXPECT_TRUE(Sent().empty());
  // The first request asked for a definite response (80 in the second header byte) that has not
  // been given. Until it is, the next request is refused with 200A, even though it is well formed.
  EXPECT_EQ(Receive("2C 00 02 01 00 03 03 80 C0 F1 C3"), 0x301);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 03 87 90 00 20 0A 00 00"});
}

TEST_F(HalfSessionTest, PositiveResponseOnlyWhenDue) {
  Activate();
  ASSERT_EQ(Receive("2C 00 02 01 00 02 03 90 C0 F1 C3"), 0x101);
  // The 90 in the header asks for an answer only in case of error, so a positive response is not
  // due: the call returns 1 and sends nothing. A negative one is allowed and returns 0.
  EXPECT_EQ(hs.SendPositiveResponse(), 1);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(hs.SendNegativeResponse(0x1003), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 87 90 00 10 03 00 00"});
  // Only the first answer counts.
  EXPECT_EQ(hs.SendNegativeResponse(0x1005), 1);
  ASSERT_EQ(Receive("2C 00 02 01 00 03 03 80 C0 F1 C3"), 0x101);
  // The data follows the response header directly, and this call settles the debt like a plain
  // positive response, so the one after it returns 1.
  EXPECT_EQ(hs.SendPositiveResponseData(Hex("AA BB").data(), 2), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 03 83 80 00 AA BB"});
  EXPECT_EQ(hs.SendPositiveResponse(), 1);
  EXPECT_FALSE(hs.GetFlags() & HS_RESPONSE_OWED);
}

TEST_F(HalfSessionTest, FourByteSenseGoesOutWhole) {
  Activate();
  ASSERT_EQ(Receive("2C 00 02 01 00 02 03 80 C0 F1 C3"), 0x101);
  // A value that needs more than 16 bits is sent as it stands. A 16-bit one fills the first two
  // sense bytes and is followed by zeros, as 0x1003 goes out as 10 03 00 00.
  EXPECT_EQ(hs.SendNegativeResponse(0x08350007), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 87 90 00 08 35 00 07"});
  EXPECT_EQ(hs.GetLastSense(), 0x0835);
}

TEST_F(HalfSessionTest, NegativeResponseToAKeptRequest) {
  Activate();
  ASSERT_EQ(Receive("2C 00 02 01 00 02 03 81 80 F1 C3 C4"), 0x101);
  SNA_PIU* p = Piu("2C 00 02 01 00 02 03 81 80 F1 C3 C4");
  // Address, sequence number and header come from the unit passed in. Its pacing bit (81) does not
  // return in the negative response, whose second header byte is a plain 90.
  EXPECT_EQ(hs.SendNegativeResponseTo(p, 0x0802), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 87 90 00 08 02 00 00"});
  // Answered already: the unit is taken and nothing goes out.
  EXPECT_EQ(hs.SendNegativeResponseTo(Piu("2C 00 02 01 00 02 03 81 80 F1"), 0x0802), 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(HalfSessionTest, NegativeResponseWithDataCarriesItWhole) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  ASSERT_EQ(Receive(BIND_LU1), 0x105);
  Sent();
  const std::vector<BYTE> ru = Hex("08 35 00 02 31");
  // The caller supplies the whole response body, sense and request code included, and nothing is
  // added to it. Refusing the BIND this way leaves the session active but unbound, and the request
  // counts as answered.
  EXPECT_EQ(hs.SendNegativeResponseData(ru.data(), static_cast<DWORD>(ru.size())), 0);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 EF 90 00 08 35 00 02 31"});
  EXPECT_EQ(hs.GetLastSense(), 0x0835);
  EXPECT_EQ(hs.GetSessionState(), HS_ACTIVE);
  EXPECT_EQ(hs.SendNegativeResponseData(ru.data(), static_cast<DWORD>(ru.size())), 1);
}

TEST_F(HalfSessionTest, NegativeResponseToALaterSegmentTakesTheFirstOnesHeader) {
  Activate();
  ASSERT_EQ(Receive("28 00 02 01 00 02 03 80 C0 F1 C1"), 0x101);
  // The first byte tells the segment: 28 is the first, 24 the last, 20 one between and 2C a whole
  // unit. Later segments have no request header, so C2 C3 is data, and a header for the answer has
  // to come from the stored first segment.
  ASSERT_EQ(Receive("24 00 02 01 00 02 C2 C3"), 0x101);
  EXPECT_EQ(hs.SendNegativeResponseTo(Piu("24 00 02 01 00 02 C2 C3"), 0x08310000), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 87 90 00 08 31 00 00"});
}

TEST_F(HalfSessionTest, DfcRequests) {
  Activate();
  // A status request (04) is answered at once and reported with a 2, while BID (C8) is left for
  // the caller to accept or refuse.
  EXPECT_EQ(Receive("2C 00 02 01 00 02 4B 80 00 04 00 01 00 00"), 0x20F);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 CB 80 00 04"});
  EXPECT_EQ(Receive("2C 00 02 01 00 03 4B 80 00 C8"), 0x10B);
  EXPECT_TRUE(Sent().empty());
  // Exception response only is not for DFC.
  EXPECT_EQ(Receive("2C 00 02 01 00 04 4B 90 00 04 00 01 00 00"), 0x3FF);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 04 CF 90 00 40 06 00 00 04"});
}

TEST_F(HalfSessionTest, LaterSegmentReportsThroughFirst) {
  Activate();
  EXPECT_EQ(Receive("28 00 02 01 00 02 03 80 C0 F1 C1"), 0x101);
  // The flags describe the segment just received, while the result repeats that of the first one.
  // The positive response becomes due only when the segment marked 24 arrives.
  EXPECT_EQ(hs.GetSegmentFlags(), TH0_FIRST_SEGMENT);
  EXPECT_EQ(hs.SendPositiveResponse(), 1);  // last segment not yet here
  EXPECT_EQ(Receive("20 00 02 01 00 02 C2"), 0x101);
  EXPECT_EQ(hs.GetSegmentFlags(), 0);
  EXPECT_EQ(Receive("24 00 02 01 00 02 C3"), 0x101);
  EXPECT_EQ(hs.GetSegmentFlags(), TH0_LAST_SEGMENT);
  EXPECT_EQ(hs.SendPositiveResponse(), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 83 80 00"});
}

TEST_F(HalfSessionTest, SegmentBeforeAnyRequestChangesNothing) {
  // Without a stored first segment there is no request to report or answer, so the result is 0 and
  // both response calls return 1.
  EXPECT_EQ(Receive("24 00 02 01 00 02 C3"), 0);
  EXPECT_EQ(hs.GetSegmentFlags(), 0);
  EXPECT_EQ(hs.SendPositiveResponse(), 1);
  EXPECT_EQ(hs.SendNegativeResponse(0x1003), 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(HalfSessionTest, ShutdownCompletesWhenNothingIsOpen) {
  Activate();
  EXPECT_EQ(Receive("2D 00 02 01 00 01 4B 80 00 C0"), 0x218);
  // The order matters: SHUTD (C0) is answered first, then the half-session sends its own SHUTC
  // (C1) as a request, recognisable by 4B where the response has CB.
  EXPECT_EQ(Sent(), (Strings{"2D 00 01 02 00 01 CB 80 00 C0", "2D 00 01 02 00 01 4B 80 00 C1"}));
  EXPECT_FALSE(hs.GetFlags() & HS_SHUTDOWN_PENDING);
}

TEST_F(HalfSessionTest, ShutdownWaitsForTheOpenChain) {
  Activate();
  ASSERT_EQ(Receive("2C 00 02 01 00 02 02 90 80 F1 C1"), 0x101);  // first in chain, begin bracket
  EXPECT_EQ(Receive("2D 00 02 01 00 01 4B 80 00 C0"), 0x218);
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 CB 80 00 C0"});
  EXPECT_TRUE(hs.GetFlags() & HS_SHUTDOWN_PENDING);
  EXPECT_EQ(Receive("2C 00 02 01 00 03 01 90 00 C2"), 0x101);  // last in chain
  // The end of the chain is not enough, because the bracket it began is still open. SHUTC goes out
  // only when a later request carries the end bracket bit, 40 in the third header byte.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(hs.GetBracketState(), BRACKET_IN);
  EXPECT_EQ(Receive("2C 00 02 01 00 04 03 90 40 C3"), 0x101);  // ends the bracket
  EXPECT_EQ(Sent(), Strings{"2D 00 01 02 00 01 4B 80 00 C1"});
}

TEST_F(HalfSessionTest, RefusedChainIsDiscardedUntilItEnds) {
  Activate();
  ASSERT_EQ(Receive("2C 00 02 01 00 02 02 90 80 F1 C1"), 0x101);
  EXPECT_EQ(hs.SendNegativeResponse(0x1003), 0);
  EXPECT_EQ(hs.GetReceiveChainState(), CHAIN_REFUSED);
  Sent();
  // The rest of a refused chain is swallowed with 2FF. Even the last element, which asks for a
  // definite response, gets none, because the chain has had its negative answer.
  EXPECT_EQ(Receive("2C 00 02 01 00 03 00 90 00 C2"), 0x2FF);  // middle
  EXPECT_EQ(Receive("2C 00 02 01 00 04 01 80 00 C3"), 0x2FF);  // last
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(hs.GetReceiveChainState(), CHAIN_BETWEEN);
  // The bracket the chain began stays open; the host ends it.
  EXPECT_EQ(hs.GetBracketState(), BRACKET_IN);
  EXPECT_EQ(Receive("2C 00 02 01 00 05 03 90 00 F1"), 0x101);
}

TEST_F(HalfSessionTest, NewChainClosesTheRefusedOne) {
  Activate();
  ASSERT_EQ(Receive("2C 00 02 01 00 02 02 90 80 F1 C1"), 0x101);
  hs.SendNegativeResponse(0x1003);
  Sent();
  // A header with the begin chain bit stops the discarding although the end of the refused chain
  // never came. The new request is accepted and can be answered normally.
  EXPECT_EQ(Receive("2C 00 02 01 00 03 03 80 00 F1 C1"), 0x101);
  EXPECT_EQ(hs.GetReceiveChainState(), CHAIN_BETWEEN);
  EXPECT_EQ(hs.GetBracketState(), BRACKET_IN);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(hs.SendPositiveResponse(), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 03 83 80 00"});
}

TEST_F(HalfSessionTest, MachineRefusalsAnsweredNegatively) {
  Activate();
  // Host end bracket between brackets.
  EXPECT_EQ(Receive("2C 00 02 01 00 02 03 90 40 F1"), 0x301);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 87 90 00 08 0B 00 00"});
  // A middle element between chains; the direction it took is given back.
  EXPECT_EQ(Receive("2C 00 02 01 00 03 00 90 00 F1"), 0x301);
  EXPECT_EQ(hs.GetLastSense(), SENSE_CHAINING_ERROR);
  EXPECT_EQ(hs.GetDirectionState(), HDX_NONE);
}

TEST_F(HalfSessionTest, PacingAnsweredForExceptionOnlyRequests) {
  Activate();
  // An exception-only request gets no ordinary response that could carry the pacing indicator. A
  // separate one goes out at once, with 01 as its second byte and no response type bits.
  EXPECT_EQ(Receive("2C 00 02 01 00 02 03 91 A0 F1 C1"), 0x101);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 83 01 00"});
  // A definite request carries the indicator back in its response.
  EXPECT_EQ(Receive("2C 00 02 01 00 03 03 81 00 F1 C1"), 0x301);  // the LU holds the direction
  Sent();
}

TEST_F(HalfSessionTest, PacingLeftToTheSessionWhenItAnswersPacing) {
  // With the second argument zero, receiving a paced request sends nothing by itself, and the
  // caller has to release the next window with SendPacingResponse.
  Open(0, 0);
  Activate();
  EXPECT_EQ(Receive("2C 00 02 01 00 02 03 91 A0 F1 C1"), 0x101);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(hs.SendPacingResponse(), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 83 01 00"});
}

TEST_F(HalfSessionTest, DefinitePacedRequestAnsweredWithIndicator) {
  Activate();
  EXPECT_EQ(Receive("2C 00 02 01 00 02 03 81 80 F1 C1"), 0x101);
  // Nothing goes out on receipt, since a definite response is due anyway. That response brings the
  // indicator along, 81 instead of 80.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(hs.SendPositiveResponse(), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 83 81 00"});
}

TEST_F(HalfSessionTest, SendDataNumbersFramesOfAChainingLink) {
  Activate();
  link.dwChaining = 1;
  // Of 265 bytes, 6 go to the transmission header and 3 to the request header, leaving 256 for
  // data. A send takes one number per frame the link will need: 1000 bytes take 1 to 4, 768 take 5
  // to 7, and an empty unit still takes one.
  link.dwFrameSize = 265;
  struct CASE {
    DWORD dwRu;
    WORD wFirst, wAfter;
  };
  const CASE cases[] = {{1000, 1, 4}, {768, 5, 7}, {10, 8, 8}, {0, 9, 9}, {256, 10, 10}, {257, 11, 12}};
  for (const CASE& c : cases) {
    std::vector<BYTE> v = Hex("2C 00 00 00 00 00 01 00 00");
    v.resize(9 + c.dwRu, 0x40);
    hs.SendData(new SNA_PIU(v.data(), static_cast<DWORD>(v.size())));
    Strings s = Sent();
    // The half-session hands over one undivided unit carrying the first number and only reserves
    // the others.
    ASSERT_EQ(s.size(), 1u);
    std::vector<BYTE> out = Hex(s[0].c_str());
    EXPECT_EQ(out[4] << 8 | out[5], c.wFirst) << c.dwRu;
    EXPECT_EQ(hs.GetLuLuSequence(), c.wAfter) << c.dwRu;
  }
}

TEST_F(HalfSessionTest, SendDataMarksTheChainAndBracket) {
  Activate();
  // The sender leaves addresses, number and response type empty, and SendData fills them in. It
  // also adds begin chain (02) and begin bracket (80) because neither is open yet.
  hs.SendData(Piu("2C 00 00 00 00 00 00 00 00 F1"));
  // Exception-only BIND: first in chain, begin bracket.
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 01 02 90 80 F1"});
  EXPECT_EQ(hs.GetSendChainState(), CHAIN_IN);
  EXPECT_EQ(hs.GetBracketState(), BRACKET_IN);
  // Here the chain is already open, so no begin bits are added. The end of chain (01) and change
  // of direction (20) come from the caller, and the latter turns the session to receiving.
  hs.SendData(Piu("2C 00 00 00 00 00 01 00 20 F2"));
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 02 01 90 20 F2"});
  EXPECT_EQ(hs.GetSendChainState(), CHAIN_BETWEEN);
  EXPECT_EQ(hs.GetDirectionState(), HDX_RECEIVE);
}

TEST_F(HalfSessionTest, DefiniteSendAwaitsResponse) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  // Byte 5 of this BIND is 80, where the base image of the BIND checks has 90. Data therefore goes
  // out asking for a definite response, 80 in the second header byte.
  ASSERT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 31 01 03 03 B1 80 30 80 00 01 85 85 00 00 01 00"), 0x105);
  hs.SendPositiveResponse();
  ASSERT_EQ(Receive("2D 00 02 01 00 01 6B 80 00 A0"), 0x216);
  Sent();
  hs.SendData(Piu("2C 00 00 00 00 00 01 00 00 F1"));
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 01 03 80 80 F1"});
  EXPECT_TRUE(hs.GetFlags() & HS_AWAIT_RESPONSE);
  // While its own request is unanswered the session refuses host data. The response numbered 1,
  // matching the request sent, lifts the block and itself yields a result of 0.
  EXPECT_EQ(Receive("2C 00 02 01 00 02 03 90 00 F1"), 0x301);
  EXPECT_EQ(hs.GetLastSense(), SENSE_IMMEDIATE_MODE);
  EXPECT_EQ(Receive("2C 00 02 01 00 01 83 80 00"), 0);
  EXPECT_FALSE(hs.GetFlags() & HS_AWAIT_RESPONSE);
}

TEST_F(HalfSessionTest, ControlRequests) {
  Activate();
  struct CASE {
    const char* pszRu;
    const char* pszSent;
  };
  // Every row starts from the same expedited session control header, and the request code decides
  // what is really sent. 04 and 84 move to the normal flow and use up numbers 1 and 2, while the
  // others stay expedited with number 1. Only 32 keeps the session control header 6B.
  const CASE cases[] = {
      {"04 00 01 00 00", "2C 00 01 02 00 01 4B 80 00 04 00 01 00 00"},
      {"84", "2C 00 01 02 00 02 4B 80 00 84"},
      {"32 0F", "2D 00 01 02 00 01 6B 80 00 32 0F"},
      {"C9 00 01", "2D 00 01 02 00 01 4B 80 00 C9 00 01"},
      {"C2", "2D 00 01 02 00 01 4B 80 00 C2"},
  };
  for (const CASE& c : cases) {
    std::string s = std::string("2D 00 01 00 00 01 6B 80 00 ") + c.pszRu;
    EXPECT_EQ(hs.SendControlRequest(Piu(s.c_str())), 0);
    EXPECT_EQ(Sent(), Strings{c.pszSent});
  }
  SNA_PIU* pBid = Piu("2C 00 00 00 00 00 4B 80 00 C8");
  // BID is not among the codes that can be sent. On this failure the unit remains the caller's and
  // has to be deleted here, while a unit that was sent is taken over.
  EXPECT_EQ(hs.SendControlRequest(pBid), 1);
  delete pBid;
  EXPECT_TRUE(Sent().empty());
}

TEST_F(HalfSessionTest, SignalResponseAllowsSignalAgain) {
  Activate();
  hs.ClearCanSignal();
  EXPECT_EQ(hs.CanSignal(), 0u);
  // The response to SIGNAL (C9) is what sets the permission again after ClearCanSignal.
  EXPECT_EQ(Receive("2D 00 02 01 00 01 CB 80 00 C9"), 0);
  EXPECT_EQ(hs.CanSignal(), 1u);
}

TEST_F(HalfSessionTest, UnbindResponseWhileBound) {
  Activate();
  // The host's response to an UNBIND ends the LU session just as a received UNBIND does, but
  // leaves the SSCP session active.
  EXPECT_EQ(Receive("2D 00 02 01 00 01 EB 80 00 32"), 0);
  EXPECT_EQ(hs.GetSessionState(), HS_ACTIVE);
  EXPECT_EQ(hs.GetDataTraffic(), HS_TRAFFIC_RESET);
}

TEST_F(HalfSessionTest, SscpDataNumberedOnItsOwn) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  Sent();
  // Numbers for the SSCP come from a counter of their own, so two sends give 1 and 2 while the LU
  // count stays 0. The header is completed from 08 00 to 0B 80.
  for (int i = 1; i <= 2; ++i) hs.SendSscpData(Piu("2C 00 00 00 00 00 08 00 00 81 06 20"));
  EXPECT_EQ(Sent(), (Strings{"2C 00 00 02 00 01 0B 80 00 81 06 20", "2C 00 00 02 00 02 0B 80 00 81 06 20"}));
  EXPECT_EQ(hs.GetLuLuSequence(), 0);
}

TEST_F(HalfSessionTest, SendsRefuseAPiuWithoutItsTh) {
  Activate();
  // The count is taken before any unit exists. Finding it unchanged shows that both calls release
  // the unit even when they refuse it, unlike SendControlRequest.
  LONG lFree = FramePool()->GetFreeCount();
  // The transmission header has 6 bytes, so neither the empty unit nor the one of 5 has room for
  // an address and a number.
  for (const char* psz : {"", "2C 00 00 00 00"}) {
    SCOPED_TRACE(psz);
    EXPECT_EQ(hs.SendData(Piu(psz)), 1);
    EXPECT_EQ(hs.SendSscpData(Piu(psz)), 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(hs.GetLuLuSequence(), 0);
    EXPECT_EQ(hs.GetSscpSequence(), 0);
    EXPECT_EQ(FramePool()->GetFreeCount(), lFree);
  }
}

TEST_F(HalfSessionTest, SequenceNumbersWrapAt16Bits) {
  Activate();
  // Code 84 travels on the normal flow and takes one number per send, which brings the counter to
  // its highest value. The next number is 0, not 1.
  for (int i = 0; i < 0xFFFF; ++i) hs.SendControlRequest(Piu("2C 00 00 00 00 00 4B 80 00 84"));
  link.sent.clear();
  EXPECT_EQ(hs.GetLuLuSequence(), 0xFFFF);
  hs.SendControlRequest(Piu("2C 00 00 00 00 00 4B 80 00 84"));
  EXPECT_EQ(hs.GetLuLuSequence(), 0);
  EXPECT_EQ(Sent(), Strings{"2C 00 01 02 00 00 4B 80 00 84"});
}

TEST_F(HalfSessionTest, NegativeResponsesAreTraced) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 02"), 0x303);
  ASSERT_EQ(link.lines.size(), 1u);
  EXPECT_EQ(link.lines[0], "77 Sent: 2d 00 00 02 00 01 ef 90 00 10 03 00 00 0d ");
  // The unit has 22 bytes and the trace stops after 20, so 88 and 99 are missing. The 14 bytes of
  // the refusal traced above fit whole.
  Receive("2C 00 02 00 00 01 87 90 00 08 01 00 00 11 22 33 44 55 66 77 88 99");
  ASSERT_EQ(link.lines.size(), 2u);
  EXPECT_EQ(link.lines[1], "77 Received: 2c 00 02 00 00 01 87 90 00 08 01 00 00 11 22 33 44 55 66 77 ");
}

TEST_F(HalfSessionTest, NoBufferMeansNothingSent) {
  ASSERT_EQ(Receive("2D 00 02 00 00 01 6B 80 00 0D 01 01"), 0x203);
  Sent();
  ASSERT_EQ(Receive(BIND_LU1), 0x105);
  // Everything the pool will give away taken.
  FRAME_BUF* pHeld = AllocPoolBufs(static_cast<DWORD>(FramePool()->GetFreeCount() - 1));
  ASSERT_NE(pHeld, nullptr);
  EXPECT_EQ(hs.SendPositiveResponse(), 1);
  // The session becomes bound only if the response really went out. After the failure the answer
  // is still due, and the same call succeeds once buffers are back.
  EXPECT_EQ(hs.GetSessionState(), HS_ACTIVE);
  FreePoolBufs(pHeld);
  EXPECT_EQ(hs.SendPositiveResponse(), 0);
  EXPECT_EQ(hs.GetSessionState(), HS_BOUND);
}

TEST_F(HalfSessionTest, ShortUnitsRefusedWithoutReading) {
  // Three bytes and none at all are both less than a header, so there is no address or number to
  // answer to. The unit is refused in silence.
  EXPECT_EQ(Receive("2C 00 02"), 0x3FF);
  EXPECT_EQ(Receive(""), 0x3FF);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
