// State of the control-flow statements: the GOSUB return stack and the
// truth values.
#pragma once

#include <array>

#include "text/Value.h"

namespace vortan {

struct ControlState {
  static constexpr int kGosubDepth = 32;
  std::array<int, kGosubDepth + 1> gosub_stack{};  // `GosubStack`
  int gosub_depth = 0;                             // `GosubDepth`
  // The truth values, made once: a condition pushes a shared record, whose
  // number is read once, instead of a new text.
  Value true_value = "-1";
  Value false_value = "0";
  Value not_true_value = " 0";  // NOT of a true value
};

}  // namespace vortan
