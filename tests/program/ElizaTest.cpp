// The ELIZA conversation: a fixed dialogue with its exact replies (keyword
// order, rotation, conjugated templates, the repeat check, the elaborate
// answer), the colours, the ways out, and the caller's words kept as typed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"

namespace vortan {
namespace {

// What a plain terminal shows: control sequences and CRs taken out.
std::string Plain(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      continue;
    }
    if (bytes[i] != '\r') out += bytes[i];
  }
  return out;
}

const char kOpening[] =
    "ELIZA\n"
    "A listener who answers in questions\n"
    "********************************\n"
    "\n"
    "ELIZA: HI! I'M ELIZA. WHAT'S YOUR PROBLEM?\n";

TEST(ElizaTest, Transcript) {
  // Each typed line and the reply it gets.
  const std::vector<std::pair<std::string, std::string>> dialogue = {
      {"HELLO", "ELIZA: HOW DO YOU DO ...PLEASE STATE YOUR PROBLEM."},
      {"I FEEL SAD", "DO YOU OFTEN FEEL SAD   "},
      // Nothing after the keyword; the reply still turns the rotation, and
      // the line is not remembered for the repeat check.
      {"I FEEL ", " ELIZA: YOU WILL HAVE TO ELABORATE MORE FOR ME TO HELP YOU"},
      {"I FEEL ", " ELIZA: YOU WILL HAVE TO ELABORATE MORE FOR ME TO HELP YOU"},
      {"I FEEL OK", "DO YOU OFTEN FEEL OK   "},  // back to the range's first reply
      {"YOU ARE MY FRIEND", "WHAT MAKES YOU THINK I AM YOUR FRIEND   "},
      {"YOU ARE MY FRIEND", "PLEASE DON'T REPEAT YOURSELF!"},
      {"YOU'RE ANNOYING ME", "DOES IT PLEASE YOU TO BELIEVE I AM ANNOYING YOU   "},
      {"I AM SAD", "DID YOU COME TO ME BECAUSE YOU ARE SAD   "},
      // YOU ARE comes before I'M in the table, though later in the line.
      {"I'M SAD BECAUSE YOU ARE AWAY", "PERHAPS YOU WOULD LIKE TO BE AWAY   "},
      {"WHY DON'T YOU HELP ME", "DO YOU REALLY BELIEVE I DON'T HELP YOU   "},
      {"i feel sad", "ELIZA: SAY, DO YOU HAVE ANY PSYCHOLOGICAL PROBLEMS?"},
      {"hmm", "ELIZA: WHAT DOES THAT SUGGEST TO YOU?"},
      {"whatever", "ELIZA: I SEE."},
      {"I KNOW", "ELIZA: ARE YOU SAYING NO JUST TO BE NEGATIVE?"},  // NO inside KNOW
      {"YOUR CAR IS RED", "WHY ARE YOU CONCERNED ABOUT MY CAR IS RED   "},
      {"YOU LIKE CATS", "ELIZA: WE WERE DISCUSSING YOU--NOT ME."},
      {"YOU TOLD ME I WAS WRONG", "OH, I TOLD YOU YOU WERE WRONG   "},
      // "!" goes after the swap, so YOU! stays YOU.
      {"I WANT YOU!", "WHAT WOULD IT MEAN TO YOU IF YOU GOT YOU   "},
      {"WELL GOODBYE", "ELIZA: GOODBYE!"},
  };
  ASSERT_EQ(dialogue.size(), 20u);
  test::TestHost t;
  std::string keys, expected = kOpening;
  for (const auto& [typed, reply] : dialogue) {
    keys += typed + "\r";
    expected += typed + "\n" + reply + "\n";
  }
  t.console().Type(keys + "PRINT 'after'\r");
  std::string shown = Plain(t.Run("ELIZA"));
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(t.console().keys.empty());  // the conversation ended at GOODBYE
}

TEST(ElizaTest, ColoursAndTheUncolouredTemplates) {
  test::TestHost t;
  t.console().Type("HELLO\rI FEEL SAD\rSHUT UP\r");
  std::string raw = t.Run("ELIZA");
  EXPECT_NE(raw.find("\x1b[0m\x1b[1mELIZA\r\n"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[36mA listener"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[35mELIZA: HOW DO YOU DO ...PLEASE STATE YOUR PROBLEM.\x1b[37m\r\n"),
            std::string::npos);
  EXPECT_NE(raw.find("I FEEL SAD\r\nDO YOU OFTEN FEEL SAD   \r\n"), std::string::npos);
  EXPECT_NE(raw.find("\x1b[35mELIZA: O.K. IF YOU FEEL THAT WAY I'LL SHUT UP....\x1b[37m\r\n"),
            std::string::npos);
}

// The tables start afresh with each conversation: the rotation too.
TEST(ElizaTest, EachConversationStartsTheRotationAgain) {
  test::TestHost t;
  for (int round = 0; round < 2; ++round) {
    t.console().Type("xx\ryy\rBYE\r");
    std::string shown = Plain(t.Run("ELIZA"));
    EXPECT_NE(shown.find("xx\nELIZA: SAY, DO YOU HAVE ANY PSYCHOLOGICAL PROBLEMS?\n"
                         "yy\nELIZA: WHAT DOES THAT SUGGEST TO YOU?\n"),
              std::string::npos)
        << shown;
  }
}

// The caller's words in a template reply are theirs: no caret code,
// reference or at-function in them runs.
TEST(ElizaTest, TheCallersWordsAreNotExpanded) {
  test::TestHost t;
  auto port = std::make_unique<test::FakePort>(&t.clock());
  test::FakePort* line = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  t.Run("SET SECRET 'hidden'");
  line->received = "I FEEL ^B<SECRET> @CHR(65)\rSHUT\r";
  t.Run("ELIZA");
  EXPECT_NE(line->sent.find("DO YOU OFTEN FEEL ^B<SECRET> @CHR(65)   \r\n"), std::string::npos)
      << line->sent;
  EXPECT_EQ(line->sent.find("hidden"), std::string::npos);
}

// A GO target that runs during the input ends the conversation; the
// program goes on where the target sent it.
TEST(ElizaTest, AGoTargetEndsTheConversation) {
  test::TestHost t;
  auto run = t.RunProgram(
      {"SET $$NEWS$$ 'GOTO NEWS'", "ELIZA", "PRINT 'not here'", "END", "NEWS PRINT 'news'"},
      "GO NEWS\rHELLO\r");
  std::string shown = Plain(run.output);
  EXPECT_NE(shown.find("GO NEWS\nnews\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("not here"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("HOW DO YOU DO"), std::string::npos) << shown;
}

}  // namespace
}  // namespace vortan
