// `HostConfig`, the nine lines of VORTAN.CFG, and the settings taken from
// the command tail.
#pragma once

#include <string>

namespace vortan {

struct HostConfig {
  std::string opening_baud = "2400";                                 // `OpeningBaud`
  std::string modem_parameters = "N,8,1,ME,FE,DT";                   // `ModemParameters`
  std::string chat_file = "\\CHAT.RAF";                              // `ChatFile`
  std::string olm_directory = "\\";                                  // `OlmDirectory`
  std::string conference_directory = "\\";                           // `ConferenceDirectory`
  std::string common_file = "COMMON.VAR";                            // `CommonFile`
  std::string mail_directory = "\\";                                 // `MailDirectory`
  std::string system_prompt = "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)";  // `SystemPrompt`
  std::string connect_command = "RUN 'MAIN'";                        // `ConnectCommand`
};

}  // namespace vortan
