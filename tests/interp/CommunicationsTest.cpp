// Communications and session statements: the port facts, ANSWER and
// CONFIG leaving for start-up, the CONNECT connection and SEND, XMODEM,
// on-line messages with their containment in the message directory, and
// the keywords that only take arguments or do nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/OnlineMessages.h"
#include "term/Output.h"

using namespace std::string_literals;

namespace vortan {
namespace {

// Runs statements through a TestHost, a host with a console, clock and directory of its own, and
// then checks what they left behind. Run hands back the output and RunError the error number, 0
// when there was none, while port, connection, session and file state is read straight from the
// host. googletest builds the fixture anew for each test, so nothing carries over between tests,
// but within one test each statement sees what the earlier ones changed. Message tests call
// MessageDirectory before anything that sends or delivers.
class CommunicationsTest : public ::testing::Test {
 protected:
  Host& host() { return t.host(); }
  // Counts directories as well as files, at any depth, so an equal count before and after shows
  // that nothing new appeared anywhere under the test directory, not only in OLM. Text appended to
  // an existing file would not change it.
  int Files() {
    int n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(t.dir().path())) {
      (void)e;
      ++n;
    }
    return n;
  }
  // On-line messages in C:\OLM\, the caller ALICE.
  void MessageDirectory() {
    // The directory has to exist beforehand, as OLM answers a missing one with error 76. Session
    // entry 1 serves both ways: it is the sender in "FROM ALICE:" and the name whose .OLM file is
    // delivered.
    std::filesystem::create_directory(t.dir().File("OLM"));
    host().config.olm_directory = "\\OLM\\";
    host().session.entries[1] = "ALICE";
  }
  test::TestHost t;
};

TEST_F(CommunicationsTest, PortFactsAreTexts) {
  SessionState& s = host().session_state;
  s.port_number = 2;
  s.port_open_string = "COM2:2400,N,8,1,ME,FE,DT";
  EXPECT_EQ(t.Run("PRINT PORT"), "2\r\n");  // no blank before it
  EXPECT_EQ(t.Run("PRINT PARM"), "COM2:2400,N,8,1,ME,FE,DT\r\n");
  EXPECT_EQ(t.Run("PRINT BAUD"), "2400\r\n");
  // A direct rate takes precedence over the open string. BAUD first gives 2400, the part between
  // the colon and the first comma, and then 19200 although the string has not changed.
  s.direct_rate = "19200";
  EXPECT_EQ(t.Run("PRINT BAUD"), "19200\r\n");
}

TEST_F(CommunicationsTest, AnswerChecksThePortAndRecyclesAfterTheStatement) {
  // A refused port must leave no restart request behind, so the flag is checked before the
  // accepted call sets it. The accepted name is kept in capitals: 'com2:' becomes COM2:.
  EXPECT_EQ(t.RunError("ANSWER 'COM5:'"), 57);
  EXPECT_FALSE(host().run.restart_request);
  EXPECT_EQ(t.RunError("ANSWER 'com2:'"), 0);
  EXPECT_EQ(host().command_line, "COM2:");
  EXPECT_TRUE(host().run.restart_request);

  // In the run loop the statement finishes, then start-up takes over.
  host().run.restart_request = false;
  host().config.system_prompt = "";
  // The PRINT after the colon belongs to the same typed line. Its output shows that Recycle leaves
  // the loop only when the whole line has run, and the request is cleared by then so that start-up
  // does not meet it again.
  t.console().Type("ANSWER 'COM3:':PRINT 'still here'\r");
  EXPECT_THROW(RunLoop(host()), Recycle);
  EXPECT_EQ(host().command_line, "COM3:");
  EXPECT_FALSE(host().run.restart_request);
  EXPECT_NE(t.console().TakeOutput().find("still here"), std::string::npos);
}

TEST_F(CommunicationsTest, ConfigDeletesTheConfigurationAndRestarts) {
  // The second pass has no configuration file to delete, and CONFIG must still restart instead of
  // reporting an error.
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    if (present) t.dir().Write("VORTAN.CFG", "2400\r\n");
    t.dir().Write("OPEN.TXT", "x");
    // An open file shows that CONFIG empties the file table before FullRestart is thrown. The
    // second pass also relies on this, since it puts a file under number 1 again.
    host().files.Put(1, File::Open(t.dir().File("OPEN.TXT"), FileMode::kInput));
    EXPECT_THROW(t.Run("CONFIG"), FullRestart);
    EXPECT_FALSE(t.dir().Exists("VORTAN.CFG"));
    EXPECT_EQ(host().files.Get(1), nullptr);
  }
}

