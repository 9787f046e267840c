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

// Strings.cpp (string, number and text statements)
void StatementLeft(Host& host);
// -- end of Strings.cpp

// OutputStatements.cpp (output and input statements)
void StatementPrint(Host& host);
// -- end of OutputStatements.cpp

// ControlFlow.cpp (conditions and control flow)
// -- end of ControlFlow.cpp

// ProgramControl.cpp (program control statements)
// -- end of ProgramControl.cpp

// FileStatements.cpp (files, directories, DOS and doors)
// -- end of FileStatements.cpp

// Communications.cpp (communications and session statements)
// -- end of Communications.cpp

// Database statements (tables, indexes, navigation)
// -- end of database statements

}  // namespace vortan
