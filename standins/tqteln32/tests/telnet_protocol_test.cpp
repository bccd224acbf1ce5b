/*
 * Checks the telnet protocol layer without sockets by feeding literal wire bytes to a client and
 * comparing records, replies and faults. Table cases for framing and negotiation are replayed with
 * the input cut at different positions, because a network read can end in the middle of a command.
 * Further tests cover outgoing framing, a whole opening exchange, the limits on both sides of
 * their edge, and a record left open.
 */
#include "telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telnet;
using Bytes = std::vector<uint8_t>;

namespace {

// The tables below are filled at start-up in the order they are defined, so the constants they use
// must stand above them.
const Bytes kAll = {OPT_BINARY, OPT_EOR, OPT_TERMINAL_TYPE};

// Takes ints so that character literals, protocol constants and plain numbers can be mixed in one
// list without narrowing errors.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Feeds the bytes in pieces cut at the given positions; returns every complete record.
std::vector<Bytes> FeedCut(CLIENT& client, const Bytes& wire, const std::vector<size_t>& cuts, Bytes& replies) {
  // Cuts must be in rising order and within the wire, since each piece runs from the previous cut
  // to the next. With 4 bytes and a cut at 1, the pieces are 1 and 3 bytes long.
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(wire.size());
  for (size_t end : ends) {
    // Each piece must be accepted, so this helper suits only input that causes no fault.
    EXPECT_TRUE(client.Feed(wire.data() + from, end - from, replies));
    from = end;
  }
  std::vector<Bytes> records;
  while (client.RecordsWaiting() > 0) records.push_back(client.TakeRecord());
  return records;
}

struct FRAMING_CASE {
  const char* name;
  Bytes wire;
  std::vector<Bytes> records;
  Bytes open;  // left without its IAC EOR
};

// In the 0xFF-only case, five IACs in a row are two doubled pairs and then the one that starts IAC
// EOR. In the last case the EOR after a doubled IAC is data, because the pair has already been
// used up.
const FRAMING_CASE kFraming[] = {
    {"plain record", Cat({Text("AB"), B({IAC, EOR})}), {Text("AB")}, {}},
    {"IAC doubled in the data", B({'A', IAC, IAC, 'B', IAC, EOR}), {B({'A', 0xFF, 'B'})}, {}},
    {"a record of 0xFF only", B({IAC, IAC, IAC, IAC, IAC, EOR}), {B({0xFF, 0xFF})}, {}},
    {"two records back to back", B({1, 2, IAC, EOR, 3, IAC, EOR}), {B({1, 2}), B({3})}, {}},
    {"empty records are dropped", B({IAC, EOR, IAC, EOR, 7, IAC, EOR}), {B({7})}, {}},
    {"commands inside a record", B({'A', IAC, NOP, 'B', IAC, GA, IAC, DM, 'C', IAC, EOR}), {Text("ABC")}, {}},
    {"negotiation inside a record", B({'A', IAC, DO, OPT_EOR, 'B', IAC, EOR}), {Text("AB")}, {}},
    {"a record still open", B({9, 8, IAC, EOR, 'x', IAC, IAC, 'y'}), {B({9, 8})}, B({'x', 0xFF, 'y'})},
    {"EOR and SE values as data", B({EOR, SE, IAC, IAC, EOR, IAC, EOR}), {B({EOR, SE, 0xFF, EOR})}, {}},
};

// Empty, but needed: it ties the parameter type to the suite name that the test and its
// instantiation share.
class FRAMING : public ::testing::TestWithParam<FRAMING_CASE> {};

TEST_P(FRAMING, SameRecordsWherevertheBytesAreCut) {
  const FRAMING_CASE& c = GetParam();
  // Whole, cut once at every position, and one byte at a time.
  std::vector<std::vector<size_t>> cuttings = {{}};
  // A 4-byte wire gives five runs: whole, cut at 1, 2 and 3, and cut at all three. Positions start
  // at 1 because a cut at 0 would only add an empty piece.
  for (size_t i = 1; i < c.wire.size(); ++i) cuttings.push_back({i});
  std::vector<size_t> every;
  for (size_t i = 1; i < c.wire.size(); ++i) every.push_back(i);
  cuttings.push_back(every);
  for (const auto& cuts : cuttings) {
    // A new client for each cutting keeps state left by one run, such as an open record, out of
    // the next.
    CLIENT client(kAll, "IBM-3179-2", 1024);
    Bytes replies;
    std::vector<Bytes> records = FeedCut(client, c.wire, cuts, replies);
    EXPECT_EQ(records, c.records) << c.name << " cut at " << (cuts.empty() ? 0 : cuts[0]) << " of " << cuts.size();
    // The unfinished part must match as well, or bytes lost after the last IAC EOR would go
    // unnoticed.
    EXPECT_EQ(client.OpenRecord(), c.open) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FRAMING, ::testing::ValuesIn(kFraming));

struct FRAME_OUT_CASE {
  Bytes record;
  Bytes wire;
};

TEST(FrameRecord, DoublesEveryIacAndEndsWithEor) {
  // The empty record still gets its IAC EOR, although the receiving side drops such a record.
  const FRAME_OUT_CASE cases[] = {
      {Text("AB"), B({'A', 'B', IAC, EOR})},
      {B({0xFF}), B({IAC, IAC, IAC, EOR})},
      {B({0xFF, 0xFF, 0, 0xFF}), B({IAC, IAC, IAC, IAC, 0, IAC, IAC, IAC, EOR})},
      {B({EOR, SE}), B({EOR, SE, IAC, EOR})},
      {{}, B({IAC, EOR})},
  };
  for (const auto& c : cases) {
    // The byte already there must survive, which shows that framing adds to the buffer and does
    // not replace it.
    Bytes out = {0x42};  // appends
    FrameRecord(c.record.data(), c.record.size(), out);
    EXPECT_EQ(out, Cat({B({0x42}), c.wire}));
  }
}

TEST(FrameRecord, WhatItFramesComesBackWhole) {
  Bytes record;
  // Every seventh byte, the first included, is 0xFF, so doubling happens throughout the record;
  // the others vary to reveal lost or swapped bytes.
  for (int i = 0; i < 3000; ++i) record.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0xFF : (i * 37) & 0xFF));
  Bytes wire;
  FrameRecord(record.data(), record.size(), wire);
  // The second record is a single 0xFF, framed right behind the first to show where one ends and
  // the next begins.
  FrameRecord(record.data(), 1, wire);
  // The limit equals the record's own length, so counting the doubled bytes of the wire form would
  // make this fail.
  CLIENT client(kAll, "IBM-3179-2", record.size());
  Bytes replies;
  ASSERT_TRUE(client.Feed(wire.data(), wire.size(), replies));
  ASSERT_EQ(client.RecordsWaiting(), 2u);
  EXPECT_EQ(client.BytesHeld(), record.size() + 1);
  EXPECT_EQ(client.TakeRecord(), record);
  EXPECT_EQ(client.TakeRecord(), Bytes(record.begin(), record.begin() + 1));
  EXPECT_EQ(client.BytesHeld(), 0u);
  EXPECT_TRUE(replies.empty());
}