TEST_F(CommunicationsTest, SendWithoutAConnectionSendsNothing) {
  EXPECT_EQ(t.Run("SEND 'ATZ;'"), "");
  EXPECT_FALSE(host().connect.active);
}

TEST_F(CommunicationsTest, SendWritesToAConnectedFileWithSemicolonsAsReturns) {
  t.Run("CONNECT 'MODEM.LOG'");
  EXPECT_TRUE(host().connect.active);
  // The connection sits under file number 6, so a script asking for a free number still gets 1.
  ASSERT_NE(host().files.Get(6), nullptr);
  EXPECT_EQ(host().files.FreeNumber(), 1);
  // Arguments are written one after another with nothing between them: 'ATDT;' gives ATDT and a
  // return, 'ATZ' and ';' together give ATZ and a return, '' adds nothing and 'x' ends the text.
  t.Run("SEND 'ATDT;' 'ATZ' ';' '' 'x'");
  t.Run("SEND ''");
  EXPECT_EQ(t.dir().Read("MODEM.LOG"), "ATDT\rATZ\rx");
  t.Run("DISCON");
  EXPECT_FALSE(host().connect.active);
  EXPECT_EQ(host().files.Get(6), nullptr);
  // After DISCON a SEND is dropped without an error, so the file keeps exactly what it had.
  t.Run("SEND 'more'");
  EXPECT_EQ(t.dir().Read("MODEM.LOG"), "ATDT\rATZ\rx");
}

TEST_F(CommunicationsTest, ConnectedDeviceTalksToTheLocalScreenOnly) {
  auto device = std::make_unique<test::FakePort>(&t.clock());
  // The host takes ownership of both ports below. The raw pointers stay usable for the checks only
  // as long as the host keeps the ports.
  test::FakePort* raw = device.get();
  auto caller = std::make_unique<test::FakePort>(&t.clock());
  test::FakePort* line = caller.get();
  OpenPort(host(), std::move(caller));
  SetOnlineState(host(), OnlineState::kCaller);
  // The connection is set up by hand, without CONNECT, so that a fake port can stand as the device
  // beside the caller's own port.
  host().connect.port = std::move(device);
  host().connect.active = true;
  raw->received = "RING\r\n";

  t.Run("SEND 'ATA;'");
  EXPECT_EQ(raw->sent, "ATA\r");
  EXPECT_EQ(line->sent, "");

  host().config.system_prompt = "";
  SetOnlineState(host(), OnlineState::kClosed);  // keys from the keyboard; the loop ends with them
  t.console().Type("PRINT 'next'\r");
  test::TestHost::Ending e = t.RunLoopUntilDone();
  EXPECT_STREQ(e.how, "input ended");
  EXPECT_NE(e.output.find("RING\r\n"), std::string::npos);
  EXPECT_EQ(raw->received, "");  // every waiting character was taken
  EXPECT_EQ(line->sent, "");
}

TEST_F(CommunicationsTest, ConnectedDeviceInputPrecedesTheStatement) {
  auto device = std::make_unique<test::FakePort>(&t.clock());
  device->received = "CONNECT 2400\r\n";
  host().connect.port = std::move(device);
  host().connect.active = true;
  host().config.system_prompt = "";
  t.console().Type("PRINT 'next'\r");
  test::TestHost::Ending e = t.RunLoopUntilDone();
  size_t device_at = e.output.find("CONNECT 2400\r\n");
  ASSERT_NE(device_at, std::string::npos);
  // The echo of the typed line has a quote after next, so "next\r\n" matches only what PRINT
  // wrote, and the order compared is that of device text and statement output.
  EXPECT_LT(device_at, e.output.find("next\r\n"));
}

TEST_F(CommunicationsTest, ConnectToADeviceThatCannotOpenFails) {
  host().env = [](const std::string& name) {
    return name == "VORTAN_COM3" ? "/nonexistent/ttyS9"s : ""s;
  };
  // Only a failure is required here, whatever its number. In both cases the connection must stay
  // inactive, or a later SEND would take it for an open one.
  EXPECT_NE(t.RunError("CONNECT 'COM3:2400,N,8,1'"), 0);
  EXPECT_FALSE(host().connect.active);
  EXPECT_EQ(t.RunError("CONNECT '\\NO\\SUCH\\DIR.TXT'"), 76);
  EXPECT_FALSE(host().connect.active);
}

