// The virtual modem's command state on its own, against a line that only
// records what it was asked: the commands whose answer depends on the line
// (ringing, on line, on hook), the S-registers the line reads, the numeric
// result codes and the silence after a caller hangs up.
#include <gtest/gtest.h>

#include <string>

#include "platform/AtCommands.h"

namespace vortan {
namespace {

struct RecordingLine final : ModemLine {
  LineState State() const override { return state; }
  void Answer() override {
    calls += "answer ";
    state = LineState::kOnline;
    at->Report(ModemResult::kConnect);
  }
  void ResumeData() override { calls += "data "; }
  void HangUp() override {
    calls += "hangup ";
    if (state == LineState::kOnline) state = LineState::kOnHook;
  }
  void Rearm() override { calls += "rearm "; }
  void ToHost(std::string_view text) override { got += text; }

  LineState state = LineState::kOnHook;
  AtCommands* at = nullptr;
  std::string got, calls;
};

struct Modem {
  explicit Modem(int rate = 2400, int guard_ms = 1000) : at(line, rate, guard_ms) { line.at = &at; }
  void Type(const std::string& bytes) {
    for (char c : bytes) at.Byte((unsigned char)c);
  }
  RecordingLine line;
  AtCommands at;
};

TEST(AtCommandsTest, CommandsAnswerAsTheLineStands) {
  using S = LineState;
  struct Case {
    S state;
    std::string typed, reply, calls;
    S after;
  } cases[] = {
      {S::kRinging, "ATA\r", "\r\nCONNECT 2400\r\n", "answer ", S::kOnline},  // no OK after it
      {S::kRinging, "ATA S0=1\r", "\r\nCONNECT 2400\r\n", "answer ", S::kOnline},
      {S::kOnHook, "ATA\r", "\r\nNO CARRIER\r\n", "", S::kOnHook},
      {S::kOnline, "ATO\r", "\r\nCONNECT 2400\r\n", "data ", S::kOnline},
      {S::kOnHook, "ATO\r", "\r\nNO CARRIER\r\n", "", S::kOnHook},
      {S::kRinging, "ATO\r", "\r\nNO CARRIER\r\n", "", S::kRinging},
      {S::kOnline, "ATDT555\r", "\r\nERROR\r\n", "", S::kOnline},
      {S::kOnHook, "ATDT555\r", "\r\nNO CARRIER\r\n", "", S::kOnHook},
      {S::kOnline, "ATH0\r", "\r\nOK\r\n", "hangup ", S::kOnHook},
      {S::kOnline, "ATH\r", "\r\nOK\r\n", "hangup ", S::kOnHook},
      {S::kRinging, "ATH\r", "\r\nOK\r\n", "hangup ", S::kRinging},
      {S::kOnline, "ATH1\r", "\r\nOK\r\n", "", S::kOnline},  // off hook: nothing to drop
      {S::kOnline, "ATZ\r", "\r\nOK\r\n", "hangup rearm ", S::kOnHook},
      {S::kOnHook, "AT&F\r", "\r\nOK\r\n", "rearm ", S::kOnHook},
      {S::kOnHook, "AT&F&C1\r", "\r\nOK\r\n", "rearm ", S::kOnHook},
      {S::kOnHook, "ATS7=45S7?\r", "\r\n045\r\n\r\nOK\r\n", "", S::kOnHook},
      {S::kOnHook, "ATI3\r", "\r\nVORTAN virtual modem\r\n\r\nOK\r\n", "", S::kOnHook},
      {S::kOnHook, "ATS0?\rA/", "\r\n000\r\n\r\nOK\r\n\r\n000\r\n\r\nOK\r\n", "", S::kOnHook},
      {S::kOnHook, "AT S0?\rA/", "\r\n000\r\n\r\nOK\r\n\r\n000\r\n\r\nOK\r\n", "", S::kOnHook},
      {S::kOnHook, "ATS0?\r\r", "\r\n000\r\n\r\nOK\r\n", "", S::kOnHook},  // no repeat on CR
      {S::kOnHook, "AATQ1\rAT\rATS0?\r", "", "", S::kOnHook},              // quiet: no words at all
      {S::kOnHook, "ATV0\rAT\rATG\rATA\r", "0\r0\r4\r3\r", "", S::kOnHook},
      {S::kOnline, "ATV0\rATO\r", "0\r10\r", "data ", S::kOnline},
      {S::kOnHook, "ATS3=33\rAT!ATS3=13!", "\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n", "", S::kOnHook},
      {S::kOnHook, "ATS5=64\rATX@H\r", "\r\nOK\r\n\r\nOK\r\n", "hangup ", S::kOnHook},  // S5 erases
  };
  for (const Case& c : cases) {
    Modem m;
    m.line.state = c.state;
    m.Type(c.typed);
    EXPECT_EQ(m.line.got, c.reply) << c.typed;
    EXPECT_EQ(m.line.calls, c.calls) << c.typed;
    EXPECT_EQ(m.line.state, c.after) << c.typed;
  }
}

TEST(AtCommandsTest, NumericConnectCodeFollowsTheRate) {
  struct Case {
    int rate;
    std::string code;
  } cases[] = {{1200, "5\r"}, {2400, "10\r"}, {4800, "11\r"}, {9600, "12\r"}, {14400, "1\r"}};
  for (const Case& c : cases) {
    Modem m(c.rate);
    m.Type("ATV0\r");
    m.line.got.clear();
    m.at.Report(ModemResult::kConnect);
    EXPECT_EQ(m.line.got, c.code) << c.rate;
  }
  Modem m(14400);
  m.at.Report(ModemResult::kConnect);
  m.at.Report(ModemResult::kRing);
  EXPECT_EQ(m.line.got, "\r\nCONNECT 14400\r\n\r\nRING\r\n");
}

TEST(AtCommandsTest, TheLinesRegistersAndTheirFactoryValues) {
  Modem m(2400, 300);
  EXPECT_EQ(m.at.EscapeCharacter(), '+');
  EXPECT_EQ(m.at.GuardMs(), 300);
  EXPECT_EQ(m.at.AnswerRings(), 0);
  m.Type("ATS2=200S12=255S0=3\r");
  EXPECT_EQ(m.at.EscapeCharacter(), 200);
  EXPECT_EQ(m.at.GuardMs(), 5100);
  EXPECT_EQ(m.at.AnswerRings(), 3);
  m.Type("ATZ\r");
  EXPECT_EQ(m.at.EscapeCharacter(), '+');
  EXPECT_EQ(m.at.GuardMs(), 300);
  EXPECT_EQ(m.at.AnswerRings(), 0);
  // A guard beyond what S12 holds is the most it holds.
  EXPECT_EQ(Modem(2400, 60000).at.GuardMs(), 5100);
}

// After the caller hangs up the host's own output meets the command state:
// nothing of it may come back until the host hangs up or resets.
TEST(AtCommandsTest, AMutedModemAnswersNothingUntilTheHostHangsUp) {
  struct Case {
    std::string unmute, reply;
  } cases[] = {
      {"ATH\r", "\r\nOK\r\n"},
      {"ATZ\r", "\r\nOK\r\n"},
      {"AT&F\r", "\r\nOK\r\n"},
      {"ATH1\r", ""},  // not a hang-up
  };
  for (const Case& c : cases) {
    Modem m;
    m.at.Mute();
    EXPECT_FALSE(m.at.Echoes());
    m.Type("AT\rATI\rATS0?\rATG\r");
    m.at.Report(ModemResult::kRing);
    EXPECT_EQ(m.line.got, "") << c.unmute;
    m.Type(c.unmute);
    EXPECT_EQ(m.line.got, c.reply) << c.unmute;
    EXPECT_EQ(m.at.Echoes(), !c.reply.empty()) << c.unmute;
  }
}

}  // namespace
}  // namespace vortan
