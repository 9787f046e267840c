// Files, directories, DOS and doors: small scripts against a temporary
// drive C:, checked by their output, the files they leave and their errors;
// programs started by EXECUTE and DOOR are real /bin/sh commands.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Output.h"

namespace vortan {
namespace {

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> setup;  // files (name ending "/" = directory)
  std::vector<std::string> statements;
  std::string output;  // of all statements together
  int error = 0;       // raised by the last statement
  std::vector<std::pair<std::string, std::optional<std::string>>> files;  // nullopt: absent
  std::vector<std::pair<std::string, std::optional<std::string>>> variables;
};

const std::string kTag7 = std::string("\x07\0\0\0", 4);

const Case kCases[] = {
    {"WriteThenCloseRemovesTheVariable",
     {},
     {"OPEN 'O' F 'X.TXT'", "WRITE F 'A' 'B' CR", "CLOSE F"},
     "",
     0,
     {{"X.TXT", "AB\r\n"}},
     {{"F", std::nullopt}}},
    {"OpenStoresTheNumberAndFreeFileSkipsIt",
     {},
     {"OPEN 'A' F 'LOG.TXT'", "PRINT F '|' FREEFILE"},
     " 1| 2\r\n",
     0,
     {{"LOG.TXT", ""}},
     {}},
    {"OpenModeQIsBadFileMode", {}, {"OPEN 'Q' F 'X.TXT'"}, "", 54, {{"X.TXT", std::nullopt}}, {}},
    {"OpenInputOfAMissingFile", {}, {"OPEN 'I' F 'NONE.TXT'"}, "", 53, {}, {}},
    {"OpenRandomTakesTheRecordLength",
     {},
     {"OPEN 'R' F 'R.DAT' '64'", "WRITE F 'xyz'", "PRINT LOF F"},
     " 3\r\n",
     0,
     {{"R.DAT", "xyz"}},
     {}},
    {"WriteExpandsReferencesAtFunctionsAndCarets",
     {},
     {"SET N 'Bob'", "OPEN 'O' F 'W.TXT'", "WRITE F 'Hi <N>' ' @CHR(65)' '^B'", "CLOSE F"},
     "",
     0,
     {{"W.TXT", "Hi Bob A\x1b[1m"}},
     {}},
    {"ReadItemsByTheSequentialInputRule",
     {{"N.TXT", "SMITH,  JOHN\r\n\"A, B\" ,C\r\n"}},
     {"OPEN 'I' F 'N.TXT'", "READ F LNAME FNAME", "READ F Q R", "PRINT EOF F"},
     "-1\r\n",
     0,
     {},
     {{"LNAME", "SMITH"}, {"FNAME", "JOHN"}, {"Q", "A, B"}, {"R", "C"}}},
    {"ReadAllTakesTheWholeLine",
     {{"N.TXT", "SMITH, JOHN\nnext"}},
     {"OPEN 'I' F 'N.TXT'", "READ ALL F WHOLE", "PRINT EOF F", "READ F TAIL"},
     " 0\r\n",
     0,
     {},
     {{"WHOLE", "SMITH, JOHN"}, {"TAIL", "next"}}},
    {"ReadPastTheEnd",
     {{"N.TXT", "ONE\r\n"}},
     {"OPEN 'I' F 'N.TXT'", "READ F A", "READ F B"},
     "",
     62,
     {},
     {{"A", "ONE"}}},
    {"EofOfAClosedNumber", {}, {"PRINT EOF '7'"}, "", 52, {}, {}},
    {"LofOfAClosedNumber", {}, {"PRINT LOF '3'"}, "", 52, {}, {}},
    {"WriteToAnInputFile",
     {{"N.TXT", "x"}},
     {"OPEN 'I' F 'N.TXT'", "WRITE F 'y'"},
     "",
     54,
     {{"N.TXT", "x"}},
     {}},
    {"PutFileTwiceAppends",
     {},
     {"PUTFILE 'LOG.TXT' 'X'", "PUTFILE 'LOG.TXT' 'X'"},
     "",
     0,
     {{"LOG.TXT", "XX"}},
     {}},
    {"PutFileWritesTextUnexpanded",
     {},
     {"PUTFILE 'P.TXT' '^B<N>' '@X(1)'"},
     "",
     0,
     {{"P.TXT", "^B<N>@X(1)"}},
     {}},
    {"SizeOfAMissingFileCreatesIt",
     {},
     {"PRINT SIZEOF 'MISSING.TXT'"},
     " 0\r\n",
     0,
     {{"MISSING.TXT", ""}},
     {}},
    {"FileOfAMissingFilePushesNothing",
     {{"H.TXT", "hi\x1a!"}},
     {"PRINT FILE 'H.TXT' '|' FILE 'NONE.TXT'"},
     "hi\x1a!|\r\n",
     0,
     {{"NONE.TXT", std::nullopt}},
     {}},
    {"FileOver32767BytesOverflows",
     {{"BIG.TXT", std::string(32768, 'x')}},
     {"PRINT FILE 'BIG.TXT'"},
     "",
     6,
     {},
     {}},
    {"TagTaggedGetTag",
     {},
     {"TAG 'T' 7", "TAG 'T' '7.4'", "TAG 'T' '-5'",
      "PRINT TAGGED 'T' '|' GETTAG 'T' 2 '|' GETTAG 'T' 3", "PRINT GETTAG 'T' 9"},
     " 3| 7|-5\r\n 0\r\n",
     0,
     {{"T.TAG", kTag7 + kTag7 + "\xfb\xff\xff\xff"}},
     {}},
    {"TaggedOfAnEmptyFile", {}, {"PRINT TAGGED 'E.TAG'"}, "0\r\n", 0, {{"E.TAG", ""}}, {}},
    {"GetTagOfRecordZero", {}, {"PRINT GETTAG 'T' 0"}, "", 63, {}, {}},
    {"SubdirForms",
     {{"SUB/", ""}, {"F.TXT", ""}},
     {"PRINT SUBDIR 'C:\\' SUBDIR '\\' SUBDIR 'SUB\\' SUBDIR 'C:\\SUB'",
      "PRINT SUBDIR 'F.TXT' '|' SUBDIR 'NONE' '|' SUBDIR 'Q:\\X'"},
     "-1-1-1-1\r\n 0| 0| 0\r\n",
     0,
     {},
     {}},
    {"DirThenDirEmptyWalksTheMatches",
     {{"A.BAT", ""}, {"B.BAT", ""}, {"C.TXT", ""}, {"D.BAT/", ""}},
     // One statement each: a line runs from right to left.
     {"SET A DIR '*.BAT'", "SET B DIR ''", "SET C DIR ''", "PRINT A '|' B '|' C '|'"},
     "A.BAT|B.BAT||\r\n",
     0,
     {},
     {}},
    {"FilesPadsNamesToTwentyColumns",
     {{"a.bat", ""}, {"B.BAT", ""}},
     {"FILES '*.BAT'", "FILES 'NONE.*'"},
     "A.BAT               B.BAT               " + std::string(20, ' '),
     0,
     {},
     {}},
    {"ExistTakesWildCards",
     {{"A.BAT", ""}},
     {"PRINT EXIST '*.BAT' '|' EXIST 'NONE.*' '|' EXIST 'a.bat'"},
     "-1|0|-1\r\n",
     0,
     {},
     {}},
    {"RdRemovesAnEmptyDirectoryAndIgnoresAMissingOne",
     {{"OLDDIR/", ""}},
     {"RD 'OLDDIR'", "RD 'NODIR'"},
     "",
     0,
     {{"OLDDIR", std::nullopt}},
     {}},
    {"RdOfADirectoryThatIsNotEmpty",
     {{"FULL/X.TXT", "x"}},
     {"RD 'FULL'"},
     "",
     75,
     {{"FULL/X.TXT", "x"}},
     {}},
    {"RdOfAFile", {{"F.TXT", "x"}}, {"RD 'F.TXT'"}, "", 75, {{"F.TXT", "x"}}, {}},
    {"RdOfTheDriveRoot", {}, {"RD '\\'"}, "", 75, {}, {}},
    {"MkdirChdirAndFilesInside",
     {},
     {"MD 'new'", "CD 'NEW'", "PUTFILE 'IN.TXT' 'x'", "PRINT SUBDIR '\\NEW'", "CHDIR '\\'"},
     "-1\r\n",
     0,
     {{"NEW/IN.TXT", "x"}},
     {}},
    {"MkdirOfAnExistingDirectory", {{"D/", ""}}, {"MKDIR 'D'"}, "", 75, {}, {}},
    {"ChdirToAMissingDirectory", {}, {"CHDIR 'NONE'"}, "", 76, {}, {}},
    {"DelWithWildCards",
     {{"A.TMP", ""}, {"B.TMP", ""}, {"C.TXT", "c"}},
     {"DEL '*.TMP'", "DEL 'X.*'"},
     "",
     0,
     {{"A.TMP", std::nullopt}, {"B.TMP", std::nullopt}, {"C.TXT", "c"}},
     {}},
    {"RenameAndRen",
     {{"A.TXT", "a"}},
     {"RENAME 'A.TXT' 'B.TXT'", "REN 'NONE.TXT' 'C.TXT'"},
     "",
     0,
     {{"A.TXT", std::nullopt}, {"B.TXT", "a"}, {"C.TXT", std::nullopt}},
     {}},
    {"RenameOntoAnExistingFileKeepsBoth",
     {{"A.TXT", "a"}, {"B.TXT", "b"}},
     {"RENAME 'A.TXT' 'B.TXT'"},
     "",
     58,
     {{"A.TXT", "a"}, {"B.TXT", "b"}},
     {}},
    {"LockWritesTimeAndDateAndUnlockKeepsTheFile",
     {},
     {"LOCK 'LOCK.TXT'", "UNLOCK", "PRINT FREEFILE"},
     " 1\r\n",
     0,
     {{"LOCK.TXT", "12:00:00      12-22-2026\r\n"}},
     {}},
    {"RegistersKeepTheLow16Bits",
     {},
     {"INT 1 65535", "INT 9 '-65536'", "PRINT REG 1 '|' REG 9 '|' REG 0"},
     "-1| 0| 0\r\n",
     0,
     {},
     {}},
    {"IntOfRegisterZero", {}, {"INT 0 5"}, "", 5, {}, {}},
    {"RegOutOfRange", {}, {"PRINT REG 10"}, "", 5, {}, {}},
    {"IntValueOutOfRange", {}, {"INT 1 70000"}, "", 6, {}, {}},
    {"SetEnvAndEnviron",
     {},
     {"SETENV 'vt_one=a b'", "SETENV 'VT_TWO=x'", "SETENV 'VT_TWO='",
      "PRINT ENVIRON 'VT_ONE' '|' ENVIRON 'VT_TWO' '|'"},
     "a b||\r\n",
     0,
     {},
     {}},
    {"SetEnvWithoutEquals", {}, {"SETENV 'NOTHING'"}, "", 5, {}, {}},
    // No path leaves the drive: ".." stops at its root, "/" is its root.
    {"DotDotStaysOnTheDrive",
     {{"SUB/", ""}},
     {"CD 'SUB'", "PUTFILE '..\\..\\..\\UP.TXT' 'u'", "PUTFILE '/etc/passwd' 'p'"},
     "",
     76,
     {{"UP.TXT", "u"}},
     {}},
};

class FileStatementsTable : public ::testing::TestWithParam<Case> {};

TEST_P(FileStatementsTable, Runs) {
  const Case& c = GetParam();
  test::TestHost t;
  for (auto& [name, content] : c.setup) {
    if (name.back() == '/')
      std::filesystem::create_directories(t.dir().File(name));
    else
      t.dir().Write(name, content);
  }
  std::string output;
  int error = 0;
  for (size_t i = 0; i < c.statements.size(); ++i) {
    try {
      error = 0;
      output += t.Run(c.statements[i]);
    } catch (const RunError& e) {
      error = e.code;
      output += t.console().TakeOutput();
    }
    if (i + 1 < c.statements.size()) {
      ASSERT_EQ(error, 0) << c.statements[i];
    }
  }
  EXPECT_EQ(error, c.error);
  if (c.error == 0) {
    EXPECT_EQ(output, c.output);
  }
  for (auto& [name, content] : c.files) {
    if (!content) {
      EXPECT_FALSE(t.dir().Exists(name)) << name;
    } else {
      ASSERT_TRUE(t.dir().Exists(name)) << name;
      EXPECT_EQ(t.dir().Read(name), *content) << name;
    }
  }
  for (auto& [name, value] : c.variables) {
    if (!value) {
      EXPECT_EQ(t.host().variables.Find(name), 0) << name;
    } else {
      EXPECT_EQ(t.Variable(name), *value) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, FileStatementsTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Symbolic links lead nowhere outside the drive: not through a directory
// link, not to a file, and not through a dangling link that a create
// would follow.
TEST(FileStatementsTest, SymbolicLinksOutOfTheDriveAreContained) {
  test::TestHost t;
  test::TempDir outside;
  outside.Write("SECRET.TXT", "secret");
  ASSERT_EQ(::symlink(outside.path().c_str(), t.dir().File("OUT").c_str()), 0);
  ASSERT_EQ(::symlink(outside.File("SECRET.TXT").c_str(), t.dir().File("S.TXT").c_str()), 0);
  ASSERT_EQ(::symlink(outside.File("NEW.TXT").c_str(), t.dir().File("DANGLE.TXT").c_str()), 0);
  const char* attempts[] = {"PUTFILE 'OUT\\X.TXT' 'x'",
                            "PRINT FILE 'S.TXT'",
                            "PUTFILE 'DANGLE.TXT' 'x'",
                            "OPEN 'O' F 'DANGLE.TXT'",
                            "TAG 'S.TXT' 1",
                            "CD 'OUT'",
                            "DEL 'OUT\\*.*'",
                            "PRINT SIZEOF 'DANGLE.TXT'"};
  for (const char* a : attempts) {
    t.console().TakeOutput();
    int e = t.RunError(a);
    EXPECT_TRUE(e == 76 || e == 0) << a << " gave " << e;
    EXPECT_EQ(t.console().TakeOutput().find("secret"), std::string::npos) << a;
  }
  EXPECT_FALSE(outside.Exists("X.TXT"));
  EXPECT_FALSE(outside.Exists("NEW.TXT"));
  EXPECT_EQ(outside.Read("SECRET.TXT"), "secret");
  EXPECT_EQ(t.Run("PRINT SUBDIR 'OUT'"), " 0\r\n");
}

TEST(FileStatementsTest, ExecuteRunsInTheCurrentDirectoryWithTheSetEnvironment) {
  test::TestHost t;
  t.Run("MD 'WORK'");
  t.Run("CD 'WORK'");
  t.Run("SETENV 'VT_GREETING=hello there'");
  t.Run("SETENV 'HOME='");
  t.Run("EXECUTE 'echo $VT_GREETING/${HOME-unset} > OUT.TXT'");
  EXPECT_EQ(t.dir().Read("WORK/OUT.TXT"), "hello there/unset\n");
}

// A caller's line whose connection is one end of a socket pair.
class SocketPort final : public Port {
 public:
  explicit SocketPort(int fd) : fd_(fd) {}
  ~SocketPort() override { ::close(fd_); }
  void Write(std::string_view) override {}
  int Pending(int) override { return 0; }
  std::string Read(int) override { return {}; }
  bool Carrier() override { return true; }
  void Close() override { ++closes; }
  bool Reopen(const std::string& text) override {
    reopened_with = text;
    return true;
  }
  int ConnectionFd() override { return fd_; }
  int closes = 0;
  std::string reopened_with;

 private:
  int fd_;
};

std::string ReadUntil(int fd, const std::string& end) {
  std::string got;
  while (got.find(end) == std::string::npos) {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

TEST(FileStatementsTest, DoorHandsTheCallersConnectionToTheProgramAndTakesItBack) {
  test::TestHost t;
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto port = std::make_unique<SocketPort>(sv[0]);
  SocketPort* p = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  t.host().session_state.port_open_string = "COM1:2400,N,8,1";
  ASSERT_EQ(::write(sv[1], "caller\n", 7), 7);
  // The script puts the blanks it needs into the six texts.
  EXPECT_EQ(t.RunError("DOOR 'read x; ' 'echo got $x; ' 'sleep 30 & ' 'echo $! > PID.TXT' '' ''"),
            0);
  EXPECT_EQ(ReadUntil(sv[1], "\n"), "got caller\n");
  EXPECT_EQ(p->closes, 1);
  EXPECT_EQ(p->reopened_with, "COM1:2400,N,8,1");
  EXPECT_EQ(t.host().line.port.get(), p);
  // What the door left behind was ended with its process group.
  pid_t left = std::atoi(t.dir().Read("PID.TXT").c_str());
  ASSERT_GT(left, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
    std::string pid, comm, state;
    gone = !(stat >> pid >> comm >> state) || state == "Z";
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone);
  // Back in the script: the next statement runs as usual.
  EXPECT_EQ(t.Run("PRINT 'back'"), "back\r\n");
  ::close(sv[1]);
}

TEST(FileStatementsTest, DoorWithoutAPortRunsLocally) {
  test::TestHost t;
  EXPECT_EQ(t.RunError("DOOR 'echo local > D.TXT' '' '' '' '' ''"), 0);
  EXPECT_EQ(t.dir().Read("D.TXT"), "local\n");
}

}  // namespace
}  // namespace vortan
