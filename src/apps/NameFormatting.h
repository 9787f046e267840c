// Name and address formatting for form letters: owner texts held surname
// first in upper case (SMITH JOHN A & MARY) become a display name, formal
// and informal salutations, and tidied address, city and property lines.
#pragma once

#include <string>

namespace vortan {

struct AddressInputs {
  std::string name;        // AUTONAME: one owner, or two joined by "&", "+" or " AND "
  std::string city_state;  // AUTOCITYSTATE
  std::string name3;       // AUTONAME3: the address text, first choice
  std::string name2;       // AUTONAME2
  std::string address;     // AUTOADDRESS
  std::string property;    // AUTOPROPERTY
  std::string zip;         // AUTOZIP
};

struct AddressOutputs {
  std::string property, city_line, address, name, formal, informal;
};

// `female_names`: a blank, then each female first name followed by a
// blank, as FEMALES.DAT lists them (" Ann Mary ").
AddressOutputs FormatNameAndAddress(const AddressInputs& in, const std::string& female_names);

}  // namespace vortan
