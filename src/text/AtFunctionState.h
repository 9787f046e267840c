// What the at-functions keep: the argument text of the last expression.
#pragma once

#include "text/ExpressionText.h"

namespace vortan {

struct AtFunctionState {
  // The argument text of the most recent at-function or CALC expression;
  // the CRC statement checksums it.
  ExpressionText expression_text;
};

}  // namespace vortan
