// Sorted key files through the real executable: a piped program builds an
// index in the order GNU sort gives the same keys and stops a scan at a
// typed ESC, and several nodes appending to one file lose no entry.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/Fakes.h"

namespace vortan {
namespace {

constexpr const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

std::string Output(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  ::pclose(p);
  return out;
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}

TEST(SortedKeysExecutableTest, PipedProgramSortsAsGnuSortAndStopsAtEsc) {
  test::TempDir dir;
  dir.Write("VORTAN.CFG", kConfig);
  // 3000 records of distinct keys, blanks and punctuation included; no
  // quote, so that any key can be written as a literal.
  const std::string alphabet = " !#$%()*+-./0123456789=?ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_";
  std::mt19937 random(11);
  std::set<std::string> seen;
  std::vector<std::string> order;
  std::string data, lines;
  while (seen.size() < 3000) {
    std::string key;
    for (int i = 0; i < 10; ++i) key += alphabet[random() % alphabet.size()];
    if (key.back() == ' ' || !seen.insert(key).second) continue;
    order.push_back(key);
    data += key + "CITY      ";
    lines += key + "\n";
  }
  dir.Write("CUST.DAT", data);
  dir.Write("KEYS.TXT", lines);
  const std::string wanted = order[1234];  // record 1235
  dir.Write("T.PRO",
            "MAP CUST 20 10 NAME 10 CITY\r\n"
            "OPEN 'R' D 'CUST.DAT' 20\r\n"
            "IXCREATE 'NAMES.IX' CUST.NAME D\r\n"
            "IXOPEN 'NAMES.IX' F\r\n"
            "PRINT 'last=' IXEOF F '/' IXLAST F\r\n"
            "PRINT 'find=' IXFIND F '" +
                wanted +
                "'\r\n"
                "PRINT 'scan=' IXSCAN F CUST.NAME\r\n"
                "PRINT 'done'\r\n");
  // The ESC waits in the keyboard when the scan begins.
  test::PipedRun run = test::RunExecutable(dir.path(), "", "RUN 'T'\r\x1b");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("!ERROR"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("last=-1/ "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("find= 1235\r\n"), std::string::npos) << run.output;
  // The scan looks for the last record's key, which it would find; the ESC
  // waiting at the keyboard stops it at the first entry that does not match.
  EXPECT_NE(run.output.find("scan=0\r\ndone\r\n"), std::string::npos) << run.output;

  std::string index = dir.Read("NAMES.IX");
  ASSERT_EQ(index.size(), 14u * 3001);
  EXPECT_EQ(index.substr(0, 14), std::string("\x0e\0\0\0", 4) + std::string(10, ' '));
  std::string keys;
  std::set<uint32_t> records;
  for (size_t at = 14; at < index.size(); at += 14) {
    keys += index.substr(at, 10) + "\n";
    records.insert(Le32(index, at + 10));
  }
  EXPECT_EQ(records.size(), 3000u);
  EXPECT_EQ(*records.begin(), 1u);
  EXPECT_EQ(*records.rbegin(), 3000u);
  EXPECT_EQ(keys, Output("cd '" + dir.path() + "' && LC_ALL=C sort KEYS.TXT"));
}

TEST(SortedKeysExecutableTest, NodesStitchingOneFileLoseNoEntry) {
  constexpr int kNodes = 4, kEach = 250;
  test::TempDir dir;
  dir.Write("VORTAN.CFG", kConfig);
  std::vector<FILE*> pipes;
  for (int n = 1; n <= kNodes; ++n) {
    std::string node = std::to_string(n);
    // The file does not exist yet: the nodes race to create it.
    dir.Write("W" + node + ".PRO", "SET I 0\r\nLOOP INCR I\r\nSET R CALC " + node +
                                       "*1000+I\r\nIXSTITCH 'SHARED.IX' 'N" + node +
                                       "-' & LTRIM I R 14\r\nIF CALC I<" + std::to_string(kEach) +
                                       " : GOTO LOOP\r\nPRINT 'done'\r\n");
    dir.Write("K" + node + ".IN", "RUN 'W" + node + "'\r");
    pipes.push_back(::popen(
        ("cd '" + dir.path() + "' && '" VORTAN_BINARY "' < K" + node + ".IN 2>&1").c_str(), "r"));
  }
  for (FILE* p : pipes) {
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("done\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("!ERROR"), std::string::npos) << out;
  }
  std::string file = dir.Read("SHARED.IX");
  ASSERT_EQ(file.size(), 14u * (kNodes * kEach + 1));
  EXPECT_EQ(file.substr(0, 14), std::string("\x0e\0\0\0", 4) + std::string(10, ' '));
  std::set<uint32_t> records;
  for (size_t at = 14; at < file.size(); at += 14) {
    uint32_t record = Le32(file, at + 10);
    std::string key = "N" + std::to_string(record / 1000) + "-" + std::to_string(record % 1000);
    key.resize(10, ' ');
    ASSERT_EQ(file.substr(at, 10), key) << "entry " << at / 14;
    records.insert(record);
  }
  EXPECT_EQ(records.size(), size_t(kNodes * kEach));
}

}  // namespace
}  // namespace vortan
