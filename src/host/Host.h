// One host: every subsystem's state, owned by one value that handlers
// receive by reference. A full restart is a fresh Host. This header holds
// state types only: a source file includes the headers of what it calls.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/Database.h"
#include "host/CallRecordState.h"
#include "host/Config.h"
#include "host/ModemState.h"
#include "host/RunState.h"
#include "host/Session.h"
#include "interp/CommunicationsState.h"
#include "interp/ControlFlow.h"
#include "interp/FileStatementsState.h"
#include "interp/InterpState.h"
#include "interp/VariablesState.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "program/ProgramStoreState.h"
#include "program/TokenizerState.h"
#include "term/CallerLineState.h"
#include "term/InputState.h"
#include "term/MenuState.h"
#include "term/OutputState.h"
#include "term/ScreenFieldsState.h"
#include "text/AtFunctionState.h"

namespace vortan {

class Clock;
class Console;
struct DatabaseState;  // db/DatabaseState.h: the table and index engines

// What the host needs from its surroundings; tests pass fakes.
struct Platform {
  Console* console = nullptr;
  Clock* clock = nullptr;
  std::string start_directory;  // drive C: unless VORTAN_DRIVE_C says otherwise
  std::function<std::string(const std::string&)> env;
};

struct Host {
  explicit Host(const Platform& platform);
  ~Host();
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
  CallerLine line;  // the caller's port and online state
  InputState input;
  MenuState menus;  // the item table of the boxes and the light bar
  ScreenFieldTable screen_fields;
  AtFunctionState at;
  SessionState session_state;
  ConnectState connect;  // the CONNECT device, file number 6
  FileStatementsState file_statements;
  DatabaseView database;
  // The open table and index, closed when the host ends. Held apart so that
  // only the database room sees the engines' headers; `db` names it.
  std::unique_ptr<DatabaseState> db_storage;
  DatabaseState& db;
  CallRecordState call_record;  // the caller log and the node status

  FieldLookupHook field_lookup = nullptr;
  FieldAssignHook field_assign = nullptr;
  // A lookup hook known to find fields only while a table is open: while
  // it is the hook and none is open, a name is a variable without asking.
  FieldLookupHook table_only_lookup = nullptr;

  // ENDCASE, ENDIF and ELSE in tokenized form.
  std::string tokenized_endcase, tokenized_endif, tokenized_else;
};

}  // namespace vortan
