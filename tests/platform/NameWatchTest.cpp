// The watch on the way to a file: every change that can make its path lead
// elsewhere or alter its bytes is told, each as what it is, and reading the
// file or changing its neighbours is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

namespace fs = std::filesystem;

// Whether this machine's temporary directories can be watched at all; the
// tests of what a watch sees have nothing to test where they cannot.
bool Watchable(const std::string& path) {
  struct statfs st;
  return ::statfs(path.c_str(), &st) == 0 && ReportsEveryChange(int64_t(st.f_type));
}

void Overwrite(const std::string& path, const std::string& bytes, off_t at) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
  ::close(fd);
}

class NameWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Watchable(dir.path())) GTEST_SKIP() << "no watchable file system here";
    dir.Write("SUB/KEYS.IX", "ABCDEFGHIJ");
    dir.Write("SUB/OTHER.IX", "other");
    file = dir.File("SUB/KEYS.IX");
  }
  test::TempDir dir;
  std::string file;
};

using News = NameWatch::News;

TEST_F(NameWatchTest, AnythingThatChangesWhatTheNameLeadsToIsSeen) {
  struct Case {
    const char* what;
    News news;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"rewritten in place", News::kWritten, [&] { Overwrite(file, "Z", 3); }},
      {"appended to", News::kWritten, [&] { Overwrite(file, "KLM", 10); }},
      {"truncated", News::kWritten, [&] { ASSERT_EQ(::truncate(file.c_str(), 4), 0); }},
      // A shared mapping writes without a word; its descriptor's close is
      // the one sign.
      {"opened for writing and closed", News::kWritten,
       [&] { ::close(::open(file.c_str(), O_RDWR)); }},
      {"its times set", News::kWritten, [&] { fs::last_write_time(file, fs::file_time_type{}); }},
      {"its mode changed", News::kWritten,
       [&] { fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace); }},
      {"written, then replaced by a rename", News::kMoved,
       [&] {
         Overwrite(file, "Z", 3);
         fs::rename(dir.File("SUB/OTHER.IX"), file);
       }},
      {"renamed away", News::kMoved, [&] { fs::rename(file, dir.File("SUB/GONE.IX")); }},
      {"deleted", News::kMoved, [&] { fs::remove(file); }},
      {"deleted and made again", News::kMoved,
       [&] {
         fs::remove(file);
         dir.Write("SUB/KEYS.IX", "ABCDEFGHIJ");
       }},
      {"its directory renamed", News::kMoved,
       [&] { fs::rename(dir.File("SUB"), dir.File("SUB2")); }},
      {"its directory replaced", News::kMoved,
       [&] {
         fs::rename(dir.File("SUB"), dir.File("SUB2"));
         dir.Write("SUB/KEYS.IX", "ABCDEFGHIJ");
       }},
      {"the temporary directory's own entry replaced", News::kMoved,
       [&] {
         fs::rename(dir.path(), dir.path() + ".moved");
         fs::create_directory(dir.path());
         fs::rename(dir.path() + ".moved/SUB", dir.path() + "/SUB");
         fs::remove(dir.path() + ".moved");
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir.File("SUB"));
    fs::remove_all(dir.File("SUB2"));
    dir.Write("SUB/KEYS.IX", "ABCDEFGHIJ");
    dir.Write("SUB/OTHER.IX", "other");
    NameWatch watch;
    ASSERT_TRUE(watch.Start(file)) << c.what;
    EXPECT_EQ(watch.Check(), News::kNothing) << c.what;
    c.change();
    EXPECT_EQ(watch.Check(), c.news) << c.what;
    // A write is told once; a move until the watch starts again.
    EXPECT_EQ(watch.Check(), c.news == News::kMoved ? News::kMoved : News::kNothing) << c.what;
  }
}

