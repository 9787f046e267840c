// AUTOEDIT: the owner text is split into at most two people, each text is
// normalized to capitalized words, and the people's first names, surnames
// and titles make the name and salutations. FEMALES.DAT, read afresh on
// every call, lists the first names that take "Ms.".
#include "apps/NameFormatting.h"

#include <array>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"

namespace vortan {

namespace {

std::string TrimBlanks(std::string_view text, bool leading, bool trailing) {
  size_t begin = 0, end = text.size();
  if (leading)
    while (begin < end && text[begin] == ' ') ++begin;
  if (trailing)
    while (end > begin && text[end - 1] == ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Trim(std::string_view text) {
  return TrimBlanks(text, true, true);
}

bool HasBlank(const std::string& text) {
  return text.find(' ') != std::string::npos;
}

std::string FirstWord(const std::string& text) {
  return text.substr(0, text.find(' '));
}

// A final one-character word goes: "SMITH JOHN A" is SMITH JOHN.
void DropFinalInitial(std::string& text) {
  if (text.size() > 3 && text[text.size() - 2] == ' ') text.resize(text.size() - 2);
}

// Each letter's first " X " from the fifth character on becomes one blank;
// a letter is looked for once.
void RemoveInitials(std::string& text) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    size_t at = text.find(std::string{' ', letter, ' '});
    if (at != std::string::npos && at >= 4) text.replace(at, 3, " ");
  }
}

// Words in order, each followed by one blank; a longer word keeps its
// first character and has the rest lower-cased.
std::string Normalize(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    out += text[i];
    out += LowerText(std::string_view(text).substr(i + 1, end - i - 1));
    out += ' ';
    i = end;
  }
  return out;
}

// "Springfield Il 62701 " -> "Springfield, IL   62701 ": a text ending in
// a word of two characters and one of five.
std::string CityLine(const std::string& text) {
  size_t n = text.size();
  if (n < 12 || text[n - 7] != ' ' || text[n - 10] != ' ') return text;
  return text.substr(0, n - 10) + ", " + UpperText(text.substr(n - 9, 2)) + "   " +
         text.substr(n - 6);
}

// Surname prefixes joined to the word after them; at most one applies.
void JoinPrefix(std::string& text) {
  struct Prefix {
    std::string_view start, joined;
  };
  static constexpr std::array<Prefix, 9> kPrefixes = {{
      {"La ", "La"},
      {"Le ", "Le"},
      {"Mc ", "Mc"},
      {"Mac ", "Mac"},
      {"O ", "O"},
      {"St ", "St."},
      {"Di ", "Di"},
      {"Van ", "Van"},
      {"Von ", "Von"},
  }};
  for (const Prefix& p : kPrefixes) {
    if (text.compare(0, p.start.size(), p.start) == 0) {
      text.replace(0, p.start.size(), p.joined);
      return;
    }
  }
}

// The words of a normalized text: a word counts only when a blank follows.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t begin = 0;
  for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', begin)) {
    words.push_back(text.substr(begin, blank - begin));
    begin = blank + 1;
  }
  return words;
}

struct People {
  std::string name, formal, informal;
  std::string first_person_first, first_person_surname;
  std::string first, surname, title;
};

// One owner text, normalized: taken apart when short, of two or three
// words, or ending in a two-character word (JR, SR).
void ProcessOwner(People& p, std::string text, bool second_owner, const std::string& females) {
  JoinPrefix(text);
  size_t n = text.size();
  std::vector<std::string> words = Words(text);
  bool apart = n <= 3 || words.size() == 2 || words.size() == 3 || text[n - 4] == ' ';
  if (!apart) return;
  if (!words.empty()) p.surname = words[0];
  if (words.size() >= 2) {
    p.first = words[1];
    p.title = females.find(p.first + " ") != std::string::npos ? "Ms." : "Mr.";
    p.name = p.first + " " + p.surname;
    p.formal = p.title + " " + p.surname;
    p.informal = p.first;
    if (!second_owner) {
      p.first_person_first = p.first;
      p.first_person_surname = p.surname;
    }
  }
  if (!second_owner) return;
  if (p.first_person_surname != p.surname) {
    p.name = p.first_person_first + " " + p.first_person_surname + " & " + p.name;
    p.formal = "Owners";
    p.informal = p.first_person_first + " and " + p.name;
  } else {
    p.name = p.first_person_first + " and " + p.first + " " + p.surname;
    p.formal = "Mr. & Mrs. " + p.surname;
    p.informal = p.first_person_first + " and " + p.first;
  }
}

}  // namespace

