// MegaNum digits in their one- to four-place forms, the short forms of
// large values, and the encoder's template characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Error.h"
#include "text/Ripscrip.h"

namespace vortan {
namespace {

TEST(RipscripTest, MegaNumForms) {
  struct Case {
    int places;
    int64_t value;
    const char* digits;
  };
  const Case cases[] = {
      {1, 0, "0"},          {1, 35, "Z"},        {1, 36, "0"},  // one place cannot hold 36
      {2, 0, "00"},         {2, 15, "0F"},       {2, 36, "10"},      {2, 639, "HR"},
      {2, 1295, "ZZ"},      {2, 1296, "0"},      {2, 1331, "Z"},  // the high digit is empty
      {2, 32767, "7"},      {3, 5, "005"},       {3, 40, "014"},     {3, 1295, "0ZZ"},
      {3, 1296, "00"},      {4, 0, "0000"},      {4, 65535, "1EKF"}, {4, 46655, "0ZZZ"},
      {4, 1679615, "ZZZZ"}, {4, 1679616, "000"},  // a quotient of 36 is no digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MegaNum(c.places, c.value), c.digits) << c.places << " places of " << c.value;
  }
}

TEST(RipscripTest, NegativeValuesAreRefused) {
  for (int places : {1, 2, 3, 4}) {
    try {
      MegaNum(places, -1);
      ADD_FAILURE() << places;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, 5);
    }
  }
}

std::string Encode(const std::string& command_template, std::vector<std::string> arguments,
                   std::vector<std::string>* parts = nullptr) {
  std::string out;
  size_t next = 0;
  EncodeRip(
      command_template, [&] { return next < arguments.size() ? arguments[next++] : std::string(); },
      [&](std::string_view part) {
        out += part;
        if (parts) parts->emplace_back(part);
      });
  return out;
}

TEST(RipscripTest, TemplateCharacters) {
  struct Case {
    const char* command_template;
    std::vector<std::string> arguments;
    const char* line;
  };
  const Case cases[] = {
      {"", {"1"}, ""},                          // an empty template sends nothing
      {"*", {}, "!|*\r"},                       // a head alone
      {"9", {}, "!|9\r"},                       // a level digit with nothing after it
      {"1K", {}, "!|1K\r"},                     // a level digit makes a two-character head
      {"c2", {"15"}, "!|c0F\r"},                //
      {"c2", {"2.5"}, "!|c02\r"},               // whole numbers round halves to even
      {"c2", {"x"}, "!|c00\r"},                 // no number reads as 0
      {"c2", {}, "!|c00\r"},                    // a missing argument is the empty text
      {"x0<>[]?", {}, "!|x0<>[]?\r"},           // reserved and bracket characters stand
      {"xab1", {"7"}, "!|x7\r"},                // other characters are nothing
      {"x_a_1b", {"7"}, "!|xa7b\r"},            // "_" lets the next other character through
      {"x$2", {"|!^B@", "1"}, "!|x|!^B@01\r"},  // text goes as given
      {"1\x1b"
       "10000$",
       {"0", "q"},
       "!|1\x1b"
       "00000q\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.command_template, c.arguments), c.line) << c.command_template;
  }
}

TEST(RipscripTest, PartsGoOutBeforeAFieldThatRaises) {
  std::vector<std::string> parts;
  try {
    Encode("L2222", {"0", "-1", "2", "3"}, &parts);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, 5);
  }
  std::string sent;
  for (const std::string& p : parts) sent += p;
  EXPECT_EQ(sent, "!|L00");
}

TEST(RipscripTest, FieldRangesRaiseOverflow) {
  struct Case {
    const char* command_template;
    const char* value;
    int code;
  };
  const Case cases[] = {
      {"c2", "32767", 0},      {"c2", "32768", 6},      {"c1", "-0.4", 0},
      {"=4", "2147483647", 0}, {"=4", "2147483648", 6}, {"=4", "-1", 5},
  };
  for (const Case& c : cases) {
    int code = 0;
    try {
      Encode(c.command_template, {c.value});
    } catch (const RunError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code) << c.command_template << " " << c.value;
  }
}

}  // namespace
}  // namespace vortan
