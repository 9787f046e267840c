// The ELIZA conversation: keywords found by a plain substring test in the
// caller's line, each with a range of replies taken in rotation, and
// templates that end in the rest of the caller's sentence with first and
// second person swapped. Every table is built afresh for each conversation.
#include <array>
#include <string>
#include <string_view>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/TextMarks.h"

namespace vortan {

namespace {

// The position is the reply's number, from 1, and kKeywords refers to it: inserting or removing a
// reply shifts all later ranges. A "*" at the end asks for the rest of the caller's sentence.
constexpr std::array<std::string_view, 111> kReplies = {
    "DON'T YOU BELIEVE THAT I CAN*",
    "PERHAPS YOU WOULD LIKE TO BE LIKE ME*",
    "YOU WANT ME TO BE ABLE TO*",
    "PERHAPS YOU DON'T WANT TO*",
    "DO YOU WANT TO BE ABLE TO*",
    "WHAT MAKES YOU THINK I AM*",
    "DOES IT PLEASE YOU TO BELIEVE I AM*",
    "PERHAPS YOU WOULD LIKE TO BE*",
    "DO YOU SOMETIMES WISH YOU WERE*",
    "DON'T YOU REALLY*",
    "WHY DON'T YOU*",
    "DO YOU WISH TO BE ABLE TO*",
    "DOES THAT TROUBLE YOU*",
    "DO YOU OFTEN FEEL*",
    "DO YOU OFTEN FEEL*",
    "DO YOU ENJOY FEELING*",
    "DO YOU REALLY BELIEVE I DON'T*",
    "PERHAPS IN GOOD TIME I WILL*",
    "DO YOU WANT ME TO*",
    "DO YOU THINK YOU SHOULD BE ABLE TO*",
    "WHY CAN'T YOU*",
    "WHY ARE YOU INTERESTED IN WHETHER OR NOT I AM*",
    "WOULD YOU PREFER IF I WERE NOT*",
    "PERHAPS IN YOUR FANTASIES I AM*",
    "HOW DO YOU KNOW YOU CAN'T*",
    "HAVE YOU TRIED?",
    "PERHAPS YOU CAN NOW*",
    "DID YOU COME TO ME BECAUSE YOU ARE*",
    "HOW LONG HAVE YOU BEEN*",
    "DO YOU BELIEVE IT IS NORMAL TO BE*",
    "DO YOU ENJOY BEING*",
    "WE WERE DISCUSSING YOU--NOT ME.",
    "OH, I*",
    "YOU'RE NOT REALLY TALKING ABOUT ME, ARE YOU?",
    "WHAT WOULD IT MEAN TO YOU IF YOU GOT*",
    "WHY DO YOU WANT*",
    "SUPPOSE YOU SOON GOT*",
    "WHAT IF YOU NEVER GOT*",
    "I SOMETIMES ALSO WANT*",
    "WHY DO YOU ASK?",
    "DOES THAT QUESTION INTEREST YOU?",
    "WHAT ANSWER WOULD PLEASE YOU THE MOST?",
    "WHAT DO YOU THINK?",
    "ARE SUCH QUESTIONS ON YOUR MIND OFTEN?",
    "WHAT IS IT THAT YOU REALLY WANT TO KNOW?",
    "HAVE YOU ASKED ANYONE ELSE?",
    "HAVE YOU ASKED SUCH QUESTIONS BEFORE?",
    "WHAT ELSE COMES TO MIND WHEN YOU ASK THAT?",
    "NAMES DON'T INTEREST ME.",
    "I DON'T CARE ABOUT NAMES --PLEASE GO ON.",
    "IS THAT THE REAL REASON?",
    "DON'T ANY OTHER REASONS COME TO MIND?",
    "DOES THAT REASON EXPLAIN ANYTHING ELSE?",
    "WHAT OTHER REASONS MIGHT THERE BE?",
    "PLEASE DON'T APOLOGIZE!",
    "APOLOGIES ARE NOT NECESSARY.",
    "WHAT FEELINGS DO YOU HAVE WHEN YOU APOLOGIZE?",
    "DON'T BE SO DEFENSIVE!",
    "WHAT DOES THAT DREAM SUGGEST TO YOU?",
    "DO YOU DREAM OFTEN?",
    "WHAT PERSONS APPEAR IN YOUR DREAMS?",
    "ARE YOU DISTURBED BY YOUR DREAMS?",
    "HOW DO YOU DO ...PLEASE STATE YOUR PROBLEM.",
    "YOU DON'T SEEM QUITE CERTAIN.",
    "WHY THE UNCERTAIN TONE?",
    "CAN'T YOU BE MORE POSITIVE?",
    "YOU AREN'T SURE?",
    "DON'T YOU KNOW?",
    "ARE YOU SAYING NO JUST TO BE NEGATIVE?",
    "YOU ARE BEING A BIT NEGATIVE.",
    "WHY NOT?",
    "ARE YOU SURE?",
    "WHY NO?",
    "WHY ARE YOU CONCERNED ABOUT MY*",
    "WHAT ABOUT YOUR OWN*",
    "CAN YOU THINK OF A SPECIFIC EXAMPLE?",
    "WHEN?",
    "WHAT ARE YOU THINKING OF?",
    "REALLY, ALWAYS?",
    "DO YOU REALLY THINK SO?",
    "BUT YOU ARE NOT SURE YOU*",
    "DO YOU DOUBT YOU*",
    "IN WHAT WAY?",
    "WHAT RESEMBLANCE DO YOU SEE?",
    "WHAT DOES THE SIMILARITY SUGGEST TO YOU?",
    "WHAT OTHER CONNECTIONS DO YOU SEE?",
    "COULD THERE REALLY BE SOME CONNECTION?",
    "HOW?",
    "YOU SEEM QUITE POSITIVE.",
    "ARE YOU SURE?",
    "I SEE.",
    "I UNDERSTAND.",
    "WHY DO YOU BRING UP THE TOPIC OF FRIENDS?",
    "DO YOUR FRIENDS WORRY YOU?",
    "DO YOUR FRIENDS PICK ON YOU?",
    "ARE YOU SURE YOU HAVE ANY FRIENDS?",
    "DO YOU IMPOSE ON YOUR FRIENDS?",
    "PERHAPS YOUR LOVE FOR FRIENDS WORRIES YOU.",
    "DO COMPUTERS WORRY YOU?",
    "ARE YOU TALKING ABOUT ME IN PARTICULAR?",
    "ARE YOU FRIGHTENED BY MACHINES?",
    "WHY DO YOU MENTION COMPUTERS?",
    "WHAT DO YOU THINK MACHINES HAVE TO DO WITH YOUR PROBLEM?",
    "DON'T YOU THINK COMPUTERS CAN HELP PEOPLE?",
    "WHAT IS IT ABOUT MACHINES THAT WORRIES YOU?",
    "SAY, DO YOU HAVE ANY PSYCHOLOGICAL PROBLEMS?",
    "WHAT DOES THAT SUGGEST TO YOU?",
    "I SEE.",
    "I'M NOT SURE I UNDERSTAND YOU FULLY.",
    "COME COME ELUCIDATE YOUR THOUGHTS.",
    "CAN YOU ELABORATE ON THAT?",
};

// A keyword and the replies it starts from, first and last (1-based).
// Keywords sharing a range share one rotating pointer: the pointer belongs
// to the range, found by its first reply.
struct Keyword {
  std::string_view text;
  // Both ends belong to the range, and equal ends make a single reply that comes each time.
  int first, last;
};

constexpr int kKeywordCount = 36;
// Positions in kKeywords counted from 1; they must follow when the table is reordered or extended.
constexpr int kYou = 13, kYour = 29, kNoKeyFound = 36;

// The order is the priority: "YOU ARE " has to come before "YOU ", which would otherwise take its
// sentences. The blank at the end keeps a longer word from matching, while "NO" has none and is
// found in KNOW too. The last entry is not searched for; it supplies the replies when nothing
// matched.
constexpr std::array<Keyword, kKeywordCount> kKeywords = {{
    {"CAN YOU ", 1, 3},         {"CAN I ", 4, 5},
    {"YOU ARE ", 6, 9},         {"YOU'RE ", 6, 9},
    {"I DON'T ", 10, 13},       {"I FEEL ", 14, 16},
    {"WHY DON'T YOU ", 17, 19}, {"WHY CAN'T I ", 20, 21},
    {"ARE YOU ", 22, 24},       {"I CAN'T ", 25, 27},
    {"I AM ", 28, 31},          {"I'M ", 28, 31},
    {"YOU ", 32, 34},           {"I WANT ", 35, 39},
    {"WHAT ", 40, 48},          {"HOW ", 40, 48},
    {"WHO ", 40, 48},           {"WHERE ", 40, 48},
    {"WHEN ", 40, 48},          {"WHY ", 40, 48},
    {"NAME ", 49, 50},          {"CAUSE ", 51, 54},
    {"SORRY ", 55, 58},         {"DREAM ", 59, 62},
    {"HELLO ", 63, 63},         {"HI ", 63, 63},
    {"MAYBE ", 64, 68},         {"NO", 69, 73},
    {"YOUR ", 74, 75},          {"ALWAYS ", 76, 79},
    {"THINK ", 80, 82},         {"ALIKE ", 83, 89},
    {"YES ", 90, 92},           {"FRIEND ", 93, 98},
    {"COMPUTER", 99, 105},      {"NOKEYFOUND", 106, 111},
}};

struct Conjugation {
  std::string_view from, to;
};
// The pairs run one after another, each on the result of those before, so their order shapes the
// outcome. " YOU " becomes " I " in the third pair and stays so, because no later pair contains "
// I ". The blanks limit the match to whole words.
constexpr std::array<Conjugation, 7> kConjugations = {{
    {" ARE ", " AM "},
    {" WERE ", " WAS "},
    {" YOU ", " I "},
    {" YOUR ", " MY "},
    {" I'VE ", " YOU'VE "},
    {" I'M ", " YOU'RE "},
    {" ME ", " YOU "},
}};

// The position must not lie beyond the end of the text, where compare throws. A text that ends too
// early simply does not match.
bool HasAt(const std::string& text, size_t at, std::string_view part) {
  return text.compare(at, part.size(), part) == 0;
}

// Swaps each pair both ways in one left-to-right scan per pair. The scan
// runs to the length the text had when it began, and a word is replaced
// only when a character follows it, so a match on the last character
// stays.
void Conjugate(std::string& c) {
  for (const Conjugation& pair : kConjugations) {
    size_t end = c.size();
    for (size_t l = 1; l <= end; ++l) {
      // The length test has to come first: replacements may have made the text shorter than end,
      // and HasAt would then be asked for a place outside it.
      if (l + pair.from.size() <= c.size() && HasAt(c, l - 1, pair.from)) {
        c.replace(l - 1, pair.from.size(), pair.to);
        // Steps over the new text, and the loop's own step over one character more: after " I " at
        // l = 1 the scan goes on at l = 5. What was just put in is not swapped back.
        l += pair.to.size();
      } else if (l + pair.to.size() <= c.size() && HasAt(c, l - 1, pair.to)) {
        c.replace(l - 1, pair.to.size(), pair.from);
        l += pair.from.size();
      }
    }
  }
  // Takes off one blank when the text starts with two, as the reply is joined directly to it.
  if (c.size() > 1 && c[1] == ' ') c.erase(0, 1);
  std::erase(c, '!');
}

// Meant for this file's own texts, whose ^ codes take effect; the caller's words go out through
// MarkedText in StatementEliza instead.
void Say(Host& host, std::string_view text) {
  OutputText(host, "^mELIZA: " + std::string(text) + "^w\r\n");
}

}  // namespace

void StatementEliza(Host& host) {
  OutputText(host, "^0^BELIZA\r\n");
  OutputText(host, "^cA listener who answers in questions^w\r\n");
  OutputText(host, std::string(32, '*') + "\r\n\r\n");
  // The pointer of each range, indexed by the range's first reply.
  std::array<int, kReplies.size() + 1> next{};
  // Keywords that share a range write the same value to the same slot: WHAT and HOW both set slot
  // 40 to 40. Slots that begin no range stay 0 and are not read.
  for (const Keyword& k : kKeywords) next[k.first] = k.first;
  Say(host, "HI! I'M ELIZA. WHAT'S YOUR PROBLEM?");
  // Holds the padded input of the last answered line. It starts empty while an input has at least
  // four blanks, so the first line cannot pass for a repeat.
  std::string previous;
  std::string remainder;
  for (;;) {
    std::string line = ReadLine(host);
    if (host.session_state.transfer) return;  // the caller went elsewhere by GO
    // The blanks behind the line let a keyword that ends in a blank match the last word: WHY alone
    // is found as "WHY ".
    std::string input = "  " + line + "  ";
    // A substring test ahead of all keywords, so a longer word such as SHUTTER ends the
    // conversation too; the same goes for BYE in GOODBYE.
    if (input.find("SHUT") != std::string::npos) {
      Say(host, "O.K. IF YOU FEEL THAT WAY I'LL SHUT UP....");
      return;
    }
    if (input.find("BYE") != std::string::npos) {
      Say(host, "GOODBYE!");
      return;
    }
    // A repeat moves no reply pointer and leaves previous as it is, so a third copy of the line is
    // refused as well.
    if (input == previous) {
      OutputText(host, "^mPLEASE DON'T REPEAT YOURSELF!^w\r\n");
      continue;
    }
    // The first keyword in table order wins, wherever it stands.
    int found = kNoKeyFound;
    size_t at = std::string::npos;
    for (int k = 1; k < kNoKeyFound && at == std::string::npos; ++k) {
      at = input.find(kKeywords[k - 1].text);
      if (at == std::string::npos) continue;
      found = k == kYou && HasAt(input, at, kKeywords[kYour - 1].text) ? kYour : k;
    }
    // Without a keyword the remainder of an earlier line stays in place. That does no harm,
    // because replies 106 to 111 have no "*"; one added there would show the old words.
    if (found != kNoKeyFound) {
      // Everything up to and including the keyword is dropped: "I AM SAD" leaves SAD between
      // blanks, which reply 28 turns into "DID YOU COME TO ME BECAUSE YOU ARE SAD".
      remainder = " " + input.substr(at + kKeywords[found - 1].text.size()) + " ";
      Conjugate(remainder);
    }
    const Keyword& keyword = kKeywords[found - 1];
    // A reference, so the step below is kept for the next turn. After "I AM" has used reply 28,
    // "I'M" continues with 29, and after 31 the range starts again at 28.
    int& pointer = next[keyword.first];
    std::string_view reply = kReplies[pointer - 1];
    if (++pointer > keyword.last) pointer = keyword.first;
    // back() needs a reply with at least one character, so the table must not contain an empty
    // one.
    if (reply.back() != '*') {
      Say(host, reply);
      previous = input;
    } else if (remainder == "   ") {
      // previous is not set here, so the caller can send the same line again without being told
      // off for repeating it.
      OutputText(host, "^m ELIZA: YOU WILL HAVE TO ELABORATE MORE FOR ME TO HELP YOU^w\r\n");
    } else {
      // The caller's words are shown as typed, never expanded.
      MarkedText shown;
      // Leaves off the "*", which only marks the place for the remainder.
      shown.Add(reply.substr(0, reply.size() - 1));
      shown.Add(remainder, TextMarks::Whole(remainder.size()));
      shown.Add("\r\n");
      OutputText(host, std::move(shown.text), shown.marks);
      previous = input;
    }
  }
}

}  // namespace vortan
