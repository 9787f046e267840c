// Every statement handler the keyword table names, grouped by the file
// that defines it.
#pragma once

namespace vortan {

struct Host;

constexpr int kKeywordTableSize = 310;  // entry 0 and the 309 keywords

// Interpreter.cpp
void DefaultWordHandler(Host& host);
void StatementFiller(Host& host);    // WITH, TO, THEN, ...: words for reading
void StatementNothing(Host& host);   // reserved keywords without effect
void StatementNotBuilt(Host& host);  // raises 5 until the statement exists

// Variables.cpp
void StatementSet(Host& host);
void StatementIncr(Host& host);
void StatementDecr(Host& host);
void StatementClear(Host& host);
void StatementMap(Host& host);
void StatementGlobal(Host& host);
void StatementCommon(Host& host);
void StatementAsk(Host& host);

// Arithmetic.cpp
void StatementCalc(Host& host);

// Strings.cpp
void StatementLeft(Host& host);

// OutputStatements.cpp
void StatementPrint(Host& host);

}  // namespace vortan
