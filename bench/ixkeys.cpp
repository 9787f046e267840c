// Benchmark of the sorted key files against tools doing the same work in
// the same run: IXCREATE over a mapped file of fixed-length records with a
// 10-character field (GNU sort: `LC_ALL=C sort` of the same records written
// as lines), and IXFIND and OFIND of random keys (SQLite: indexed lookups of
// the same keys). Runs the statements through a whole host; prints the best
// of three runs of each and the ratios.
// `bench_ixkeys --peak N` instead builds over N records alone and reports
// the process's peak resident memory, and GNU sort's over the same lines.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "program/Tokenizer.h"

#ifdef VORTAN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kKeyLength = 10;
constexpr int kRecordLength = 20;  // the key, then ten bytes of other data
constexpr int kProbes = 100000;
constexpr int kRounds = 3;

double Seconds(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

class QuietConsole final : public vortan::Console {
 public:
  void Write(std::string_view) override {}
  bool WaitKey(int) override { return false; }
  bool WaitInput(int, int) override { return false; }
  std::string ReadKey() override { return {}; }
  bool InputEnded() override { return true; }
  int CursorRow() override { return 1; }
  int CursorColumn() override { return 1; }
};

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// The records as a file for the host and as lines for sort.
void WriteRecords(const std::string& dir, const std::vector<std::string>& keys) {
  std::string data, lines;
  data.reserve(keys.size() * kRecordLength);
  lines.reserve(keys.size() * (kRecordLength + 1));
  for (size_t i = 0; i < keys.size(); ++i) {
    char other[24];
    std::snprintf(other, sizeof other, "%10zu", i + 1);
    data += keys[i];
    data += other;
    lines += keys[i];
    lines += other;
    lines += '\n';
  }
  WriteFile(dir + "/DATA.DAT", data);
  WriteFile(dir + "/lines.txt", lines);
}

// The same for N random keys, written as they are made, so that the bench
// itself holds next to nothing when memory is measured.
void WriteRandomRecords(const std::string& dir, int n, std::mt19937& rng) {
  FILE* data = std::fopen((dir + "/DATA.DAT").c_str(), "wb");
  FILE* lines = std::fopen((dir + "/lines.txt").c_str(), "wb");
  std::string d, l;
  for (int i = 0; i < n; ++i) {
    std::string record(kKeyLength, ' ');
    for (char& c : record) c = char('A' + rng() % 26);
    char other[24];
    std::snprintf(other, sizeof other, "%10d", i + 1);
    record += other;
    d += record;
    l += record + "\n";
    if (d.size() > (1 << 20)) {
      std::fwrite(d.data(), 1, d.size(), data);
      std::fwrite(l.data(), 1, l.size(), lines);
      d.clear();
      l.clear();
    }
  }
  std::fwrite(d.data(), 1, d.size(), data);
  std::fwrite(l.data(), 1, l.size(), lines);
  std::fclose(data);
  std::fclose(lines);
}

double RunCreate(vortan::Host& host) {
  using namespace vortan;
  RunStatement(host, "MAP REC 20 10 NAME 10 OTHER");
  RunStatement(host, "OPEN 'R' D 'DATA.DAT' 20");
  auto start = Steady::now();
  RunStatement(host, "IXCREATE 'NAMES.IX' REC.NAME D");
  double s = Seconds(start);
  RunStatement(host, "CLOSE D");
  return s;
}

double RunSort(const std::string& dir, const char* options) {
  auto start = Steady::now();
  std::string cmd = "cd '" + dir + "' && LC_ALL=C sort " + options + " -o sorted.txt lines.txt";
  if (std::system(cmd.c_str()) != 0) return -1;
  return Seconds(start);
}

struct Lookups {
  double seconds = 0;
  size_t found = 0;
};

// A statement as a program line runs it: tokenized once, the key in a variable.
Lookups RunLookups(vortan::Host& host, std::string line, const std::vector<std::string>& probes,
                   const char* result) {
  using namespace vortan;
  TokenizeLine(host, line);
  Lookups fig;
  auto start = Steady::now();
  for (const std::string& k : probes) {
    AssignVariable(host, "K", k);
    ClearArguments(host);
    InterpretLine(host, line);
    fig.found += LookupVariable(host, result) != "0" && LookupVariable(host, result) != " 0";
  }
  fig.seconds = Seconds(start);
  return fig;
}

#ifdef VORTAN_HAVE_SQLITE
Lookups RunSqlite(const std::string& path, const std::vector<std::string>& keys,
                  const std::vector<std::string>& probes) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t(rec INTEGER PRIMARY KEY, name TEXT)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
  for (size_t i = 0; i < keys.size(); ++i) {
    sqlite3_bind_int(ins, 1, int(i + 1));
    sqlite3_bind_text(ins, 2, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE INDEX i ON t(name)", nullptr, nullptr, nullptr);
  // The first entry with the key, as IXFIND finds it: the lowest record of equal names.
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT rec FROM t WHERE name = ? ORDER BY name, rec LIMIT 1", -1, &q,
                     nullptr);
  Lookups fig;
  auto start = Steady::now();
  // One read transaction around the lookups spares SQLite its per-statement
  // locking, the stronger baseline.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const std::string& k : probes) {
    sqlite3_bind_text(q, 1, k.data(), int(k.size()), SQLITE_STATIC);
    fig.found += sqlite3_step(q) == SQLITE_ROW;
    sqlite3_reset(q);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  fig.seconds = Seconds(start);
  sqlite3_finalize(q);
  sqlite3_close(db);
  return fig;
}
#endif

long PeakKilobytes(int who) {
  struct rusage u {};
  getrusage(who, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/vortan-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  QuietConsole console;
  vortan::SystemClock clock;
  vortan::Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = dir;
  platform.env = [](const std::string&) { return std::string(); };
  std::mt19937 rng(2026);
  auto random_keys = [&](int n) {
    std::vector<std::string> keys(static_cast<size_t>(n));
    for (auto& k : keys) {
      k.resize(kKeyLength);
      for (char& c : k) c = char('A' + rng() % 26);
    }
    return keys;
  };

  if (argc == 3 && std::string_view(argv[1]) == "--peak") {
    int n = std::atoi(argv[2]);
    WriteRandomRecords(dir, n, rng);
    long before = PeakKilobytes(RUSAGE_SELF);
    double seconds;
    {
      vortan::Host host(platform);
      seconds = RunCreate(host);
    }
    long ours = PeakKilobytes(RUSAGE_SELF);
    double sort = RunSort(dir, "");
    std::printf(
        "%d records: IXCREATE %.3f s, peak memory %.1f MB (%.1f MB before the host); "
        "sort %.3f s, its peak %.1f MB\n",
        n, seconds, ours / 1024.0, before / 1024.0, sort, PeakKilobytes(RUSAGE_CHILDREN) / 1024.0);
    std::filesystem::remove_all(dir);
    return 0;
  }

  const int n = argc >= 2 ? std::atoi(argv[1]) : 1000000;
  std::vector<std::string> keys = random_keys(n);
  std::vector<std::string> probes(kProbes);
  for (auto& p : probes) p = keys[rng() % keys.size()];
  WriteRecords(dir, keys);
  vortan::Host host(platform);

  // The best of a few runs of each, alternating, as this machine's timings are noisy.
  double create = 1e9, sort = 1e9, sort1 = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    create = std::min(create, RunCreate(host));
    sort = std::min(sort, RunSort(dir, ""));
    sort1 = std::min(sort1, RunSort(dir, "--parallel=1"));
  }
  std::printf("%d records: IXCREATE %.3f s; LC_ALL=C sort %.3f s (one thread %.3f s)\n", n, create,
              sort, sort1);
  std::printf("  ratio IXCREATE/sort %.2f (one thread %.2f)\n", create / sort, create / sort1);

  // OFIND reads a file without the header: the same entries.
  WriteFile(dir + "/OLD.IX", ReadFile(dir + "/NAMES.IX").substr(kKeyLength + 4));
  vortan::RunStatement(host, "IXOPEN 'NAMES.IX' F");
  Lookups ixfind, ofind, lite;
  for (int round = 0; round < kRounds; ++round) {
    Lookups a = RunLookups(host, "SET R IXFIND F K", probes, "R");
    Lookups b = RunLookups(host, "SET R OFIND 'OLD' K 10", probes, "R");
    if (round == 0 || a.seconds < ixfind.seconds) ixfind = a;
    if (round == 0 || b.seconds < ofind.seconds) ofind = b;
#ifdef VORTAN_HAVE_SQLITE
    std::filesystem::remove(dir + "/keys.db");
    Lookups c = RunSqlite(dir + "/keys.db", keys, probes);
    if (round == 0 || c.seconds < lite.seconds) lite = c;
#endif
  }
  std::printf("  %d IXFIND %.3f s (found %zu), %d OFIND %.3f s (found %zu)\n", kProbes,
              ixfind.seconds, ixfind.found, kProbes, ofind.seconds, ofind.found);
#ifdef VORTAN_HAVE_SQLITE
  std::printf("  SQLite lookups %.3f s (found %zu)\n", lite.seconds, lite.found);
  std::printf("  ratio ours/SQLite: IXFIND %.2f, OFIND %.2f\n", ixfind.seconds / lite.seconds,
              ofind.seconds / lite.seconds);
#endif
  std::filesystem::remove_all(dir);
  return 0;
}
