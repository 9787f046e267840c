// The DOS view of drives and paths: mapping, case, containment, creation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "support/Fakes.h"
#include "term/Keys.h"

namespace vortan {
namespace {

// Checks how DOS-style names turn into host paths and how the files opened from host paths behave.
// The fixture puts two temporary directories behind drives C and D, and each test builds its own
// DriveMap, whose current drive and directories change as the test goes on. The wildcard and file
// tests need no map. Expected failures go through ErrorOf, which gives the code of a thrown
// RunError, or 0 if nothing was thrown; an exception of another type passes through and fails the
// test.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

class PathsTest : public ::testing::Test {
 protected:
  // The mixed-case names on C let a test tell the spelling on disk from the one typed and from the
  // upper-cased form.
  void SetUp() override {
    c_.Write("Data/Menus/Main.pro", "x");
    c_.Write("README.TXT", "r");
    d_.Write("OTHER.TXT", "o");
  }
  DriveMap Map() {
    std::map<std::string, std::string> env{{"VORTAN_DRIVE_D", d_.path()}};
    // The lookup holds its own copy of env, because the local map is gone once Map returns. A name
    // that is not set gives an empty string.
    return DriveMap(c_.path(), [env](const std::string& n) {
      auto it = env.find(n);
      return it == env.end() ? std::string() : it->second;
    });
  }
  test::TempDir c_, d_;
};

TEST_F(PathsTest, NamesMatchWithoutRegardToCase) {
  DriveMap m = Map();
  ResolvedPath p = m.Resolve("data\\MENUS\\main.PRO");
  EXPECT_TRUE(p.exists);
  // The host path carries the spelling found on disk, not the typed one. The root is made
  // canonical because the comparison is by text and the temporary directory may itself lie behind
  // a link.
  EXPECT_EQ(p.host, std::filesystem::canonical(c_.path()).string() + "/Data/Menus/Main.pro");
  EXPECT_TRUE(m.Resolve("C:\\readme.txt").exists);
  // Without a backslash after the colon the name is relative to the current directory of D, which
  // is still its root here.
  EXPECT_TRUE(m.Resolve("D:other.txt").exists);
  EXPECT_TRUE(m.Resolve("/data/menus/main.pro").exists);
}

TEST_F(PathsTest, NewNamesAreUpperCased) {
  DriveMap m = Map();
  ResolvedPath p = m.ResolveForFile("data\\new.txt");
  EXPECT_FALSE(p.exists);
  EXPECT_TRUE(p.parent_exists);
  EXPECT_EQ(std::filesystem::path(p.host).filename(), "NEW.TXT");
  // The returned file is dropped at once, which closes it; only its creation matters.
  File::Open(p.host, FileMode::kOutput);
  // Only the new last part is upper-cased; the existing directory keeps its spelling, Data.
  EXPECT_TRUE(c_.Exists("Data/NEW.TXT"));
}

TEST_F(PathsTest, NothingClimbsAboveADrive) {
  DriveMap m = Map();
  std::string root = std::filesystem::canonical(c_.path()).string();
  EXPECT_EQ(m.Resolve("..\\..\\..\\README.TXT").host, root + "/README.TXT");
  // One step down and two up: the second ".." has nowhere to go and stays at the root.
  EXPECT_EQ(m.Resolve("data\\..\\..\\README.TXT").host, root + "/README.TXT");
  // A link that points outside the drive cannot be followed.
  std::filesystem::create_directory_symlink("/etc", c_.File("ESCAPE"));
  EXPECT_EQ(ErrorOf([&] { m.Resolve("ESCAPE\\passwd"); }), 76);
  // The target does not exist, so a plain existence test would take this for a free name, and
  // creating it would write through the link to a place outside the drive.
  std::filesystem::create_symlink("/tmp/vortan-nowhere/x", c_.File("DANGLING.TXT"));
  EXPECT_EQ(ErrorOf([&] { m.Resolve("dangling.txt"); }), 76);
  // Links as such are not refused: this one ends on the same drive.
  std::filesystem::create_symlink(c_.File("README.TXT"), c_.File("INSIDE.TXT"));
  EXPECT_TRUE(m.Resolve("INSIDE.TXT").exists);
}

// A directory that can be entered but not listed hides its entries from
// the case-blind search; a dangling link in it under the upper-cased name
// must still not take a create outside the drive.
TEST_F(PathsTest, ADanglingLinkInADirectoryThatCannotBeListedIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every directory";
  std::filesystem::create_directory(c_.File("HIDDEN"));
  std::filesystem::create_symlink("/tmp/vortan-nowhere/x", c_.File("HIDDEN/DANGLE.TXT"));
  // Write and execute without read lets a name be looked up or created here, but not found by
  // listing.
  std::filesystem::permissions(
      c_.File("HIDDEN"), std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  DriveMap m = Map();
  // The code is kept and checked only after the permissions are restored, since the directory has
  // to be listable again to be removed with its contents.
  int refused = ErrorOf([&] { m.ResolveForFile("hidden\\dangle.txt"); });
  std::filesystem::permissions(c_.File("HIDDEN"), std::filesystem::perms::owner_all);
  EXPECT_EQ(refused, 76);
}

TEST_F(PathsTest, ErrorsForDrivesAndNames) {
  DriveMap m = Map();
  // An unknown drive gives 68 when named alone, but 76 when a path follows it.
  EXPECT_EQ(ErrorOf([&] { m.Resolve("Q:"); }), 68);
  EXPECT_EQ(ErrorOf([&] { m.Resolve("Q:\\X.TXT"); }), 76);
  EXPECT_EQ(ErrorOf([&] { m.Resolve(std::string("BAD\x01NAME")); }), 64);
  EXPECT_EQ(ErrorOf([&] { m.ResolveForFile("NOPE\\X.TXT"); }), 76);
  EXPECT_TRUE(m.Resolve("NUL").is_null_device);
}

TEST_F(PathsTest, CurrentDirectoryFollowsChdir) {
  DriveMap m = Map();
  EXPECT_EQ(m.CurrentDirectory(), "C:\\");
  m.ChangeDirectory("data\\menus");
  // The answer is upper-cased and ends in a backslash, although the directories on disk are
  // Data/Menus.
  EXPECT_EQ(m.CurrentDirectory(), "C:\\DATA\\MENUS\\");
  EXPECT_TRUE(m.Resolve("main.pro").exists);
  EXPECT_TRUE(m.Resolve("\\README.TXT").exists);
  EXPECT_EQ(ErrorOf([&] { m.ChangeDirectory("nowhere"); }), 76);
  m.ChangeDrive('d');
  EXPECT_EQ(m.CurrentDirectory(), "D:\\");
  // Each drive keeps its own current directory, so moving to D leaves the one on C as it was.
  EXPECT_EQ(m.CurrentDirectory('C'), "C:\\DATA\\MENUS\\");
  EXPECT_EQ(ErrorOf([&] { m.ChangeDrive('Q'); }), 68);
}

// A '?' may also match nothing at the end of a name part, so A?.PRO takes A.PRO but not ABC.PRO.
// The pattern *.* takes names without an extension, while M* without a dot refuses MAIN.PRO.
TEST(WildcardTest, DosRules) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "ANY.TXT", true},
      {"*.*", "NOEXT", true},
      {"*.TXT", "a.txt", true},
      {"*.TXT", "A.TX", false},
      {"A?.PRO", "AB.PRO", true},
      {"A?.PRO", "A.PRO", true},
      {"A?.PRO", "ABC.PRO", false},
      {"MAIN.*", "MAIN.PRX", true},
      {"M*", "MAIN", true},
      {"M*", "MAIN.PRO", false},
      {"*", "X", true},
      {"??????.*", "AB.C", true},
  };
  for (auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FilesTest, TextLinesEndAnyWayAndStopAtCtrlZ) {
  test::TempDir d;
  d.Write("T.TXT", std::string("one\r\ntwo\nthree\rfour\x1a"
                               "hidden\r\n"));
  auto f = File::Open(d.File("T.TXT"), FileMode::kInput);
  std::vector<std::string> lines;
  while (!f->AtEnd()) lines.push_back(f->ReadLine());
  // CR LF counts as one line end, so no empty line appears after "one". The 0x1a byte ends both
  // the fourth line and the file, and a further read fails with 62.
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(ErrorOf([&] { f->ReadLine(); }), 62);
}

// Lines are read a buffer at a time: a line end split across two reads,
// or a line longer than one read, reads as any other.
TEST(FilesTest, TextLinesAcrossTheReadAhead) {
  test::TempDir d;
  // With 4095 letters the CR is byte 4096 and the LF the first one after it; the other lengths
  // shift the pair around that boundary.
  for (size_t before : {4093u, 4094u, 4095u, 4096u, 4097u}) {
    std::string text = std::string(before, 'a') + "\r\nb\rc\n" + std::string(9000, 'd') + "\re";
    d.Write("T.TXT", text);
    auto f = File::Open(d.File("T.TXT"), FileMode::kInput);
    std::vector<std::string> lines;
    while (!f->AtEnd()) lines.push_back(f->ReadLine());
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(before, 'a'), "b", "c",
                                               std::string(9000, 'd'), "e"}))
        << before;
  }
}

