// The RIPscrip statements: the command line each one sends, raw, to the
// caller and the local screen, and RIPVER's question to the terminal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Host.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"

namespace vortan {
namespace {

class RipStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = std::make_unique<test::FakePort>(&t.clock());
    line = port.get();
    OpenPort(t.host(), std::move(port));
    SetOnlineState(t.host(), OnlineState::kCaller);
  }
  test::TestHost t;
  test::FakePort* line = nullptr;
};

TEST_F(RipStatementsTest, EveryStatementSendsItsCommandLine) {
  struct Case {
    const char* statement;
    std::string line;
  };
  const Case cases[] = {
      {"TEXTWIN 0 0 79 24 1 0", "!|w0000270O10\r"},
      {"VIEWPORT 0 0 639 349", "!|v0000HR9P\r"},
      {"RESETWIN", "!|*\r"},
      {"ERASEWIN", "!|e\r"},
      {"ERASEVW", "!|E\r"},
      {"GOTOXY 5 10", "!|g050A\r"},
      {"RIPHOME", "!|H\r"},
      {"ERASEEOL", "!|>\r"},
      {"RIPCOLOR 15", "!|c0F\r"},
      {"SETPAL 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", "!|Q000102030405060708090A0B0C0D0E0F\r"},
      {"ONEPAL 1 63", "!|a011R\r"},
      {"WRITMODE 1", "!|W01\r"},
      {"RIPMOVE 1296 1295", "!|m0ZZ\r"},
      {"RIPTEXT 'Hi there'", "!|THi there\r"},
      {"TEXTXY 10 20 'Hello'", "!|@0A0KHello\r"},
      {"FONTSTYL 1 0 2", "!|Y01000200\r"},
      {"PIXEL 35 36", "!|X0Z10\r"},
      {"RIPLINE 0 0 639 349", "!|L0000HR9P\r"},
      {"RECTANGL 1 2 3 4", "!|R01020304\r"},
      {"RIPBAR 10 10 100 50", "!|B0A0A2S1E\r"},
      {"CIRCLE 320 175 50", "!|C8W4V1E\r"},
      {"OVAL 1 2 3 4 5 6", "!|O010203040506\r"},
      {"FILDOVAL 1 2 3 4", "!|o01020304\r"},
      {"ARC 1 2 3 4 5", "!|A0102030405\r"},
      {"OVALARC 1 2 3 4 5 6", "!|V010203040506\r"},
      {"PIESLICE 1 2 3 4 5", "!|I0102030405\r"},
      {"OPIESLIC 1 2 3 4 5 6", "!|i010203040506\r"},
      {"BEZIER 1 2 3 4 5 6 7 8 9", "!|Z010203040506070809\r"},
      {"RIPFILL 1 2 15", "!|F01020F\r"},
      {"LINESTYL 4 65535 1", "!|=041EKF01\r"},
      {"FILLSTYL 1 2", "!|S0102\r"},
      {"FILLPATT 1 2 3 4 5 6 7 8 9", "!|s010203040506070809\r"},
      {"MOUSE 1 10 10 100 50 1 0 'TEST'", "!|1M010A0A2S1E1000000TEST\r"},
      {"KILLFLDS", "!|1K\r"},
      {"BEGINTX 1 2 3 4", "!|1T0102030400\r"},
      {"REGIONTX 1 'a line'", "!|1t1a line\r"},
      {"ENDTX", "!|1E\r"},
      {"GETIMAGE 1 2 3 4", "!|1C010203040\r"},
      {"PUTIMAGE 1 2 3", "!|1P0102030\r"},
      {"WRITEICO 'A.ICN'", "!|1W0A.ICN\r"},
      {"LOADICO 1 2 3 1 'A.ICN'", "!|1I010203100A.ICN\r"},
      {"BTTNSTYL 1 2 3 4 5 6 7 8 9 10 11 12 13 14",
       "!|1B0102030004"
       "05060708090A0B0C0D0E"
       "000000\r"},
      {"BUTTON 1 2 3 4 5 1 'OK'", "!|1U010203040510OK\r"},
      {"DEFINE 40 'NAME'", "!|1D01400NAME\r"},
      {"COPYREGN 1 2 3 4 5", "!|1G010203040005\r"},
      {"READSCEN 'X.RIP'", "!|1R00000000X.RIP\r"},
      {"FILQUERY 1 'F.RIP'", "!|1F010000F.RIP\r"},
      {"NOMORE", "!|#\r"},
      {"RIPQUERY 1 'abc'",
       "!|1\x1b"
       "10000abc\r"},
      {"ENTBLKMD 1 0 2 'F.RIP'",
       "!|9\x1b"
       "10020000F.RIP<>\r"},
      // Edge values: short forms from 1296 up, a one-digit field past Z,
      // missing arguments as 0.
      {"DEFINE 1296 'x'", "!|1D0000x\r"},
      {"REGIONTX 36 'x'", "!|1t0x\r"},
      {"RIPLINE", "!|L00000000\r"},
      {"LINESTYL 0 '1679616' 1", "!|=0000001\r"},
      {"POLYGON 1 2 3", ""},
      {"FILLPOLY 1 2 3", ""},
      {"POLYLINE 1 2 3", ""},
  };
  for (const Case& c : cases) {
    line->sent.clear();
    std::string local = t.Run(c.statement);
    EXPECT_EQ(line->sent, c.line) << c.statement;
    EXPECT_EQ(local, c.line) << c.statement;
  }
}