struct NEGOTIATION_CASE {
  const char* name;
  Bytes options;
  Bytes in;
  Bytes out;
};

const Bytes kTtypeIs = Cat({B({IAC, SB, OPT_TERMINAL_TYPE, TTYPE_IS}), Text("IBM-3179-2"), B({IAC, SE})});
// Sent alone this draws no answer; a DO for the terminal type has to come first.
const Bytes kTtypeSend = B({IAC, SB, OPT_TERMINAL_TYPE, TTYPE_SEND, IAC, SE});

// Each row starts from a client with no option on, so a row about switching off must first switch
// on. Empty output means the client has to stay silent, which is what stops two sides from
// answering each other forever.
const NEGOTIATION_CASE kNegotiation[] = {
    {"DO TERMINAL-TYPE", kAll, B({IAC, DO, OPT_TERMINAL_TYPE}), B({IAC, WILL, OPT_TERMINAL_TYPE})},
    {"DO BINARY", kAll, B({IAC, DO, OPT_BINARY}), B({IAC, WILL, OPT_BINARY})},
    {"WILL BINARY", kAll, B({IAC, WILL, OPT_BINARY}), B({IAC, DO, OPT_BINARY})},
    {"DO EOR", kAll, B({IAC, DO, OPT_EOR}), B({IAC, WILL, OPT_EOR})},
    {"WILL EOR", kAll, B({IAC, WILL, OPT_EOR}), B({IAC, DO, OPT_EOR})},
    {"DO NEW-ENVIRON refused", kAll, B({IAC, DO, OPT_NEW_ENVIRON}), B({IAC, WONT, OPT_NEW_ENVIRON})},
    {"WILL ECHO refused", kAll, B({IAC, WILL, 1}), B({IAC, DONT, 1})},
    {"the host's terminal type refused", kAll, B({IAC, WILL, OPT_TERMINAL_TYPE}), B({IAC, DONT, OPT_TERMINAL_TYPE})},
    {"an option left out of the list refused", B({OPT_EOR, OPT_TERMINAL_TYPE}), B({IAC, DO, OPT_BINARY}),
     B({IAC, WONT, OPT_BINARY})},
    {"a repeated DO answered once", kAll, B({IAC, DO, OPT_EOR, IAC, DO, OPT_EOR}), B({IAC, WILL, OPT_EOR})},
    {"DONT after DO", kAll, B({IAC, DO, OPT_BINARY, IAC, DONT, OPT_BINARY}),
     B({IAC, WILL, OPT_BINARY, IAC, WONT, OPT_BINARY})},
    {"WONT after WILL", kAll, B({IAC, WILL, OPT_EOR, IAC, WONT, OPT_EOR}), B({IAC, DO, OPT_EOR, IAC, DONT, OPT_EOR})},
    {"DONT and WONT of an option never on", kAll, B({IAC, DONT, OPT_BINARY, IAC, WONT, OPT_EOR}), {}},
    {"terminal type sent when asked", kAll, Cat({B({IAC, DO, OPT_TERMINAL_TYPE}), kTtypeSend}),
     Cat({B({IAC, WILL, OPT_TERMINAL_TYPE}), kTtypeIs})},
    {"terminal type not sent before DO", kAll, kTtypeSend, {}},
    {"other subnegotiations ignored", kAll,
     Cat({B({IAC, DO, OPT_NEW_ENVIRON, IAC, SB, OPT_NEW_ENVIRON, 1, 3}), Text("DEVNAME"), B({IAC, SE})}),
     B({IAC, WONT, OPT_NEW_ENVIRON})},
};

