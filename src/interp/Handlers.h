// Every statement handler the keyword table names, grouped by the file
// that defines it.
#pragma once

#include <string>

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
void StatementRight(Host& host);
void StatementSubstr(Host& host);  // SUBSTR = MID
void StatementInstr(Host& host);
void StatementLen(Host& host);
void StatementUpper(Host& host);  // UPPER = UCASE
void StatementLower(Host& host);  // LOWER = LCASE
void StatementLtrim(Host& host);
void StatementRtrim(Host& host);
void StatementFix(Host& host);
void StatementDup(Host& host);
void StatementChr(Host& host);
void StatementAscii(Host& host);  // ASCII = ASC
void StatementCaps(Host& host);
void StatementFlip(Host& host);
void StatementUsing(Host& host);
void StatementTime(Host& host);
void StatementDate(Host& host);
void StatementCrc(Host& host);
void StatementLookup(Host& host);
void StatementNul(Host& host);
void StatementVal(Host& host);
void StatementAbs(Host& host);
void StatementNeg(Host& host);  // NEG = MINUS
// -- end of Strings.cpp

// OutputStatements.cpp (output and input statements)
void StatementPrint(Host& host);
void StatementPrompt(Host& host);
void StatementTab(Host& host);
void StatementCr(Host& host);
void StatementCls(Host& host);
void StatementHome(Host& host);
void StatementColor(Host& host);
void StatementLocate(Host& host);
void StatementEcho(Host& host);
void StatementTty(Host& host);
void StatementAnsi(Host& host);
void StatementEffect(Host& host);
void StatementSetPrompt(Host& host);
void StatementDelay(Host& host);
void StatementMore(Host& host);
void StatementType(Host& host);
void StatementDisplay(Host& host);
void StatementEndType(Host& host);
void StatementInput(Host& host);
void StatementField(Host& host);
void StatementInkey(Host& host);
void StatementCwait(Host& host);
void StatementRow(Host& host);
void StatementCol(Host& host);
// -- end of OutputStatements.cpp

// ControlFlow.cpp (conditions and control flow)
void StatementYes(Host& host);
void StatementNo(Host& host);
void StatementOff(Host& host);
void StatementSame(Host& host);
void StatementNot(Host& host);
void StatementBoth(Host& host);
void StatementEither(Host& host);
void StatementNeither(Host& host);
void StatementInside(Host& host);
void StatementAnd(Host& host);
void StatementOr(Host& host);
void StatementIf(Host& host);
void StatementElse(Host& host);
void StatementEndif(Host& host);
void StatementCase(Host& host);
void StatementDo(Host& host);
void StatementWhile(Host& host);
void StatementUntil(Host& host);
void StatementGoto(Host& host);
void StatementGosub(Host& host);
void StatementReturn(Host& host);
void StatementCall(Host& host);
void StatementGo(Host& host);
void StatementExit(Host& host);
void StatementOnError(Host& host);
void StatementOnLogout(Host& host);
// -- end of ControlFlow.cpp

// ProgramControl.cpp (program control statements)
void StatementRun(Host& host);
void StatementPrun(Host& host);
void StatementLoad(Host& host);
void StatementPload(Host& host);
void StatementSave(Host& host);
void StatementList(Host& host);
void StatementEnd(Host& host);
void StatementQuit(Host& host);
void StatementRestart(Host& host);
void StatementExt(Host& host);
void StatementTron(Host& host);
void StatementTroff(Host& host);
void StatementErrorMsg(Host& host);
void StatementLine(Host& host);
void StatementXsave(Host& host);
void StatementXload(Host& host);
// -- end of ProgramControl.cpp

// FileStatements.cpp (files, directories, DOS and doors)
void StatementOpen(Host& host);
void StatementClose(Host& host);
void StatementEof(Host& host);
void StatementLof(Host& host);
void StatementAll(Host& host);
void StatementRead(Host& host);
void StatementWrite(Host& host);
void StatementFreeFile(Host& host);
void StatementPutFile(Host& host);
void StatementFile(Host& host);
void StatementSizeOf(Host& host);
void StatementDel(Host& host);
void StatementRename(Host& host);  // RENAME = REN
void StatementChdir(Host& host);   // CHDIR = CD
void StatementMkdir(Host& host);   // MKDIR = MD
void StatementRd(Host& host);
void StatementDir(Host& host);
void StatementFiles(Host& host);
void StatementSubdir(Host& host);
void StatementExist(Host& host);
void StatementEnviron(Host& host);
void StatementSetEnv(Host& host);
void StatementExecute(Host& host);
void StatementDoor(Host& host);
void StatementLock(Host& host);
void StatementUnlock(Host& host);
void StatementInt(Host& host);
void StatementReg(Host& host);
void StatementTag(Host& host);
void StatementTagged(Host& host);
void StatementGetTag(Host& host);
// -- end of FileStatements.cpp

// Communications.cpp (communications and session statements)
void StatementLogout(Host& host);  // LOGOUT = RESET
void StatementPort(Host& host);
void StatementBaud(Host& host);
void StatementParm(Host& host);
void StatementAnswer(Host& host);
void StatementConfig(Host& host);
void StatementConnect(Host& host);
void StatementDiscon(Host& host);
void StatementSend(Host& host);
void StatementXmodem(Host& host);
void StatementTimeout(Host& host);
void StatementGod(Host& host);
void StatementOlm(Host& host);
void StatementMenuclr(Host& host);
void StatementConf(Host& host);
// -- end of Communications.cpp