TEST(FilesTest, ErrorCodesFromTheSystem) {
  test::TempDir d;
  EXPECT_EQ(ErrorOf([&] { File::Open(d.File("MISSING"), FileMode::kInput); }), 53);
  EXPECT_EQ(ErrorOf([&] { File::Open(d.path(), FileMode::kInput); }), 75);
  // A missing parent directory gives 53 here, unlike the 76 that ResolveForFile reports for one.
  EXPECT_EQ(ErrorOf([&] { File::Open(d.File("NO/DIR"), FileMode::kOutput); }), 53);
}

TEST(FilesTest, NumbersAreHandedOutLowestFirstSkippingHeldOnes) {
  test::TempDir d;
  FileTable t;
  EXPECT_EQ(t.FreeNumber(), 1);
  t.Put(1, File::Open(d.File("A"), FileMode::kOutput));
  EXPECT_EQ(t.FreeNumber(), 2);
  // The first open created A, so these can open the same file again under further numbers.
  for (int n = 2; n <= 4; ++n) t.Put(n, File::Open(d.File("A"), FileMode::kBinary));
  t.SetHeld(FileTable::kPortNumber, true);
  // Numbers 1 to 4 are in use and the held port number is 5, so 6 is the next one free.
  EXPECT_EQ(t.FreeNumber(), 6);
  EXPECT_EQ(ErrorOf([&] { t.Put(1, File::Open(d.File("A"), FileMode::kBinary)); }), 55);
  EXPECT_EQ(ErrorOf([&] { t.Require(9); }), 52);
  t.CloseAll();
  EXPECT_EQ(t.FreeNumber(), 1);
}

TEST(FilesTest, RandomAccessReadsAndWritesRecords) {
  test::TempDir d;
  auto f = File::Open(d.File("R.DAT"), FileMode::kRandom, 94);
  // The second record is written first, beyond the end of the empty file.
  f->WriteAt(94, "second");
  f->WriteAt(0, "first");
  // Writes are not padded to the record length of 94: the second record starts at 94 and holds 6
  // bytes, which makes 100.
  EXPECT_EQ(f->Length(), 100);
  EXPECT_EQ(f->ReadAt(94, 94), "second");  // short at the end
  EXPECT_EQ(f->ReadAt(0, 5), "first");
}

}  // namespace
}  // namespace vortan