class NEGOTIATION : public ::testing::TestWithParam<NEGOTIATION_CASE> {};

TEST_P(NEGOTIATION, AnswersAsExpectedWherevertheBytesAreCut) {
  const NEGOTIATION_CASE& c = GetParam();
  // Both end values feed the input whole; those between split it once, so every command is broken
  // at each of its bytes.
  for (size_t cut = 0; cut <= c.in.size(); ++cut) {
    CLIENT client(c.options, "IBM-3179-2", 1024);
    Bytes replies;
    std::vector<size_t> cuts;
    if (cut > 0 && cut < c.in.size()) cuts.push_back(cut);
    // No row contains IAC EOR, so a record here would mean negotiation bytes had leaked into the
    // data.
    EXPECT_TRUE(FeedCut(client, c.in, cuts, replies).empty());
    EXPECT_EQ(replies, c.out) << c.name << " cut at " << cut;
    EXPECT_EQ(client.Fault(), FAULT::NONE);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NEGOTIATION, ::testing::ValuesIn(kNegotiation));

TEST(Negotiation, AnAs400OpeningLeavesTheSessionNegotiated) {
  CLIENT client(kAll, "IBM-3477-FC", 1024);
  const Bytes opening = Cat({B({IAC, DO, OPT_NEW_ENVIRON, IAC, DO, OPT_TERMINAL_TYPE}), kTtypeSend,
                             B({IAC, DO, OPT_EOR, IAC, WILL, OPT_EOR, IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY})});
  Bytes replies;
  EXPECT_FALSE(client.Negotiated());
  // The last three bytes are the host's WILL BINARY; holding them back leaves one of the needed
  // conditions unmet.
  ASSERT_TRUE(client.Feed(opening.data(), opening.size() - 3, replies));
  EXPECT_FALSE(client.Negotiated());  // the host's BINARY is still missing
  ASSERT_TRUE(client.Feed(opening.data() + opening.size() - 3, 3, replies));
  EXPECT_TRUE(client.Negotiated());
  // Replies must come in the order of the requests, with the terminal type between the option
  // answers.
  const Bytes expected =
      Cat({B({IAC, WONT, OPT_NEW_ENVIRON, IAC, WILL, OPT_TERMINAL_TYPE, IAC, SB, OPT_TERMINAL_TYPE, TTYPE_IS}),
           Text("IBM-3477-FC"),
           B({IAC, SE, IAC, WILL, OPT_EOR, IAC, DO, OPT_EOR, IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY})});
  EXPECT_EQ(replies, expected);
  EXPECT_TRUE(client.Local(OPT_TERMINAL_TYPE));
  EXPECT_FALSE(client.Local(OPT_NEW_ENVIRON));
}

struct FAULT_CASE {
  const char* name;
  Bytes in;
  FAULT fault;
};

Bytes Repeat(const Bytes& unit, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// The inputs go just past a limit. The option byte plus 512 others makes 513 in a subnegotiation,
// and 33 pairs of DO and DONT make 66 commands, of which the 65th fails. The record cases rely on
// the limit of 16 set in the test.
const FAULT_CASE kFaults[] = {
    {"IAC before a data byte", B({'A', IAC, 0x41}), FAULT::BAD_COMMAND},
    {"IAC before 0x00", B({IAC, 0x00}), FAULT::BAD_COMMAND},
    {"a subnegotiation without end", Cat({B({IAC, SB, OPT_TERMINAL_TYPE}), Bytes(kMaxSubnegotiation, 'x')}),
     FAULT::SUBNEG_TOO_LONG},
    {"doubled IAC filling a subnegotiation", Cat({B({IAC, SB}), Repeat(B({IAC, IAC}), kMaxSubnegotiation + 1)}),
     FAULT::SUBNEG_TOO_LONG},
    {"IAC and a data byte inside a subnegotiation", B({IAC, SB, OPT_TERMINAL_TYPE, 1, IAC, 'x'}),
     FAULT::SUBNEG_BROKEN},
    {"IAC WILL inside a subnegotiation", B({IAC, SB, OPT_TERMINAL_TYPE, IAC, WILL, 1}), FAULT::SUBNEG_BROKEN},
    {"endless refused requests", Repeat(B({IAC, DO, 1}), kMaxNegotiations + 1), FAULT::NEGOTIATION_LOOP},
    {"endless DO and DONT", Repeat(B({IAC, DO, OPT_EOR, IAC, DONT, OPT_EOR}), kMaxNegotiations / 2 + 1),
     FAULT::NEGOTIATION_LOOP},
    {"endless subnegotiations", Repeat(kTtypeSend, kMaxNegotiations + 1), FAULT::NEGOTIATION_LOOP},
    {"a record over the limit", Bytes(17, 'x'), FAULT::RECORD_TOO_LONG},
    {"doubled IAC over the limit", Repeat(B({IAC, IAC}), 17), FAULT::RECORD_TOO_LONG},
};

class FAULTS : public ::testing::TestWithParam<FAULT_CASE> {};

TEST_P(FAULTS, EndTheProtocolAndTakeNothingMore) {
  const FAULT_CASE& c = GetParam();
  // A small limit lets 17 bytes overflow a record; the other cases stay below it in data bytes.
  CLIENT client(kAll, "IBM-3179-2", 16);
  Bytes replies;
  EXPECT_FALSE(client.Feed(c.in.data(), c.in.size(), replies)) << c.name;
  EXPECT_EQ(client.Fault(), c.fault) << c.name;
  // A complete record, so the count of zero below proves that it was refused and not merely left
  // open.
  const Bytes later = B({'A', IAC, EOR});
  EXPECT_FALSE(client.Feed(later.data(), later.size(), replies));
  EXPECT_EQ(client.RecordsWaiting(), 0u);
  // The byte that overflowed must not have been stored.
  EXPECT_LE(client.BytesHeld(), 16u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FAULTS, ::testing::ValuesIn(kFaults));

TEST(Limits, ARecordOfExactlyTheLimitAndNegotiationBetweenRecordsAreFine) {
  CLIENT client(kAll, "IBM-3179-2", 16);
  // 16 data bytes meet the limit exactly, and the record mark does not count towards it.
  Bytes wire = Cat({Bytes(16, 'x'), B({IAC, EOR})});
  // Each record resets the negotiation count: a renegotiation between records is not a loop.
  for (int i = 0; i < 3; ++i) wire = Cat({wire, Repeat(B({IAC, DO, 1}), kMaxNegotiations), B({'y', IAC, EOR})});
  Bytes replies;
  ASSERT_TRUE(client.Feed(wire.data(), wire.size(), replies));
  // One record of x and three of y.
  EXPECT_EQ(client.RecordsWaiting(), 4u);
  EXPECT_EQ(client.TakeRecord(), Bytes(16, 'x'));
  // Three rounds of 64 refusals at 3 bytes each make 576 bytes, so no request went unanswered.
  EXPECT_EQ(replies.size(), 3u * 3 * kMaxNegotiations);
}

TEST(Limits, ATerminalTypeIsCutToTheRecordsRoom) {
  CLIENT client(kAll, std::string(60, 'T'), 16);
  const Bytes in = Cat({B({IAC, DO, OPT_TERMINAL_TYPE}), kTtypeSend});
  Bytes replies;
  ASSERT_TRUE(client.Feed(in.data(), in.size(), replies));
  // 3 bytes of WILL, 4 of subnegotiation head, 44 of the name and 2 of its end make 53; the other
  // 16 letters are gone.
  EXPECT_EQ(replies.size(), 3 + 4 + kMaxTerminalType + 2);
}

TEST(OpenRecord, TakenWhenTheHostCutsItShort) {
  CLIENT client(kAll, "IBM-3179-2", 64);
  // The doubled IAC at the end is one data byte, so the open record holds three.
  const Bytes in = B({1, 2, IAC, EOR, 3, 4, IAC, IAC});
  Bytes replies;
  ASSERT_TRUE(client.Feed(in.data(), in.size(), replies));
  // Two bytes wait in the complete record and three in the open one; only the first two count as
  // waiting.
  EXPECT_EQ(client.BytesHeld(), 5u);
  EXPECT_EQ(client.BytesWaiting(), 2u);
  // Taken ahead of the complete record to show that neither call disturbs the other's bytes.
  EXPECT_EQ(client.TakeOpenRecord(), B({3, 4, 0xFF}));
  EXPECT_EQ(client.TakeRecord(), B({1, 2}));
  EXPECT_EQ(client.BytesHeld(), 0u);
  EXPECT_TRUE(client.TakeRecord().empty());
}

}  // namespace