AddressOutputs FormatNameAndAddress(const AddressInputs& in, const std::string& female_names) {
  std::string address = in.name3;
  if (address.empty()) address = in.name2;
  if (address.empty()) address = in.address;
  if (!address.empty() && address[0] == '%') address = in.name2;
  std::string property = TrimBlanks(in.property, true, false);
  std::string zip = Trim(in.zip);

  // The owner split.
  std::string s = Trim(in.name);
  std::string first, second;
  size_t separator = s.find('&'), separator_length = 1;
  if (separator == std::string::npos) separator = s.find('+');
  if (separator == std::string::npos) {
    separator = s.find(" AND ");
    separator_length = 5;
  }
  if (s.find("TRUST") != std::string::npos) {
    first = s;
  } else if (separator == std::string::npos) {
    first = s;
    DropFinalInitial(first);
    RemoveInitials(first);
  } else {
    first = Trim(std::string_view(s).substr(0, separator));
    second = Trim(std::string_view(s).substr(separator + separator_length));
    DropFinalInitial(first);
    if (HasBlank(first)) {
      RemoveInitials(first);
      if (!HasBlank(second)) {
        second = FirstWord(first) + " " + second;  // SMITH JOHN & MARY: SMITH MARY
      } else if (second.size() >= 3 && second[second.size() - 2] == ' ') {
        second = FirstWord(first) + " " + FirstWord(second);  // MARY B: SMITH MARY
      }
    }
  }

  std::string city = TrimBlanks(in.city_state, false, true) + " " + zip;

  People people;
  std::string owner1 = Normalize(first);
  ProcessOwner(people, owner1, false, female_names);
  std::string owner2 = Normalize(second);
  bool second_owner = people.name.size() >= 5;
  if (!owner2.empty()) ProcessOwner(people, owner2, second_owner, female_names);

  // "John and John Smith & Mary Jones" keeps what follows its "and".
  size_t a = people.informal.find("and"), b = people.informal.find('&');
  if (a != std::string::npos && b != std::string::npos && a > 0 && b > 0 && a < b)
    people.informal.erase(0, a + 3);

  return {Normalize(property), CityLine(Normalize(city)),
          Normalize(address),  people.name,
          people.formal,       people.informal};
}

void StatementAutoedit(Host& host) {
  ResolvedPath path = host.drives.ResolveForFile("FEMALES.DAT");
  if (!path.exists) RaiseError(53, 7501);
  std::string females = " ";
  {
    std::unique_ptr<File> f = File::Open(path.host, FileMode::kInput);
    while (!f->AtEnd()) females += ReadItem(*f) + " ";
  }
  // What a caller typed into an input stays theirs in every output made
  // of it.
  auto input = [&host](const char* name) {
    TextMarks marks;
    std::string value = LookupVariable(host, name, &marks);
    if (!marks.empty()) NoteCallerText(host, value);
    return value;
  };
  AddressInputs in;
  in.name = input("AUTONAME");
  in.city_state = input("AUTOCITYSTATE");
  in.name3 = input("AUTONAME3");
  in.name2 = input("AUTONAME2");
  in.address = input("AUTOADDRESS");
  in.property = input("AUTOPROPERTY");
  in.zip = input("AUTOZIP");
  AddressOutputs out = FormatNameAndAddress(in, females);
  AssignVariable(host, "PROPERTY", std::move(out.property));
  AssignVariable(host, "CITYLINE", std::move(out.city_line));
  AssignVariable(host, "ADDRESS", std::move(out.address));
  AssignVariable(host, "NAME", std::move(out.name));
  AssignVariable(host, "FORMAL", std::move(out.formal));
  AssignVariable(host, "INFORMAL", std::move(out.informal));
}

}  // namespace vortan
