// Session facts other subsystems read: the port and its speed, the session
// deadline, the privilege level, and the settings of the command tail.
#pragma once

#include <string>

namespace vortan {

struct SessionState {
  double deadline = 360000;      // the session deadline, a time of day in seconds
  int port_number = 0;           // `PortNumber`, 1 to 4 while serving a port
  std::string port_open_string;  // `PortOpenString`
  std::string port_label;        // `PortLabel`, "PORT 1"
  std::string current_speed;     // the port's current speed text, "2400"
  int privilege_level = 0;       // `PrivilegeLevel`, set by GOD
  std::string irq_override;      // `IrqOverride`
  std::string direct_rate;       // `DirectRate`
  bool detailed_errors = true;   // `DetailedErrors`
  bool transfer = false;         // the transfer flag: GOTO, GOSUB, RETURN, EXIT, END, GO
};

}  // namespace vortan