// Menus.cpp (item table, boxes and the light bar)
void StatementItem(Host& host);
void StatementWindow(Host& host);
void StatementMenu(Host& host);
void StatementXmenu(Host& host);
// -- end of Menus.cpp

// Database statements (tables, indexes, navigation)
// TableStatements.cpp
void StatementUse(Host& host);
void StatementGet(Host& host);
void StatementPut(Host& host);
void StatementMapped(Host& host);
void StatementIsOpen(Host& host);
void StatementRecnum(Host& host);  // RECNUM = RECNO
void StatementNumflds(Host& host);
void StatementCount(Host& host);
void StatementDelimit(Host& host);
// IndexStatements.cpp
void StatementIndex(Host& host);
void StatementCreatei(Host& host);
void StatementFind(Host& host);
void StatementNext(Host& host);
void StatementPrevious(Host& host);  // PREVIOUS = PREV
void StatementSkip(Host& host);
void StatementTop(Host& host);   // TOP = FIRST
void StatementLast(Host& host);  // LAST = BOTTOM
void StatementDbend(Host& host);
void StatementIndexfil(Host& host);
void StatementIndexfld(Host& host);
// SortedKeys.cpp
void StatementIxopen(Host& host);
void StatementIxclose(Host& host);
void StatementIxtop(Host& host);   // IXTOP = IXFIRST
void StatementIxlast(Host& host);  // IXLAST = IXBOTTOM
void StatementIxnext(Host& host);
void StatementIxprev(Host& host);
void StatementIxskip(Host& host);
void StatementIxeof(Host& host);
void StatementIxbof(Host& host);
void StatementIx(Host& host);
void StatementIxwas(Host& host);
void StatementIxscan(Host& host);
void StatementRest(Host& host);
void StatementIxfind(Host& host);
void StatementIxstitch(Host& host);
void StatementIxcreate(Host& host);
void StatementOfind(Host& host);
void StatementOskip(Host& host);
// -- end of database statements

// apps/Comments.cpp (comment board)
void StatementGetcomm(Host& host);
void StatementEditcomm(Host& host);
// -- end of apps/Comments.cpp

// LineEditor.cpp and FileList.cpp (src/apps)
void StatementEdlin(Host& host);
void StatementPcbtype(Host& host);
// -- end of LineEditor.cpp and FileList.cpp

// apps/NameFormatting.cpp (name and address formatting)
void StatementAutoedit(Host& host);
// -- end of apps/NameFormatting.cpp

// program/Eliza.cpp (the ELIZA conversation)
void StatementEliza(Host& host);
// -- end of program/Eliza.cpp

// RipStatements.cpp (RIPscrip graphics)
void StatementTextWin(Host& host);
void StatementViewport(Host& host);
void StatementResetWin(Host& host);
void StatementEraseWin(Host& host);
void StatementEraseView(Host& host);
void StatementGotoXy(Host& host);
void StatementRipHome(Host& host);
void StatementEraseEol(Host& host);
void StatementRipColor(Host& host);
void StatementSetPalette(Host& host);
void StatementOnePalette(Host& host);
void StatementWriteMode(Host& host);
void StatementRipMove(Host& host);
void StatementRipText(Host& host);
void StatementTextXy(Host& host);
void StatementFontStyle(Host& host);
void StatementPixel(Host& host);
void StatementRipLine(Host& host);
void StatementRectangle(Host& host);
void StatementRipBar(Host& host);
void StatementCircle(Host& host);
void StatementOval(Host& host);
void StatementFilledOval(Host& host);
void StatementArc(Host& host);
void StatementOvalArc(Host& host);
void StatementPieSlice(Host& host);
void StatementOvalPieSlice(Host& host);
void StatementBezier(Host& host);
void StatementRipFill(Host& host);
void StatementLineStyle(Host& host);
void StatementFillStyle(Host& host);
void StatementFillPattern(Host& host);
void StatementMouse(Host& host);
void StatementKillFields(Host& host);
void StatementBeginText(Host& host);
void StatementRegionText(Host& host);
void StatementEndText(Host& host);
void StatementGetImage(Host& host);
void StatementPutImage(Host& host);
void StatementWriteIcon(Host& host);
void StatementLoadIcon(Host& host);
void StatementButtonStyle(Host& host);
void StatementButton(Host& host);
void StatementDefine(Host& host);
void StatementCopyRegion(Host& host);
void StatementReadScene(Host& host);
void StatementFileQuery(Host& host);
void StatementNoMore(Host& host);
void StatementRipQuery(Host& host);
void StatementEnterBlockMode(Host& host);
void StatementRipVer(Host& host);
// -- end of RipStatements.cpp

// RecordScreens.cpp (record screens)
void StatementView(Host& host);
void StatementEdit(Host& host);
void StatementAppend(Host& host);
// ScreenFormats.cpp (screen formats and the designer)
void StatementFormat(Host& host);
void StatementCreatef(Host& host);
// -- end of record screens and screen formats

// apps/Chat.cpp (multi-node chat)
void StatementChat(Host& host);
// -- end of apps/Chat.cpp

}  // namespace vortan
