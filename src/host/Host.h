// One host: every subsystem's state, owned by one value that handlers
// receive by reference. A full restart is a fresh Host.
#pragma once

#include <functional>
#include <string>

#include "db/Database.h"
#include "db/DatabaseState.h"
#include "host/CallRecord.h"
#include "host/Config.h"
#include "host/Modem.h"
#include "host/RunLoop.h"
#include "host/Session.h"
#include "interp/Communications.h"
#include "interp/ControlFlow.h"
#include "interp/FileStatements.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "program/ProgramStore.h"
#include "program/Tokenizer.h"
#include "term/Keys.h"
#include "term/Menus.h"
#include "term/Output.h"
#include "term/ScreenFields.h"
#include "text/AtFunctions.h"

namespace vortan {

// What the host needs from its surroundings; tests pass fakes.
struct Platform {
  Console* console = nullptr;
  Clock* clock = nullptr;
  std::string start_directory;  // drive C: unless VORTAN_DRIVE_C says otherwise
  std::function<std::string(const std::string&)> env;
};

struct Host {
  explicit Host(const Platform& platform);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Console& console;
  Clock& clock;
  std::function<std::string(const std::string&)> env;
  DriveMap drives;
  FileTable files;

  HostConfig config;
  std::string command_line;  // `CommandLine`, upper-cased

  InterpState interp;
  ModemState modem;
  ProgramStore program;
  RunState run;
  ControlState control;
  TokenizerState tokenizer;
  VariableTable variables;
  SessionTexts session;
  OutputState output;
  InputState input;
  MenuState menus;  // the item table of the boxes and the light bar
  ScreenFieldTable screen_fields;
  AtFunctionState at;
  SessionState session_state;
  ConnectState connect;  // the CONNECT device, file number 6
  FileStatementsState file_statements;
  DatabaseView database;
  DatabaseState db;             // the open table and index, closed when the host ends
  CallRecordState call_record;  // the caller log and the node status

  FieldLookupHook field_lookup = nullptr;
  FieldAssignHook field_assign = nullptr;

  // ENDCASE, ENDIF and ELSE in tokenized form.
  std::string tokenized_endcase, tokenized_endif, tokenized_else;
};

}  // namespace vortan
