// The real executable with keys piped into it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/Fakes.h"

namespace vortan {
namespace {

struct Result {
  std::string output;
  int status;
};

Result RunPiped(const std::string& dir, const std::string& keys) {
  std::string keyfile = dir + "/keys.in";
  FILE* k = std::fopen(keyfile.c_str(), "wb");
  std::fwrite(keys.data(), 1, keys.size(), k);
  std::fclose(k);
  std::string cmd = "cd '" + dir + "' && '" VORTAN_BINARY "' < keys.in 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  Result r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ExecutableTest, PipedStatementsRunAndTheHostEndsAtEndOfInput) {
  test::TempDir d;
  Result r = RunPiped(d.path(), "PRINT LEFT 'abcdef' 3\r");
  EXPECT_EQ(r.status, 0);
  // The typed line is echoed, then the statement's output follows.
  EXPECT_NE(r.output.find("PRINT LEFT 'abcdef' 3\r\nabc\r\n"), std::string::npos) << r.output;
}

TEST(ExecutableTest, ErrorsAreReportedAndTheNextLineIsRead) {
  test::TempDir d;
  Result r = RunPiped(d.path(), "PRINT X.Y\rPRINT 'after'\r");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("(103) Invalid MAP field"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("after\r\n"), std::string::npos);
}

TEST(ExecutableTest, ArbitraryBytesDoNotCrashIt) {
  test::TempDir d;
  std::string keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(char((i * 7919) & 0xFF));
  keys += "\rPRINT 'alive'\r";
  Result r = RunPiped(d.path(), keys);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace vortan
