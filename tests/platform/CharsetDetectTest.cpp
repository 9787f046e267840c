// Finding out at the start of a call whether the caller's terminal shows
// UTF-8 or CP437: the telnet CHARSET and TERMINAL-TYPE answers, the
// cursor-position probe, a terminal that answers nothing, and the keys
// typed meanwhile. The codec runs on a clock the test moves.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Telnet.h"

namespace vortan {
namespace {

const std::string kIac = "\xFF";
const std::string kSb = "\xFF\xFA";
const std::string kSe = "\xFF\xF0";
const std::string kProbe = "\x1b[6n\xC3\xA9\x1b[6n";

std::string Report(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R";
}

// Answers of a telnet client to the host's offers, option by option.
const std::string kAgrees("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00", 12);
const std::string kRefusesCharset("\xFF\xFE\x2A", 3);
const std::string kRefusesTerminalType("\xFF\xFC\x18", 3);
const std::string kTakesTerminalType("\xFF\xFB\x18", 3);
const std::string kTakesCharset("\xFF\xFD\x2A", 3);
std::string TerminalTypeIs(const std::string& name) {
  return kSb + "\x18" + std::string(1, '\0') + name + kSe;
}
std::string CharsetAccepted(const std::string& name) {
  return kSb + "\x2A\x02" + name + kSe;
}

struct Line {
  explicit Line(bool telnet, Charset charset = Charset::kDetect)
      : codec(
            telnet, charset, [this](std::string_view b) { sent.append(b); },
            [this] { return now; }) {
    codec.Start();
  }
  void Receive(const std::string& bytes) { codec.Decode(bytes, keys); }
  void At(long long ms) {
    now = ms;
    codec.Tick(keys);
  }
  long long now = 1000;
  LineCodec codec;
  std::string sent;
  std::string keys;
};

TEST(CharsetDetectTest, TelnetAnswersDecideWithoutTheProbe) {
  struct Case {
    const char* name;
    std::string answers;
    bool utf8;
  } cases[] = {
      {"CHARSET accepts UTF-8", kTakesCharset + kRefusesTerminalType + CharsetAccepted("UTF-8"),
       true},
      {"CHARSET accepts IBM437", kTakesCharset + kRefusesTerminalType + CharsetAccepted("IBM437"),
       false},
      {"a BBS terminal type", kRefusesCharset + kTakesTerminalType, false},
      {"a terminal type naming UTF-8", kRefusesCharset + kTakesTerminalType, true},
  };
  for (const Case& c : cases) {
    Line line(true);
    std::string offers = line.sent;
    EXPECT_NE(offers.find("\xFF\xFB\x2A"), std::string::npos) << c.name;  // WILL CHARSET
    EXPECT_NE(offers.find("\xFF\xFD\x18"), std::string::npos) << c.name;  // DO TERMINAL-TYPE
    line.sent.clear();
    line.Receive(kAgrees + c.answers);
    if (c.answers.find(kTakesTerminalType) != std::string::npos) {
      EXPECT_EQ(line.sent, kSb + "\x18\x01" + kSe) << c.name;  // SEND
      line.sent.clear();
      line.Receive(TerminalTypeIs(c.utf8 ? "xterm-utf-8" : "ansi-bbs"));
    }
    EXPECT_FALSE(line.codec.Detecting()) << c.name;
    EXPECT_EQ(line.codec.utf8(), c.utf8) << c.name;
    EXPECT_EQ(line.sent.find("\x1b["), std::string::npos) << c.name << ": no probe";
    EXPECT_EQ(line.keys, "") << c.name;
  }
}

// The probe: é between two cursor-position requests. One column is UTF-8,
// two are CP437; what it printed is blanked and the cursor put back.
TEST(CharsetDetectTest, TheCursorProbeDecidesWhatTelnetLeftOpen) {
  struct Case {
    const char* name;
    bool telnet;
    int first_column, second_column;
    bool utf8;
  } cases[] = {
      {"UTF-8 terminal", true, 1, 2, true},
      {"CP437 terminal", true, 1, 3, false},
      {"UTF-8 without telnet", false, 7, 8, true},
      {"CP437 without telnet", false, 7, 9, false},
      {"a moved cursor tells nothing", true, 1, 5, false},
  };
  for (const Case& c : cases) {
    Line line(c.telnet);
    if (c.telnet) {
      EXPECT_EQ(line.sent.find(kProbe), std::string::npos) << c.name << ": telnet first";
      line.Receive(kAgrees + kRefusesCharset + kTakesTerminalType);
      line.Receive(TerminalTypeIs("XTERM-256COLOR"));
    }
    ASSERT_NE(line.sent.find(kProbe), std::string::npos) << c.name;
    EXPECT_TRUE(line.codec.Detecting()) << c.name;
    line.sent.clear();
    line.Receive(Report(3, c.first_column) + Report(3, c.second_column));
    EXPECT_FALSE(line.codec.Detecting()) << c.name;
    EXPECT_EQ(line.codec.utf8(), c.utf8) << c.name;
    std::string home = "\x1b[3;" + std::to_string(c.first_column) + "H";
    EXPECT_EQ(line.sent, home + "  " + home) << c.name;
    EXPECT_EQ(line.keys, "") << c.name;
  }
}

// Nothing comes back: the probe goes out once the telnet answers are
// overdue, and the second is up with the port's own setting.
TEST(CharsetDetectTest, ASilentCallerGetsTheSettingWithinASecond) {
  for (bool telnet : {true, false}) {
    Line line(telnet);
    long long start = line.now;
    line.At(start + LineCodec::kTelnetAnswerMs - 1);
    EXPECT_EQ(line.sent.find(kProbe) != std::string::npos, !telnet) << telnet;
    line.At(start + LineCodec::kTelnetAnswerMs);
    EXPECT_NE(line.sent.find(kProbe), std::string::npos) << telnet;
    EXPECT_TRUE(line.codec.Detecting()) << telnet;
    EXPECT_GT(line.codec.DetectWaitMs(), 0) << telnet;
    line.sent.clear();
    line.At(start + LineCodec::kDetectMs);
    EXPECT_FALSE(line.codec.Detecting()) << telnet;
    EXPECT_FALSE(line.codec.utf8()) << telnet;
    EXPECT_EQ(line.sent, "\b\b  \b\b") << telnet;  // blanks over either width
  }
}

// What the caller types before the decision waits and is then read in the
// code page decided; the reports never become keys, not even late ones,
// while keys that merely look like them stay keys.
TEST(CharsetDetectTest, KeysTypedMeanwhileAndReportsThatAreNoKeys) {
  struct Case {
    const char* name;
    std::string before, reports, after;
    std::string keys;
  } cases[] = {
      {"UTF-8 typed ahead", "Zo\xC3\xAB\r", Report(1, 1) + Report(1, 2), "!", "Zo\x89\r!"},
      {"CP437 typed ahead", "Zo\x89\r", Report(1, 1) + Report(1, 3), "!", "Zo\x89\r!"},
      {"keys between the reports", "", Report(1, 1) + "ab" + Report(1, 2), "", "ab"},
      {"a cursor key among the reports", "", Report(1, 1) + "\x1b[A" + Report(1, 2), "", "\x1b[A"},
      {"a report split across arrivals", "", "\x1b[1;1R\x1b[1", ";2R", ""},
      {"a lone Esc after the decision", "", Report(1, 1) + Report(1, 2), "\x1b", "\x1b"},
  };
  for (const Case& c : cases) {
    Line line(false);
    line.Receive(c.before);
    EXPECT_EQ(line.keys, "") << c.name << ": held";
    line.Receive(c.reports);
    line.Receive(c.after);
    EXPECT_FALSE(line.codec.Detecting()) << c.name;
    EXPECT_EQ(line.keys, c.keys) << c.name;
  }
  // Keys held until the second is up are read as CP437, and the reports
  // of a terminal that answered too late are still no keys.
  Line silent(false);
  silent.Receive("ab\xC3\xAB");
  silent.At(silent.now + LineCodec::kDetectMs);
  EXPECT_EQ(silent.keys, "ab\xC3\xAB");
  silent.Receive(Report(1, 1) + "c" + Report(1, 3) + "d");
  EXPECT_EQ(silent.keys,
            "ab\xC3\xAB"
            "cd");
}

// A client that asks the host to choose gets UTF-8 when it offers it.
TEST(CharsetDetectTest, ACharsetRequestFromTheCaller) {
  struct Case {
    std::string list;
    std::string reply;
    bool decided, utf8;
  } cases[] = {
      {";IBM437;UTF-8", kSb + "\x2A\x02UTF-8" + kSe, true, true},
      {" CP437 ISO-8859-1",
       kSb +
           "\x2A\x02"
           "CP437" +
           kSe,
       true, false},
      {";ISO-8859-1", kSb + "\x2A\x03" + kSe, false, false},
  };
  for (const Case& c : cases) {
    Line line(true);
    line.Receive(kAgrees + std::string("\xFF\xFB\x2A", 3));  // WILL CHARSET
    line.sent.clear();
    line.Receive(kSb + "\x2A\x01" + c.list + kSe);
    EXPECT_EQ(line.sent.substr(0, c.reply.size()), c.reply) << c.list;
    EXPECT_EQ(line.codec.Detecting(), !c.decided) << c.list;
    EXPECT_EQ(line.codec.utf8(), c.utf8) << c.list;
  }
}

// A line whose code page is set asks nothing and probes nothing.
TEST(CharsetDetectTest, ASetCodePageIsNotDetected) {
  for (Charset set : {Charset::kCp437, Charset::kUtf8}) {
    Line line(true, set);
    EXPECT_EQ(line.sent, std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12));
    EXPECT_FALSE(line.codec.Detecting());
    line.Receive(kTakesTerminalType + "k" + Report(1, 1));
    EXPECT_EQ(line.keys, "k" + Report(1, 1));
    EXPECT_EQ(line.codec.utf8(), set == Charset::kUtf8);
  }
  EXPECT_EQ(ChosenCharset(false, false), Charset::kDetect);
  EXPECT_EQ(ChosenCharset(true, false), Charset::kUtf8);
  EXPECT_EQ(ChosenCharset(false, true), Charset::kCp437);
}

}  // namespace
}  // namespace vortan
