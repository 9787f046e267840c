// What the host keeps of the modem: its responses and the connect rate.
#pragma once

#include <string>

namespace vortan {

struct ModemState {
  std::string responses;     // `Responses`: everything the modem said while waiting
  int connect_rate = 0;      // `ConnectRate`
  bool port_failed = false;  // the port would not open: the restart backs off
  // The line is standard input and output: the process ends with the call,
  // and the next caller gets a process of their own.
  bool call_ends_process = false;
};

}  // namespace vortan
