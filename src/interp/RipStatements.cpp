// The RIPscrip statements: one per command, each a template for the
// encoder (text/Ripscrip.h), and RIPVER, which asks the terminal for its
// version. RIPscrip goes out raw: caret codes, references and at-functions
// in it reach the terminal as written.
#include <string>
#include <string_view>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Port.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Ripscrip.h"

namespace vortan {

namespace {

// `SendRaw`: to the local screen and, while the port is open, the caller.
void SendRaw(Host& host, std::string_view text) {
  OutputTo(host, Side::kBoth, Form::kRaw, std::string(text));
}

// `SendRip`.
void SendRip(Host& host, std::string_view command_template) {
  EncodeRip(
      command_template, [&host] { return FetchArgument(host); },
      [&host](std::string_view part) { SendRaw(host, part); });
}

}  // namespace

// Statement, template. The level-1 and level-9 commands whose letter is
// ESC carry it as the second character.
#define RIP_STATEMENT(name, command_template) \
  void name(Host& host) {                     \
    SendRip(host, command_template);          \
  }

RIP_STATEMENT(StatementTextWin, "w222211")
RIP_STATEMENT(StatementViewport, "v2222")
RIP_STATEMENT(StatementResetWin, "*")
RIP_STATEMENT(StatementEraseWin, "e")
RIP_STATEMENT(StatementEraseView, "E")
RIP_STATEMENT(StatementGotoXy, "g22")
RIP_STATEMENT(StatementRipHome, "H")
RIP_STATEMENT(StatementEraseEol, ">")
RIP_STATEMENT(StatementRipColor, "c2")
RIP_STATEMENT(StatementSetPalette, "Q2222222222222222")
RIP_STATEMENT(StatementOnePalette, "a22")
RIP_STATEMENT(StatementWriteMode, "W2")
RIP_STATEMENT(StatementRipMove, "m22")
RIP_STATEMENT(StatementRipText, "T$")
RIP_STATEMENT(StatementTextXy, "@22$")
RIP_STATEMENT(StatementFontStyle, "Y22200")
RIP_STATEMENT(StatementPixel, "X22")
RIP_STATEMENT(StatementRipLine, "L2222")
RIP_STATEMENT(StatementRectangle, "R2222")
RIP_STATEMENT(StatementRipBar, "B2222")
RIP_STATEMENT(StatementCircle, "C222")
RIP_STATEMENT(StatementOval, "O222222")
RIP_STATEMENT(StatementFilledOval, "o2222")
RIP_STATEMENT(StatementArc, "A22222")
RIP_STATEMENT(StatementOvalArc, "V222222")
RIP_STATEMENT(StatementPieSlice, "I22222")
RIP_STATEMENT(StatementOvalPieSlice, "i222222")
RIP_STATEMENT(StatementBezier, "Z222222222")
RIP_STATEMENT(StatementRipFill, "F222")
RIP_STATEMENT(StatementLineStyle, "=242")
RIP_STATEMENT(StatementFillStyle, "S22")
RIP_STATEMENT(StatementFillPattern, "s222222222")
RIP_STATEMENT(StatementMouse, "1M222221100000$")
RIP_STATEMENT(StatementKillFields, "1K")
RIP_STATEMENT(StatementBeginText, "1T222200")
RIP_STATEMENT(StatementRegionText, "1t1$")
RIP_STATEMENT(StatementEndText, "1E")
RIP_STATEMENT(StatementGetImage, "1C22220")
RIP_STATEMENT(StatementPutImage, "1P2220")
RIP_STATEMENT(StatementWriteIcon, "1W0$")
RIP_STATEMENT(StatementLoadIcon, "1I222100$")
RIP_STATEMENT(StatementButtonStyle, "1B22242222222222000000")
RIP_STATEMENT(StatementButton, "1U2222210$")
RIP_STATEMENT(StatementDefine, "1D300$")
RIP_STATEMENT(StatementCopyRegion, "1G2222002")
RIP_STATEMENT(StatementReadScene, "1R00000000$")
RIP_STATEMENT(StatementFileQuery, "1F20000$")
RIP_STATEMENT(StatementNoMore, "#")
RIP_STATEMENT(StatementRipQuery,
              "1\x1b"
              "10000$")
RIP_STATEMENT(StatementEnterBlockMode,
              "9\x1b"
              "1120000$<>")

#undef RIP_STATEMENT

// The version query goes to the caller only; whatever the terminal sends
// back within a tenth of a second is its answer. A terminal without
// RIPscrip sends nothing. Keys the caller typed before the query are no
// answer: they are held for the next key reads.
void StatementRipVer(Host& host) {
  std::string answer;
  if (PortOpen(host)) {
    HoldWaitingKeys(host);
    RemoteWrite(host, "\x1b[0!");
    Pause(host, 0.1);
    int waiting = host.line.port->Pending(0);
    if (waiting > 0) answer = host.line.port->Read(waiting);
  }
  NoteCallerText(host, answer);
  PushArgument(host, std::move(answer));
}

}  // namespace vortan
