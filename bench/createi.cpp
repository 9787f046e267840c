// Benchmark of the index statements against SQLite doing the same work in
// the same run: CREATEI over a table (SQLite: CREATE INDEX on the same keys)
// and FIND of random keys (SQLite: indexed point lookups fetching the row).
// Runs the statements through a whole host; prints the best of three runs
// of each and the ratios.
// `bench_createi --peak N` instead builds over N records alone and reports
// the process's peak resident memory before and after CREATEI.
#include <stdlib.h>
#include <sys/resource.h>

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
#include "term/Keys.h"

#ifdef VORTAN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kKeyLength = 10;
constexpr int kProbes = 100000;

double Seconds(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

// A screen that counts what it is given, so that the progress output's
// cost is in the figure and its amount can be reported.
class CountingConsole final : public vortan::Console {
 public:
  void Write(std::string_view bytes) override {
    written += bytes.size();
    ++writes;
  }
  bool WaitKey(int) override { return false; }
  bool WaitInput(int, int) override { return false; }
  std::string ReadKey() override { return {}; }
  bool InputEnded() override { return true; }
  int CursorRow() override { return 1; }
  int CursorColumn() override { return 1; }
  size_t written = 0;
  size_t writes = 0;
};

// A table with a character field NAME holding the keys and a numeric field.
void WriteTable(const std::string& path, const std::vector<std::string>& keys) {
  const int fields = 2, record_length = 1 + kKeyLength + 8;
  std::string head(size_t(32 + 32 * fields + 1), '\0');
  head[0] = 3, head[1] = 126, head[2] = 1, head[3] = 1;
  uint32_t n = uint32_t(keys.size());
  for (int i = 0; i < 4; ++i) head[size_t(4 + i)] = char(n >> (8 * i));
  head[8] = char(head.size()), head[9] = 0;
  head[10] = char(record_length), head[11] = 0;
  head.replace(32, 4, "NAME");
  head[32 + 11] = 'C';
  head[32 + 16] = char(kKeyLength);
  head.replace(64, 6, "AMOUNT");
  head[64 + 11] = 'N';
  head[64 + 16] = 8;
  head.back() = '\r';
  std::string body;
  body.reserve(keys.size() * size_t(record_length) + 1);
  char amount[16];
  for (size_t i = 0; i < keys.size(); ++i) {
    body += ' ';
    body += keys[i];
    std::snprintf(amount, sizeof amount, "%8zu", i % 100000);
    body += amount;
  }
  body += '\x1a';
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
}

// The same table for N random keys, written as they are made, so that
// the bench itself holds next to nothing when memory is measured.
void WriteTableOf(const std::string& path, int n, std::mt19937& rng) {
  std::vector<std::string> none;
  WriteTable(path, none);  // the header, then the records appended
  std::string head;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    head.resize(size_t(32 + 32 * 2 + 1));
    std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
  }
  for (int i = 0; i < 4; ++i) head[size_t(4 + i)] = char(uint32_t(n) >> (8 * i));
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  std::string chunk;
  char amount[16];
  for (int i = 0; i < n; ++i) {
    chunk += ' ';
    for (int j = 0; j < kKeyLength; ++j) chunk += char('A' + rng() % 26);
    std::snprintf(amount, sizeof amount, "%8d", i % 100000);
    chunk += amount;
    if (chunk.size() > (1 << 20)) {
      std::fwrite(chunk.data(), 1, chunk.size(), f);
      chunk.clear();
    }
  }
  chunk += '\x1a';
  std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fclose(f);
}

long PeakKilobytes() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Figures {
  double build = 0, lookups = 0;
  size_t found = 0;
};

constexpr int kRounds = 3;

Figures Best(const Figures& so_far, const Figures& run, int round) {
  if (round == 0) return run;
  Figures best = so_far;
  best.build = std::min(best.build, run.build);
  best.lookups = std::min(best.lookups, run.lookups);
  return best;
}

Figures RunOurs(vortan::Host& host, const std::vector<std::string>& probes) {
  using namespace vortan;
  Figures fig;
  RunStatement(host, "USE 'KEYS'");
  auto start = Steady::now();
  RunStatement(host, "CREATEI 'KEYS.BTX' 'NAME'");
  fig.build = Seconds(start);

  // FIND K as a program line runs it: tokenized once, the key in a variable.
  std::string line = "FIND K";
  TokenizeLine(host, line);
  start = Steady::now();
  for (const std::string& k : probes) {
    AssignVariable(host, "K", k);
    ClearArguments(host);
    InterpretLine(host, line);
    fig.found += host.database.found;
  }
  fig.lookups = Seconds(start);
  RunStatement(host, "USE ''");
  return fig;
}

