// ITEM, WINDOW, MENU and XMENU over the item table, the light bar with its
// keys and idle timers, and the GO prompt. Every box is drawn through the
// output path, so the local screen shows what the caller sees.
#include "term/Menus.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "term/IdleTimers.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"
#include "text/Number.h"

namespace vortan {

namespace {

// The 51st key the light bar does not understand ends the call.
constexpr int kUnrecognisedLimit = 50;
constexpr char kLineBreak[] = "\r\n";

struct FrameChars {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr FrameChars kWindowFrame{'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'};
constexpr FrameChars kMenuFrame{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

// The interior: top row, left column, bottom row, right column.
struct Box {
  int top = 0, left = 0, bottom = 0, right = 0;
  int Width() const { return right - left + 1; }
  // Items 1 to this are drawn, the last of them on the bottom frame row.
  int ItemRows() const { return bottom - top; }
};

Box FetchBox(Host& host) {
  Box box;
  box.top = WholeArgument(FetchArgument(host));
  box.left = WholeArgument(FetchArgument(host));
  box.bottom = WholeArgument(FetchArgument(host));
  box.right = WholeArgument(FetchArgument(host));
  // A box taller than the item table would draw items past its end.
  if (box.ItemRows() >= MenuState::kItems) RaiseError(9, 5302);
  return box;
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + InsertedNumberText(std::abs(row), 7) + ";" +
         InsertedNumberText(std::abs(column), 7) + "f";
}

std::string Repeated(int count, char c) {
  return std::string(size_t(std::max(count, 0)), c);
}

// The text padded with blanks and cut to `width` characters.
std::string Fitted(const std::string& text, int width) {
  if (width <= 0) return {};
  std::string out = text.substr(0, size_t(width));
  out.resize(size_t(width), ' ');
  return out;
}

int FloorHalf(int value) {
  return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

std::string& GlobalString(Host& host, int index) {
  return host.session.entries[size_t(index)];
}

// A session text as a piece of a shown text, with its caller's bytes.
MarkedText& AddGlobal(MarkedText& line, Host& host, int index) {
  return line.Add(GlobalString(host, index), host.session.marks[size_t(index)]);
}

void ClearItem(Host& host, int i) {
  host.menus.items[size_t(i)].clear();
  host.menus.item_marks[size_t(i)].clear();
}

enum class ItemUse { kEmpty, kKeep, kLightBar };

// The interior and side lines, one positioned text per row, with items 1
// upward from the fourth row. Returns the number of non-empty items drawn.
int DrawRows(Host& host, const Box& box, const FrameChars& frame, ItemUse use) {
  auto& items = host.menus.items;
  const std::string side(1, frame.vertical);
  int shown = 0;
  for (int k = 0; k <= box.ItemRows() + 2; ++k) {
    MarkedText line;
    line.Add(CursorTo(box.top - 1 + k, box.left - 1) + side);
    if (k < 3) {
      line.Add(Repeated(box.Width(), ' '));
    } else {
      int i = k - 2;
      std::string& item = items[size_t(i)];
      TextMarks& marks = host.menus.item_marks[size_t(i)];
      int width = box.right - box.left - 1;
      line.Add("  ").Add(Fitted(item, width), marks.Slice(0, size_t(std::max(width, 0))));
      if (use == ItemUse::kEmpty) {
        ClearItem(host, i);
      } else if (use == ItemUse::kLightBar && !item.empty()) {
        // The stored item places itself, so the bar can redraw it alone.
        ++shown;
        MarkedText placed;
        placed.Add(CursorTo(box.top + i + 1, box.left + 2)).Add(item, marks);
        item = std::move(placed.text);
        marks = std::move(placed.marks);
      }
    }
    line.Add(side);
    OutputText(host, std::move(line.text), line.marks);
  }
  return shown;
}

void PutAt(Host& host, int row, int column, const std::string& text, const TextMarks& marks = {}) {
  PositionCursor(host, row, column);
  OutputText(host, text, marks);
}

void DrawCornersAndLines(Host& host, const Box& box, const FrameChars& frame) {
  PutAt(host, box.top - 1, box.left - 1, std::string(1, frame.top_left));
  PutAt(host, box.top - 1, box.right + 1, std::string(1, frame.top_right));
  PutAt(host, box.bottom + 1, box.left - 1, std::string(1, frame.bottom_left));
  PutAt(host, box.bottom + 1, box.right + 1, std::string(1, frame.bottom_right));
  PutAt(host, box.top - 1, box.left, Repeated(box.Width(), frame.horizontal));
  PutAt(host, box.bottom + 1, box.left, Repeated(box.Width(), frame.horizontal));
}

void DrawTitle(Host& host, const Box& box, const std::string& title, const TextMarks& marks) {
  int column = (box.left - 1) + FloorHalf(box.right - box.left + 2) - int(title.size() / 2);
  PutAt(host, box.top, column, title, marks);
}

bool LightBarAccepts(char c) {
  static constexpr std::string_view kKeys = "X0123456789ABCD+- ";
  return c == '\r' || c == 'x' || c == 'G' || c == 7 || kKeys.find(c) != std::string_view::npos;
}

// The local cursor keys arrive as a scan code; up and down move the bar as
// the caller's ANSI cursor keys do, left and right count as unrecognised.
char ScanCodeKey(int scan) {
  switch (scan) {
    case 72:
      return 'A';
    case 80:
      return 'B';
    case 77:
      return 'C';
    case 75:
      return 'D';
    default:
      return 0;
  }
}

// The next key the light bar acts on, or the empty text when the bar must
// be drawn again (messages were shown or the inactivity prompt ran). Keys
// it does not know are dropped as if none had come. Waits block in the
// platform; a lost carrier ends the call in `ReadKey`.
std::string LightBarKey(Host& host, IdleTimers& timers) {
  InputState& in = host.input;
  for (;;) {
    std::string key = ReadKey(host);
    if (key.empty() && in.pending_scan >= 0) {
      char mapped = ScanCodeKey(in.pending_scan);
      in.pending_scan = -1;
      if (mapped) key = std::string(1, mapped);
    }
    if (!key.empty() && LightBarAccepts(key[0])) return key;
    if (timers.Run() != IdleEvent::kNothing) return {};
    if (key.empty()) timers.Wait();
  }
}

// XMENU without cursor positioning: a numbered list and a typed answer.
std::string TtyLightBar(Host& host, const Box& box, const MarkedText& title, int& shown) {
  auto& items = host.menus.items;
  MarkedText head = title;
  AddGlobal(head.Add(" ("), host, 1).Add(")").Add(kLineBreak);
  OutputText(host, std::move(head.text), head.marks);
  OutputText(host, kLineBreak);
  for (int i = 1; i <= box.ItemRows(); ++i) {
    const std::string& item = items[size_t(i)];
    int width = box.right - box.left - 1;
    MarkedText line;
    line.Add("  ")
        .Add(Fitted(item, width),
             host.menus.item_marks[size_t(i)].Slice(0, size_t(std::max(width, 0))))
        .Add("  ")
        .Add(kLineBreak);
    OutputText(host, std::move(line.text), line.marks);
    if (!item.empty()) ++shown;
  }
  for (;;) {
    OutputText(host, "Select (1-" + InsertedNumberText(shown, 7) + ") --> ");
    std::string answer = ReadLine(host);
    if (answer.empty() || answer == "X" || answer == "x") return "0";
    double value = NumericValue(answer);
    if (value >= 1 && value <= shown) return answer;
  }
}

std::string AnsiLightBar(Host& host, const Box& box, const MarkedText& title, int& shown) {
  auto& items = host.menus.items;
  auto& item_marks = host.menus.item_marks;
  InputState& in = host.input;
  shown = DrawRows(host, box, kMenuFrame, ItemUse::kLightBar);
  DrawCornersAndLines(host, box, kMenuFrame);
  MarkedText name;
  AddGlobal(AddGlobal(name.Add("^0^B^b["), host, 1).Add("]^0^B"), host, 4);
  PutAt(host, box.top - 1, box.left, name.text, name.marks);
  if (!title.text.empty()) DrawTitle(host, box, title.text, title.marks);

  auto draw_bar = [&](int item) {
    MarkedText line;
    line.Add(" ^0^I^B").Add(items[size_t(item)], item_marks[size_t(item)]);
    OutputText(host, std::move(line.text), line.marks);
  };
  auto draw_plain = [&](int item) {
    MarkedText line;
    AddGlobal(line.Add("^0^B"), host, 4).Add(items[size_t(item)], item_marks[size_t(item)]);
    OutputText(host, std::move(line.text), line.marks);
  };
  const int last = std::max(shown, 1);  // item 0 is never shown
  int current = 1;
  int unrecognised = 0;
  bool exit_key = false;
  IdleTimers timers(host, kLightBarRules);
  for (;;) {
    timers.Restart();
    draw_bar(current);
    bool leave = false;
    while (!leave) {
      std::string key = LightBarKey(host, timers);
      if (key.empty()) break;  // timers restart, bar drawn again
      char c = key[0];
      int digit = (c >= '0' && c <= '9') ? c - '0' : -1;
      if (c == '\r' || c == 'X' || c == 'x') {
        exit_key = c != '\r';
        leave = true;
      } else if (c == 'G' || c == 7) {
        in.go_prompt = true;
        leave = true;
      } else if (digit >= 1 && digit <= shown) {
        // A digit selects and confirms at once.
        draw_plain(current);
        current = digit;
        draw_bar(current);
        leave = true;
      } else {
        draw_plain(current);
        if (digit > shown) current = 1;
        if (c == ' ' || c == '+' || c == 'B') {
          current = current >= last ? 1 : current + 1;
        } else if (c == '-' || c == 'A') {
          current = current <= 1 ? last : current - 1;
        } else if (++unrecognised > kUnrecognisedLimit) {
          RaiseError(1, 5304);
        }
        draw_bar(current);
      }
    }
    if (!leave) continue;
    if (in.go_prompt) {
      GoPrompt(host);
      if (!in.go_prompt) continue;  // nothing ran: back to the bar
      in.go_prompt = false;
    }
    break;
  }
  return NumberText(exit_key ? 0 : current, 7);
}

// Writes a text the caller typed without expanding it, so a typed name
// cannot run at-functions or variable references.
void SendTyped(Host& host, const std::string& text) {
  if (host.output.echo_suppressed) return;
  OutputTo(host, Side::kBoth, Form::kRaw, text);
}

}  // namespace

std::string GoNameStatement(Host& host, const std::string& name) {
  // A name with "." would be read as a record-map field and raise error
  // 103; no GO name can hold one, so a caller's typo is simply not found.
  if (name.find('.') != std::string::npos) return {};
  return LookupVariable(host, "$$" + name + "$$");
}

void GoPrompt(Host& host) {
  InputState& in = host.input;
  MenuState& menus = host.menus;
  // The flag stays clear while the name is read and the target runs, so
  // their own inputs are not ended by it; it is set once a target ran.
  in.go_prompt = false;
  if (menus.go_prompt_open) return;
  menus.go_prompt_open = true;
  struct Close {
    MenuState& m;
    ~Close() { m.go_prompt_open = false; }
  } close{menus};

  const bool tty = host.output.terminal_mode != 0;
  if (tty) {
    OutputText(host, std::string(kLineBreak) + "Enter program name to GO:");
  } else {
    ExecuteStatement(host, "prompt '@SCP()^B^G^y@CHR(7)'");
    ExecuteStatement(host, "window 20,30,20,50;'GO:_______________'");
    ExecuteStatement(host, "locate 20,34");
  }
  std::string name = ReadLine(host);
  if (name.empty()) return;
  std::string statement = GoNameStatement(host, name);
  if (statement.empty()) {
    if (tty) {
      OutputText(host, kLineBreak);
      SendTyped(host, name);
      OutputText(host, std::string(" PROGRAM NOT FOUND!") + kLineBreak);
    } else {
      ExecuteStatement(host, "PROMPT '^R^w'");
      ExecuteStatement(host, "WINDOW 20,20,20,60;'PROGRAM NOT FOUND!'");
    }
    OutputText(host, "\a\a\a");
    Pause(host, 2);
    return;
  }
  ExecuteStatement(host, std::move(statement));
  if (!tty) ExecuteStatement(host, "prompt '@RCP()'");
  in.go_prompt = true;
}

void StatementItem(Host& host) {
  int number = WholeArgument(FetchArgument(host));
  TextMarks marks;
  std::string text = FetchArgument(host, marks);
  if (number < 0 || number >= MenuState::kItems) RaiseError(9, 5301);
  host.menus.items[size_t(number)] = std::move(text);
  host.menus.item_marks[size_t(number)] = std::move(marks);
}

void StatementWindow(Host& host) {
  Box box = FetchBox(host);
  TextMarks title_marks;
  std::string title = FetchArgument(host, title_marks);
  if (host.output.terminal_mode != 0) {
    // A list without positioning; the items stay for the next box.
    OutputText(host, title + kLineBreak, title_marks);
    for (int i = 1; i <= box.ItemRows(); ++i)
      OutputText(host, host.menus.items[size_t(i)] + kLineBreak, host.menus.item_marks[size_t(i)]);
    return;
  }
  DrawRows(host, box, kWindowFrame, ItemUse::kEmpty);
  DrawCornersAndLines(host, box, kWindowFrame);
  DrawTitle(host, box, title, title_marks);
}

// MENU has no unpositioned form: its rows carry their own cursor sequences
// in either terminal mode.
void StatementMenu(Host& host) {
  Box box = FetchBox(host);
  TextMarks title_marks;
  std::string title = FetchArgument(host, title_marks);
  DrawRows(host, box, kMenuFrame, ItemUse::kEmpty);
  DrawCornersAndLines(host, box, kMenuFrame);
  MarkedText name;
  AddGlobal(name.Add("["), host, 1).Add("]");
  PutAt(host, box.top - 1, box.left, name.text, name.marks);
  DrawTitle(host, box, title, title_marks);
  PutAt(host, box.bottom, box.left + 1, " Select --> ");
  PushArgument(host, ReadLine(host));
}

void StatementXmenu(Host& host) {
  Box box = FetchBox(host);
  MarkedText title;
  title.text = FetchArgument(host, title.marks);
  std::string& colours = GlobalString(host, 4);
  if (colours.empty()) {
    colours = kDefaultMenuColours;
    host.session.marks[4].clear();
  }
  OutputText(host, colours, host.session.marks[4]);
  int shown = 0;
  std::string result = host.output.terminal_mode != 0 ? TtyLightBar(host, box, title, shown)
                                                      : AnsiLightBar(host, box, title, shown);
  for (int i = 1; i <= shown; ++i) ClearItem(host, i);
  PushArgument(host, std::move(result));
}

}  // namespace vortan
