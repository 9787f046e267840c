// The caller's line: writes reach the side asked for in the form asked
// for, without the online state changing on the way, and the line holds
// file number 5 while the port is open.
#include <gtest/gtest.h>

#include <string>

#include "host/Host.h"
#include "platform/Files.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Output.h"

namespace vortan {
namespace {

TEST(CallerLineTest, AWriteReachesTheSideAskedInTheFormAsked) {
  static const std::string text = "^B@CHR(65)";
  const std::string expanded = "\x1b[1mA";
  struct {
    Side side;
    Form form;
    OnlineState line;  // kClosed: no port at all
    bool echo_off;
    std::string local, remote;
    std::string written = text;
  } cases[] = {
      {Side::kLocal, Form::kExpanded, OnlineState::kCaller, false, expanded, ""},
      {Side::kRemote, Form::kExpanded, OnlineState::kCaller, false, "", expanded},
      {Side::kBoth, Form::kExpanded, OnlineState::kCaller, false, expanded, expanded},
      {Side::kLocal, Form::kRaw, OnlineState::kCaller, false, text, ""},
      {Side::kRemote, Form::kRaw, OnlineState::kCaller, false, "", text},
      {Side::kBoth, Form::kRaw, OnlineState::kCaller, false, text, text},
      // The modem's own talk while waiting for a call: an open port is a side.
      {Side::kRemote, Form::kRaw, OnlineState::kOpen, false, "", text},
      {Side::kBoth, Form::kExpanded, OnlineState::kClosed, false, expanded, ""},
      // ECHO OFF silences what is expanded, not the bytes written as they are.
      {Side::kBoth, Form::kExpanded, OnlineState::kCaller, true, "", ""},
      {Side::kLocal, Form::kExpanded, OnlineState::kCaller, true, "", ""},
      {Side::kBoth, Form::kRaw, OnlineState::kCaller, true, text, text},
      // One character is never expanded, whatever the side.
      {Side::kRemote, Form::kExpanded, OnlineState::kCaller, false, "", "^", "^"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    test::TestHost t;
    auto owned = std::make_unique<test::FakePort>();
    test::FakePort* port = owned.get();
    if (c.line != OnlineState::kClosed) {
      OpenPort(t.host(), std::move(owned));
      SetOnlineState(t.host(), c.line);
    }
    t.host().output.echo_suppressed = c.echo_off;
    OutputTo(t.host(), c.side, c.form, c.written);
    EXPECT_EQ(t.console().TakeOutput(), c.local);
    if (c.line != OnlineState::kClosed) {
      EXPECT_EQ(port->sent, c.remote);
    }
    EXPECT_EQ(t.host().line.online, c.line);
  }
}

TEST(CallerLineTest, TheOpenPortHoldsFileNumberFive) {
  test::TestHost t;
  Host& h = t.host();
  for (int n = 1; n <= 4; ++n)
    h.files.Put(n, File::Open(t.dir().File("F" + std::to_string(n)), FileMode::kOutput));
  EXPECT_EQ(h.files.FreeNumber(), 5);
  OpenPort(h, std::make_unique<test::FakePort>());
  EXPECT_EQ(h.line.online, OnlineState::kOpen);
  EXPECT_TRUE(PortOpen(h));
  EXPECT_EQ(h.files.FreeNumber(), 6);
  SetOnlineState(h, OnlineState::kCaller);
  ClosePort(h);
  EXPECT_EQ(h.line.online, OnlineState::kClosed);
  EXPECT_FALSE(PortOpen(h));
  EXPECT_EQ(h.line.port, nullptr);
  EXPECT_EQ(h.files.FreeNumber(), 5);
  EXPECT_EQ(PortPending(h), 0);
}

}  // namespace
}  // namespace vortan
