// Record locks on shared files: exclusive and shared holders, locks that
// belong to the open file (so two opens in one process exclude each other),
// the question whether another holder is in the way, and the guard that
// releases on every way out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Files.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("T.DAT", "shared"); }
  std::unique_ptr<File> Open() { return File::Open(dir.File("T.DAT"), FileMode::kBinary); }
  test::TempDir dir;
};

TEST_F(FileLockTest, ExclusiveKeepsEveryoneOutSharedOnlyWriters) {
  auto a = Open(), b = Open(), c = Open();
  a->Lock(LockKind::kExclusive);
  EXPECT_FALSE(b->TryLock(LockKind::kShared));
  EXPECT_FALSE(b->TryLock(LockKind::kExclusive));
  a->Unlock();
  EXPECT_TRUE(b->TryLock(LockKind::kShared));
  EXPECT_TRUE(c->TryLock(LockKind::kShared));
  EXPECT_FALSE(a->TryLock(LockKind::kExclusive));
  b->Unlock();
  c->Unlock();
  EXPECT_TRUE(a->TryLock(LockKind::kExclusive));
}

TEST_F(FileLockTest, ClosingAnotherOpenOfTheFileKeepsTheLock) {
  auto a = Open(), b = Open();
  a->Lock(LockKind::kExclusive);
  Open().reset();  // a third descriptor of the same file comes and goes
  EXPECT_FALSE(b->TryLock(LockKind::kShared));
  a.reset();  // closing the holder releases it
  EXPECT_TRUE(b->TryLock(LockKind::kExclusive));
}

TEST_F(FileLockTest, LockedElsewhereAsksWithoutTaking) {
  auto a = Open(), b = Open();
  EXPECT_FALSE(b->LockedElsewhere(10, 5));
  a->Lock(LockKind::kShared, 12, 1);
  EXPECT_TRUE(b->LockedElsewhere(10, 5));
  EXPECT_FALSE(b->LockedElsewhere(13, 5));  // past the held byte
  EXPECT_FALSE(a->LockedElsewhere(10, 5));  // its own lock does not count
  EXPECT_FALSE(a->TryLock(LockKind::kExclusive, 0, 0) && b->TryLock(LockKind::kShared, 12, 1));
  a.reset();  // closing releases; asking took nothing
  EXPECT_FALSE(b->LockedElsewhere(0, 0));
  EXPECT_TRUE(b->TryLock(LockKind::kExclusive, 0, 0));
}

TEST_F(FileLockTest, GuardReleasesOnErrorsAndRunsTheHookFirst) {
  auto a = Open(), b = Open();
  int before = 0;
  a->SetBeforeLock([&] {
    ++before;
    // Nobody holds it yet when the hook runs.
    EXPECT_TRUE(b->TryLock(LockKind::kExclusive));
    b->Unlock();
  });
  try {
    FileLock lock(*a, LockKind::kExclusive);
    EXPECT_FALSE(b->TryLock(LockKind::kShared));
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(before, 1);
  EXPECT_TRUE(b->TryLock(LockKind::kExclusive));
}

}  // namespace
}  // namespace vortan