TEST_F(CommunicationsTest, XmodemOutFailsAndOtherDirectionsDoNothing) {
  struct Case {
    const char* statement;
    const char* shown;
  } cases[] = {
      {"XMODEM OUT 'FILE.ZIP'", "Transfer unsuccessful\r\n"},
      {"XMODEM SIDEWAYS 'X'", ""},
      {"XMODEM", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(t.Run(c.statement), c.shown);
    // Even a direction that does nothing has to use up its arguments. Any left over would be taken
    // by the next word that reads them.
    EXPECT_EQ(host().interp.args.count, 0);
  }
}

TEST_F(CommunicationsTest, SessionSettings) {
  t.Run("GOD 3");
  EXPECT_EQ(host().session_state.privilege_level, 3);
  // The caret codes are stored as written and not expanded, which is why the entry still holds
  // ^B^g.
  t.Run("MENUCLR '^B^g'");
  EXPECT_EQ(host().session.entries[4], "^B^g");
  EXPECT_EQ(t.RunError("LOGOUT"), 1);
  EXPECT_EQ(t.RunError("RESET"), 1);
  // Words to the right run first, so CONF removes 'a' and 'b' before PRINT collects its arguments
  // and only x is left.
  EXPECT_EQ(t.Run("PRINT 'x' CONF 'a' 'b'"), "x\r\n");  // CONF takes its two
}

TEST_F(CommunicationsTest, ReservedKeywordsLeaveTheArgumentsAlone) {
  for (const char* k : {"TASK", "SUSPEND", "RESUME", "FINISHED", "STATUS", "FREETASK", "KILLTASK",
                        "SIGNAL", "DEVOTE", "DEPTH"}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.Run("PRINT "s + k + " 'a' 'b'"), "ab\r\n");
  }
}

TEST_F(CommunicationsTest, OlmAppendsAMessageLineForTheUser) {
  MessageDirectory();
  t.Run("OLM 'BOB' 'hello'");
  // The lower-case name reaches the same BOB.OLM, and the second message is added after the first
  // instead of replacing it.
  t.Run("OLM 'bob' 'again'");
  EXPECT_EQ(t.dir().Read("OLM/BOB.OLM"), "FROM ALICE:hello\r\nFROM ALICE:again\r\n");
}

TEST_F(CommunicationsTest, OlmSwitchesPollingWithoutWritingAFile) {
  MessageDirectory();
  int before = Files();
  t.Run("OLM '-1' ''");
  EXPECT_TRUE(host().input.olm_polling);
  // With -1, 0 or ON in place of a user the second argument is taken but not used, so 'ignored'
  // ends up in no file.
  t.Run("OLM '0' 'ignored'");
  EXPECT_FALSE(host().input.olm_polling);
  t.Run("OLM ON ''");
  EXPECT_TRUE(host().input.olm_polling);
  EXPECT_EQ(Files(), before);
}

TEST_F(CommunicationsTest, OlmWithoutItsDirectoryIsPathNotFound) {
  host().config.olm_directory = "\\MISSING\\";
  EXPECT_EQ(t.RunError("OLM 'BOB' 'hi'"), 76);
}

TEST_F(CommunicationsTest, OlmNamesCannotLeaveTheMessageDirectory) {
  MessageDirectory();
  // SUB really exists, so the names that point into it would lead to a usable path. They must fail
  // on the name itself, with 64, and not because a directory is missing.
  std::filesystem::create_directory(t.dir().File("OLM/SUB"));
  int before = Files();
  // The names cover parent steps, both kinds of slash, drives, control characters, wildcards and
  // the empty name. "A\x01" and "B" are separate literals because \x01B would be read as one hex
  // escape.
  for (const char* name : {"..\\EVIL", "..", "SUB\\BOB", "SUB/BOB", "/ETC/X", "C:BOB", "D:\\X",
                           "A\x01"
                           "B",
                           "BOB\r\n", "*", "B?B", ""}) {
    SCOPED_TRACE(name);
    host().variables.Clear();
    // Going through a variable lets control characters and line ends reach OLM without being part
    // of the statement text.
    AssignVariable(host(), "WHO", name);
    EXPECT_EQ(t.RunError("OLM WHO 'hi'"), 64);
  }
  EXPECT_EQ(Files(), before);
}

