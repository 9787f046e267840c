// Record screens: the current record of the open table shown and edited
// through the screen form (VIEW, EDIT, APPEND).
#pragma once

namespace vortan {

struct Host;

// Shows every entry of the form with the current record's field, then
// sets the screen colours again; VIEW, and the designer's display.
void ViewRecord(Host& host);

}  // namespace vortan
