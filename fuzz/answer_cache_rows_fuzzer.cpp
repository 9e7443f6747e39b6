// The answer cache reading rows it did not write: the input's rows are
// planted in a cache file through SQLite itself, then the cache is asked
// for an address. The first line is the address; every further line is a
// row, its fields separated by tabs:
//   table ("r": ranges, else exact), servers (empty: the default ones),
//   address, status, level, first, last, range_start, range_end,
//   organization_jp, organization_en, country_code, country, whois_server,
//   whois_logs, answered_at
// A missing field is empty. A field that reads as a whole number goes in as
// an integer, any other as text, whatever the column's type.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/answer_cache.h"
#include "fuzz_support.h"

namespace {

constexpr std::int64_t kNow = 1767225600;  // 2026-01-01 00:00 UTC

enum Field {
  kTable,
  kServers,
  kAddress,
  kStatus,
  kLevel,
  kFirst,
  kLast,
  kRangeStart,
  kRangeEnd,
  kOrganizationJp,
  kOrganizationEn,
  kCountryCode,
  kCountry,
  kWhoisServer,
  kWhoisLogs,
  kAnsweredAt,
  kFieldCount
};

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// TMPDIR when set; otherwise memory when the system offers it, since every
// input writes the file anew.
std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return "/tmp";
}

class PlantedCache {
 public:
  PlantedCache() {
    std::string folder = TempRoot() + "/ardelink-cache-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    const std::string path = folder + "/answers.sqlite";
    cache_ = new ardelink::AnswerCache(path);  // kept for the whole process
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(db_, 1000);
    servers_key_ = ardelink::AnswerCache::ServersKey(ardelink::Settings{});
    Prepare("INSERT OR REPLACE INTO ranges(servers, address, level, first, last, range_start, "
            "range_end, organization_jp, organization_en, country_code, country, whois_server, "
            "whois_logs, answered_at) VALUES(?1, ?2, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
            "?14, ?15)",
            &insert_range_);
    Prepare("INSERT OR REPLACE INTO exact(servers, address, status, first, last, range_start, "
            "range_end, organization_jp, organization_en, country_code, country, whois_server, "
            "whois_logs, answered_at) VALUES(?1, ?2, ?3, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
            "?14, ?15)",
            &insert_exact_);
  }

  ~PlantedCache() {
    sqlite3_finalize(insert_range_);
    sqlite3_finalize(insert_exact_);
    sqlite3_close(db_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void Plant(const std::vector<std::string_view>& rows) {
    sqlite3_exec(db_, "BEGIN; DELETE FROM ranges; DELETE FROM exact;", nullptr, nullptr, nullptr);
    for (std::string_view row : rows) {
      std::vector<std::string_view> fields = Split(row, '\t');
      fields.resize(kFieldCount);
      sqlite3_stmt* insert = fields[kTable] == "r" ? insert_range_ : insert_exact_;
      for (int f = kServers; f < kFieldCount; ++f) {
        std::string_view value = fields[f];
        if (f == kServers && value.empty()) value = servers_key_;
        Bind(insert, f, value);
      }
      sqlite3_step(insert);  // a row the schema refuses is left out
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

  const ardelink::AnswerCache& cache() const { return *cache_; }

 private:
  void Prepare(const char* sql, sqlite3_stmt** statement) {
    if (sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) != SQLITE_OK) std::abort();
  }

  static void Bind(sqlite3_stmt* statement, int field, std::string_view value) {
    std::int64_t number = 0;
    const char* end = value.data() + value.size();
    const auto read = std::from_chars(value.data(), end, number);
    if (!value.empty() && read.ec == std::errc() && read.ptr == end) {
      sqlite3_bind_int64(statement, field, number);
    } else {
      sqlite3_bind_text(statement, field, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT);
    }
  }

  std::string folder_;
  ardelink::AnswerCache* cache_ = nullptr;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_range_ = nullptr;
  sqlite3_stmt* insert_exact_ = nullptr;
  std::string servers_key_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static PlantedCache planted;
  std::vector<std::string_view> lines = Split(ardelink::fuzzing::AsBytes(data, size), '\n');
  const std::string address(lines.front());
  lines.erase(lines.begin());
  planted.Plant(lines);
  try {
    const auto found = planted.cache().Find(address, ardelink::AnswerCache::kDefaultMaxAge, kNow);
#ifdef ARDELINK_FUZZ_REPLAY
    // With ARDELINK_FUZZ_SHOW_FOUND set, what each input found.
    if (std::getenv("ARDELINK_FUZZ_SHOW_FOUND") != nullptr) {
      std::printf("%s\n", found ? (found->status + " " + found->range_start + " - " +
                                   found->range_end + " " + found->organization_en).c_str()
                                 : "nothing");
    }
#else
    (void)found;
#endif
  } catch (const ardelink::CacheError&) {
    // A file the cache calls damaged is an answer too.
  }
  return 0;
}