#ifdef VORTAN_HAVE_SQLITE
Figures RunSqlite(const std::string& path, const std::vector<std::string>& keys,
                  const std::vector<std::string>& probes) {
  Figures fig;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t(rec INTEGER PRIMARY KEY, name TEXT, amount TEXT)", nullptr,
               nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &ins, nullptr);
  for (size_t i = 0; i < keys.size(); ++i) {
    sqlite3_bind_int(ins, 1, int(i + 1));
    sqlite3_bind_text(ins, 2, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
    sqlite3_bind_int(ins, 3, int(i % 100000));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

  auto start = Steady::now();
  sqlite3_exec(db, "CREATE INDEX i ON t(name)", nullptr, nullptr, nullptr);
  fig.build = Seconds(start);

  // The first row at or after the key, as FIND positions, with the whole row read.
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT rec, name, amount FROM t WHERE name >= ? ORDER BY name LIMIT 1",
                     -1, &q, nullptr);
  start = Steady::now();
  // One read transaction around the lookups spares SQLite its per-statement
  // locking, the stronger baseline.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const std::string& k : probes) {
    sqlite3_bind_text(q, 1, k.data(), int(k.size()), SQLITE_STATIC);
    if (sqlite3_step(q) == SQLITE_ROW) {
      const unsigned char* name = sqlite3_column_text(q, 1);
      fig.found +=
          name && k.compare(0, k.size(), reinterpret_cast<const char*>(name), k.size()) == 0;
    }
    sqlite3_reset(q);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  fig.lookups = Seconds(start);
  sqlite3_finalize(q);
  sqlite3_close(db);
  return fig;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/vortan-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  CountingConsole console;
  vortan::SystemClock clock;
  vortan::Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = dir;
  platform.env = [](const std::string&) { return std::string(); };
  std::mt19937 rng(2026);
  if (argc == 3 && std::string_view(argv[1]) == "--peak") {
    int n = std::atoi(argv[2]);
    WriteTableOf(dir + "/KEYS.DBF", n, rng);
    long before = PeakKilobytes();
    double seconds;
    {
      vortan::Host host(platform);
      vortan::RunStatement(host, "USE 'KEYS'");
      auto start = Steady::now();
      vortan::RunStatement(host, "CREATEI 'KEYS.BTX' 'NAME'");
      seconds = Seconds(start);
    }
    std::printf("%d records: CREATEI %.3f s, peak memory %.1f MB (%.1f MB before the host)\n", n,
                seconds, PeakKilobytes() / 1024.0, before / 1024.0);
    std::filesystem::remove_all(dir);
    return 0;
  }
  for (int n : {100000, 1000000}) {
    vortan::Host host(platform);
    std::vector<std::string> keys(static_cast<size_t>(n));
    for (auto& k : keys) {
      k.resize(kKeyLength);
      for (char& c : k) c = char('A' + rng() % 26);
    }
    std::vector<std::string> probes(kProbes);
    for (auto& p : probes) p = keys[rng() % keys.size()];
    WriteTable(dir + "/KEYS.DBF", keys);
    // The best of a few runs of each, alternating, as this machine's timings are noisy.
    Figures ours, lite;
    for (int round = 0; round < kRounds; ++round) {
      console.written = console.writes = 0;
      ours = Best(ours, RunOurs(host, probes), round);
#ifdef VORTAN_HAVE_SQLITE
      std::filesystem::remove(dir + "/keys.db");
      lite = Best(lite, RunSqlite(dir + "/keys.db", keys, probes), round);
#endif
    }
    std::printf("%d records: CREATEI %.3f s, %d FIND %.3f s (found %zu); %zu writes, %zu bytes\n",
                n, ours.build, kProbes, ours.lookups, ours.found, console.writes, console.written);
#ifdef VORTAN_HAVE_SQLITE
    std::printf("  SQLite: CREATE INDEX %.3f s, lookups %.3f s (found %zu)\n", lite.build,
                lite.lookups, lite.found);
    std::printf("  ratio ours/SQLite: CREATEI %.2f, FIND %.2f\n", ours.build / lite.build,
                ours.lookups / lite.lookups);
#endif
  }
  std::filesystem::remove_all(dir);
  return 0;
}