TEST_F(CommunicationsTest, DeliveryShowsEachMessageOnRow22AndDeletesTheFile) {
  MessageDirectory();
  // The mixed-case name must still find JOE.OLM.
  host().session.entries[1] = "Joe";
  t.dir().Write("OLM/JOE.OLM", "FROM ANN:hi\r\nFROM BOB:x':LOGOUT:PRINT '\r\n");
  double start = t.clock().monotonic;
  EXPECT_TRUE(DeliverMessages(host()));
  std::string shown = t.console().TakeOutput();
  EXPECT_EQ(shown.substr(0, 1), "\a");
  // Each line lands on row 22 from column 1; a quote in a message is text,
  // never the end of a statement.
  EXPECT_EQ(t.console().screen.RowText(22).substr(0, 26), "FROM BOB:x':LOGOUT:PRINT '");
  EXPECT_NE(shown.find("FROM ANN:hi"), std::string::npos);
  EXPECT_NEAR(t.clock().monotonic - start, 4, 0.1);  // 2 seconds a message
  EXPECT_FALSE(t.dir().Exists("OLM/JOE.OLM"));
  // With the file gone, a second call reports nothing delivered and does not even sound the bell.
  EXPECT_FALSE(DeliverMessages(host()));
  EXPECT_EQ(t.console().TakeOutput(), "");
}

TEST_F(CommunicationsTest, DeliveryInTtyModeStartsWithALineBreak) {
  MessageDirectory();
  host().output.terminal_mode = -1;
  t.dir().Write("OLM/ALICE.OLM", "FROM ANN:hi\r\n");
  EXPECT_TRUE(DeliverMessages(host()));
  EXPECT_EQ(t.console().TakeOutput().substr(0, 3), "\a\r\n");
}

TEST_F(CommunicationsTest, DeliveryIgnoresACallerNameThatLeavesTheDirectory) {
  MessageDirectory();
  // Both files exist, so a name that slipped through would find something to show. Unlike OLM,
  // delivery raises no error for such a name but returns false and leaves the files in place.
  t.dir().Write("X.OLM", "FROM ANN:outside\r\n");
  t.dir().Write("OLM/SUB/X.OLM", "FROM ANN:below\r\n");
  for (const char* name : {"..\\X", "SUB\\X", "C:\\X", ""}) {
    SCOPED_TRACE(name);
    host().session.entries[1] = name;
    EXPECT_FALSE(DeliverMessages(host()));
  }
  EXPECT_TRUE(t.dir().Exists("X.OLM"));
  EXPECT_TRUE(t.dir().Exists("OLM/SUB/X.OLM"));
}

TEST_F(CommunicationsTest, LineInputDeliversWhilePollingIsOn) {
  MessageDirectory();
  t.Run("OLM 'ALICE' 'note to self'");
  t.console().Type("\r");
  ReadLine(host());
  EXPECT_TRUE(t.dir().Exists("OLM/ALICE.OLM"));  // polling is off
  t.Run("OLM ON ''");
  // Earlier output is dropped so that the search below sees only what this ReadLine shows.
  t.console().TakeOutput();
  t.console().Type("\r");
  ReadLine(host());
  EXPECT_NE(t.console().TakeOutput().find("FROM ALICE:note to self"), std::string::npos);
  EXPECT_FALSE(t.dir().Exists("OLM/ALICE.OLM"));
}

TEST_F(CommunicationsTest, MessageForAnIdleCallerArrivesAtTheNextPoll) {
  MessageDirectory();
  host().session.entries[1] = "JOE";
  host().input.olm_polling = true;
  auto caller = std::make_unique<test::FakePort>(&t.clock());
  test::FakePort* line = caller.get();
  OpenPort(host(), std::move(caller));
  SetOnlineState(host(), OnlineState::kCaller);
  // An empty keyboard must not end the input here, because the return that finishes the line comes
  // from the caller's port.
  t.console().ended_when_empty = false;
  double start = t.clock().monotonic;
  // Another node leaves a message 3 seconds into the wait; the caller
  // presses Enter at 30 seconds.
  line->ReceiveAt(start + 3, "");
  line->ReceiveAt(start + 30, "\r");
  t.console().TypeAt(start + 3, "");
  t.dir().Write("OLM/JOE.OLM", "FROM ANN:hi\r\n");
  // The message is shown during the wait but does not become part of the line, which is still
  // empty when the return arrives.
  EXPECT_EQ(ReadLine(host()), "");
  EXPECT_NE(line->sent.find("FROM ANN:hi"), std::string::npos);
  EXPECT_FALSE(t.dir().Exists("OLM/JOE.OLM"));
}

}  // namespace
}  // namespace vortan