// Caret codes, references and at-functions are the script's own in every
// other output; a RIPscrip text reaches the terminal as written, and
// ECHO OFF does not stop graphics.
TEST_F(RipStatementsTest, TextGoesOutUnexpanded) {
  t.Run("SET NAME 'Ann'");
  const std::string raw = "!|T^BHi <NAME> @CHR(65) |!\r";
  EXPECT_EQ(t.Run("RIPTEXT '^BHi <NAME> @CHR(65) |!'"), raw);
  EXPECT_EQ(line->sent, raw);
  line->sent.clear();
  t.Run("ECHO OFF");
  t.Run("RIPHOME");
  EXPECT_EQ(line->sent, "!|H\r");
}

TEST_F(RipStatementsTest, FieldErrors) {
  EXPECT_EQ(t.RunError("RIPLINE 0 '-1' 2 3"), 5);
  EXPECT_EQ(line->sent, "!|L00");  // the fields before it went out
  EXPECT_EQ(t.RunError("RIPCOLOR 40000"), 6);
  EXPECT_EQ(t.RunError("LINESTYL 0 40000 1"), 0);
}

TEST_F(RipStatementsTest, RipverAsksTheTerminalAndTakesWhatArrivesInATenth) {
  double now = t.clock().monotonic;
  line->ReceiveAt(now + 0.05, "RIPSCRIP015400");
  line->ReceiveAt(now + 0.5, "late");
  std::string local = t.Run("SET V RIPVER");
  EXPECT_EQ(line->sent, "\x1b[0!");  // to the caller only
  EXPECT_EQ(local, "");
  EXPECT_EQ(t.Variable("V"), "RIPSCRIP015400");
  EXPECT_GE(t.clock().monotonic, now + 0.1);
  EXPECT_LT(t.clock().monotonic, now + 0.5);
}

TEST_F(RipStatementsTest, RipverWithoutAnAnswerIsEmpty) {
  t.Run("SET V 'x'");
  t.Run("SET V RIPVER");
  EXPECT_EQ(t.Variable("V"), "");
  ClosePort(t.host());
  t.Run("SET V 'x'");
  EXPECT_EQ(t.Run("SET V RIPVER"), "");
  EXPECT_EQ(t.Variable("V"), "");
}

// Keys typed before the question are the caller's, not the terminal's
// answer: they wait for the next input, in order, with what follows them.
TEST_F(RipStatementsTest, RipverLeavesKeysTypedAheadForTheInput) {
  line->received = "Ann\r";
  line->ReceiveAt(t.clock().monotonic + 0.5, "Bob\r");
  t.Run("SET V RIPVER");
  EXPECT_EQ(t.Variable("V"), "");
  t.Run("INPUT 'Name? ' N");
  EXPECT_EQ(t.Variable("N"), "Ann");
  t.Run("INPUT 'Name? ' M");
  EXPECT_EQ(t.Variable("M"), "Bob");
}

// What the terminal answered is the caller's text: shown, it is not
// expanded.
TEST_F(RipStatementsTest, RipverAnswerIsCallerText) {
  line->ReceiveAt(t.clock().monotonic + 0.05, "@CHR(65)");
  t.Run("SET V RIPVER");
  line->sent.clear();
  t.Run("PRINT V");
  EXPECT_EQ(line->sent, "@CHR(65)\r\n");
}

}  // namespace
}  // namespace vortan