TEST_F(NameWatchTest, ReadingTheFileAndChangingItsNeighboursLeaveItQuiet) {
  NameWatch watch;
  ASSERT_TRUE(watch.Start(file));
  int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[16];
  EXPECT_EQ(::read(fd, buf, sizeof buf), 10);
  ::close(fd);
  EXPECT_EQ(watch.Check(), News::kNothing);
  // More events about other names than one read of them can take.
  for (int i = 0; i < 300; ++i) {
    const std::string name = "SUB/NEIGHBOUR-WITH-A-LONG-NAME-" + std::to_string(i) + ".IX";
    dir.Write(name, "x");
    fs::rename(dir.File(name), dir.File(name + ".OLD"));
  }
  Overwrite(dir.File("SUB/OTHER.IX"), "OTHER", 0);
  dir.Write("NEXT-TO-SUB", "x");
  EXPECT_EQ(watch.Check(), News::kNothing);
  // And the change that matters, behind all of those, is still seen.
  for (int i = 0; i < 300; ++i)
    fs::remove(dir.File("SUB/NEIGHBOUR-WITH-A-LONG-NAME-" + std::to_string(i) + ".IX.OLD"));
  Overwrite(file, "Z", 0);
  EXPECT_EQ(watch.Check(), News::kWritten);
}

TEST_F(NameWatchTest, AWatchStartedAfreshHearsNothingOfTheWayBefore) {
  NameWatch watch;
  const std::string other = dir.File("SUB/OTHER.IX");
  ASSERT_TRUE(watch.Start(file));
  Overwrite(file, "Z", 0);  // waiting, unread, when the watch moves on
  ASSERT_TRUE(watch.Start(other));
  EXPECT_EQ(watch.Check(), News::kNothing);
  for (int round = 0; round < 3; ++round) {
    Overwrite(file, "Y", 0);
    fs::rename(file, dir.File("SUB/MOVED.IX"));
    fs::rename(dir.File("SUB/MOVED.IX"), file);
    EXPECT_EQ(watch.Check(), News::kNothing) << round;
    Overwrite(other, "O", 0);
    EXPECT_EQ(watch.Check(), News::kWritten) << round;
    // Back and forth between the two, as a program going between files.
    ASSERT_TRUE(watch.Start(round % 2 ? other : file));
    ASSERT_TRUE(watch.Start(other));
  }
  fs::remove(other);
  EXPECT_EQ(watch.Check(), News::kMoved);
}

TEST_F(NameWatchTest, PathsThatCannotBeWatchedAreRefused) {
  NameWatch watch;
  for (const std::string& path :
       {std::string("SUB/KEYS.IX"), dir.File("SUB/../SUB/KEYS.IX"), dir.File("SUB/./KEYS.IX"),
        dir.File("SUB/NONE.IX"), dir.File("NODIR/KEYS.IX"), std::string("/"), std::string()}) {
    EXPECT_FALSE(watch.Start(path)) << path;
    EXPECT_FALSE(watch.watching()) << path;
    EXPECT_EQ(watch.Check(), News::kMoved) << path;
  }
  ASSERT_TRUE(watch.Start(file));
  watch.Stop();
  EXPECT_EQ(watch.Check(), News::kMoved);
}

TEST(NameWatchFileSystemTest, OnlyLocalFileSystemsAreTrusted) {
  struct Case {
    const char* what;
    int64_t type;
    bool trusted;
  };
  const Case cases[] = {
      {"ext4", 0xEF53, true},
      {"XFS", 0x58465342, true},
      {"Btrfs", 0x9123683E, true},
      {"tmpfs", 0x01021994, true},
      {"NFS", 0x6969, false},
      {"SMB2", int64_t(0xFE534D42), false},
      {"CIFS", int64_t(0xFF534D42), false},
      {"FUSE", 0x65735546, false},
      {"overlay", 0x794C7630, false},
      {"9p", 0x01021997, false},
      {"Ceph", 0x00C36400, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportsEveryChange(c.type), c.trusted) << c.what;
}

}  // namespace
}  // namespace vortan
