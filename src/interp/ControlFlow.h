// State of the control-flow statements: the GOSUB return stack.
#pragma once

#include <array>

namespace vortan {

struct ControlState {
  static constexpr int kGosubDepth = 32;
  std::array<int, kGosubDepth + 1> gosub_stack{};  // `GosubStack`
  int gosub_depth = 0;                             // `GosubDepth`
};

}  // namespace vortan
