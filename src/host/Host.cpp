// Building a fresh host: every table empty, flags at their first values.
#include "host/Host.h"

#include "db/DatabaseState.h"
#include "host/SessionLimits.h"
#include "interp/Interpreter.h"
#include "term/Menus.h"
#include "term/OnlineMessages.h"

namespace vortan {

// Binds a new host to its platform and installs the default hooks. The console and clock are held
// by reference, so both pointers must be non-null and outlive the host.
Host::Host(const Platform& platform)
    : console(*platform.console),
      clock(*platform.clock),
      env(platform.env),
      drives(platform.start_directory, platform.env),
      db_storage(std::make_unique<DatabaseState>()),
      db(*db_storage) {
  tokenized_endcase = std::string(1, kKeywordMark) + "15";
  tokenized_endif = std::string(1, kKeywordMark) + "16";
  tokenized_else = std::string(1, kKeywordMark) + "17";
  field_lookup = TableFieldLookup;
  field_assign = TableFieldAssign;
  // Equals `field_lookup`, so names skip the hook while no table is open.
  table_only_lookup = TableFieldLookup;
  input.session_check = SessionCheck;
  input.deliver_messages = DeliverMessages;
  input.go_prompt_hook = GoPrompt;
}

// Defined where DatabaseState is complete, as deleting `db_storage` requires.
Host::~Host() = default;

}  // namespace vortan
