// Benchmark of the index engine against SQLite doing the same work in the
// same run: the engine's bulk build over a table's key field as CREATEI
// drives it (and the same build from keys in memory), and random point
// lookups as FIND makes them. Prints times and ratios (ours / SQLite).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/BtreeIndex.h"
#include "db/DbfTable.h"

#ifdef VORTAN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeyLength = 10;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string RecordData(int32_t r) {
  std::string d(4, '\0');
  for (int i = 0; i < 4; ++i) d[size_t(i)] = char(uint32_t(r) >> (8 * i));
  return d;
}

// A table with one character field NAME holding the keys.
void WriteTable(const std::string& path, const std::vector<std::string>& keys) {
  std::string head(32 + 32 + 1, '\0');
  head[0] = 3, head[1] = 126, head[2] = 1, head[3] = 1;
  uint32_t n = uint32_t(keys.size());
  for (int i = 0; i < 4; ++i) head[size_t(4 + i)] = char(n >> (8 * i));
  head[8] = char(head.size()), head[9] = 0;
  head[10] = char(kKeyLength + 1), head[11] = 0;
  head.replace(32, 4, "NAME");
  head[32 + 11] = 'C';
  head[32 + 16] = char(kKeyLength);
  head.back() = '\r';
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  for (auto& k : keys) {
    std::fputc(' ', f);
    std::fwrite(k.data(), 1, k.size(), f);
  }
  std::fputc(0x1a, f);
  std::fclose(f);
}

struct Figures {
  double build = 0, lookups = 0;
  double engine_build = 0;  // the same build from keys already in memory
};

Figures RunOurs(const vortan::DriveMap& drives, const std::string& dir,
                const std::vector<std::string>& keys, const std::vector<std::string>& probes) {
  using namespace vortan;
  Figures fig;
  TableState table;
  IndexState index;
  auto start = Clock::now();
  OpenTable(table, drives, "KEYS");
  // What CREATEI does: the records read a megabyte at a time (a run image
  // starts one byte before its first record, so the key field is at 2),
  // each key with its record number made in place among the sorted
  // entries, the tree built from them with write-through off and the file
  // closed at the end.
  index.IndexWriteThrough = false;
  IndexOp(index, drives, "KEYS.BTX", "C", std::string(kKeyLength, ' '), "1234");
  {
    IndexEntries entries(kKeyLength, 4, dir);
    std::string run;
    const size_t length = size_t(table.record_length);
    const int32_t batch = int32_t(std::max<size_t>(1000, (size_t(1) << 20) / length));
    for (int32_t first = 1; first <= table.RecordCount; first += batch) {
      int32_t got =
          ReadRecordRun(table, first, std::min(batch, table.RecordCount - first + 1), run);
      for (int32_t i = 0; i < got; ++i) {
        char* entry = entries.AddInPlace();
        std::memcpy(entry, run.data() + size_t(i) * length + 2, kKeyLength);
        std::memcpy(entry + kKeyLength, RecordData(first + i).data(), 4);
      }
    }
    IndexAddAll(index, drives, "KEYS.BTX", entries);
  }
  IndexOp(index, drives, "KEYS.BTX", "Q", "", "");
  index.IndexWriteThrough = true;
  fig.build = Seconds(start);

  start = Clock::now();
  index.IndexWriteThrough = false;
  IndexOp(index, drives, "MEM.BTX", "C", std::string(kKeyLength, ' '), "1234");
  {
    IndexEntries entries(kKeyLength, 4, dir);
    for (size_t i = 0; i < keys.size(); ++i) entries.Add(keys[i] + RecordData(int32_t(i + 1)));
    IndexAddAll(index, drives, "MEM.BTX", entries);
  }
  IndexOp(index, drives, "MEM.BTX", "Q", "", "");
  index.IndexWriteThrough = true;
  fig.engine_build = Seconds(start);

  start = Clock::now();
  size_t found = 0;
  for (auto& k : probes) found += IndexOp(index, drives, "KEYS.BTX", "S", k, "").ok;
  fig.lookups = Seconds(start);
  if (found != probes.size()) std::printf("  (ours found %zu of %zu)\n", found, probes.size());
  CloseIndex(index);
  return fig;
}

#ifdef VORTAN_HAVE_SQLITE
Figures RunSqlite(const std::string& path, const std::vector<std::string>& keys,
                  const std::vector<std::string>& probes) {
  Figures fig;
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

  auto start = Clock::now();
  sqlite3_exec(db, "CREATE INDEX i ON t(name)", nullptr, nullptr, nullptr);
  fig.build = Seconds(start);

  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT rec FROM t WHERE name = ? LIMIT 1", -1, &q, nullptr);
  // One read transaction around the lookups spares SQLite its per-statement
  // locking, the stronger baseline.
  start = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  size_t found = 0;
  for (auto& k : probes) {
    sqlite3_bind_text(q, 1, k.data(), int(k.size()), SQLITE_STATIC);
    found += sqlite3_step(q) == SQLITE_ROW;
    sqlite3_reset(q);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  fig.lookups = Seconds(start);
  if (found != probes.size()) std::printf("  (SQLite found %zu of %zu)\n", found, probes.size());
  sqlite3_finalize(q);
  sqlite3_close(db);
  return fig;
}
#endif

}  // namespace

int main() {
  char pattern[] = "/tmp/vortan-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  vortan::DriveMap drives(dir, [](const std::string&) { return std::string(); });
  std::mt19937 rng(2026);
  for (int n : {100000, 1000000}) {
    std::vector<std::string> keys(static_cast<size_t>(n));
    for (auto& k : keys) {
      k.resize(kKeyLength);
      for (char& c : k) c = char('A' + rng() % 26);
    }
    std::vector<std::string> probes(100000);
    for (auto& p : probes) p = keys[rng() % keys.size()];
    WriteTable(dir + "/KEYS.DBF", keys);
    Figures ours = RunOurs(drives, dir, keys, probes);
    std::printf(
        "%d keys: build from the table %.3f s (from keys in memory %.3f s), 100000 lookups %.3f "
        "s\n",
        n, ours.build, ours.engine_build, ours.lookups);
#ifdef VORTAN_HAVE_SQLITE
    std::filesystem::remove(dir + "/keys.db");
    Figures lite = RunSqlite(dir + "/keys.db", keys, probes);
    std::printf("  SQLite: CREATE INDEX %.3f s, lookups %.3f s\n", lite.build, lite.lookups);
    std::printf("  ratio ours/SQLite: build %.2f, lookups %.2f\n", ours.build / lite.build,
                ours.lookups / lite.lookups);
#endif
  }
  std::filesystem::remove_all(dir);
  return 0;
}
