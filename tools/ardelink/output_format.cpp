#include "output_format.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>
#include <utility>

#include "visible_text.h"

namespace ardelink::tool {
namespace {

// The fields of a record, in output order; the logs come last and only
// when asked for.
struct Field {
  std::string_view key;    // JSON key and TSV column
  std::string_view label;  // text format
  std::string LookupResult::*value;
};

constexpr std::array<Field, 7> kFields{{
    {"address", "Address", &LookupResult::address},
    {"status", "Status", &LookupResult::status},
    {"organization", "Organization", &LookupResult::organization},
    {"ip_range", "IP range", &LookupResult::ip_range},
    {"country", "Country", &LookupResult::country},
    {"whois_server", "WHOIS server", &LookupResult::whois_server},
    {"whois_logs", "WHOIS logs", &LookupResult::whois_logs},
}};

std::size_t FieldCount(bool with_logs) { return with_logs ? kFields.size() : kFields.size() - 1; }

// Readable blocks, one line a field, a blank line between addresses.
class TextFormatter final : public ResultFormatter {
 public:
  static constexpr std::size_t kValueColumn = 15;

  explicit TextFormatter(bool with_logs) : count_(FieldCount(with_logs)) {}

  std::string Record(const LookupResult& result) override {
    std::string text = first_ ? "" : "\n";
    first_ = false;
    for (std::size_t i = 0; i < count_; ++i) {
      // The transcript keeps its line ends, so that a feed of LF or CR LF
      // still gives lines; everything else of every field is made visible.
      const bool logs = kFields[i].value == &LookupResult::whois_logs;
      const std::string value = Visible(result.*kFields[i].value, {.keep_line_ends = logs});
      std::string label = std::string(kFields[i].label) + ":";
      if (!value.empty()) label.resize(kValueColumn, ' ');
      text += label + value + "\n";
    }
    return text;
  }

 private:
  std::size_t count_;
  bool first_ = true;
};

// Tab-separated values. A value's own backslash, tab, LF and CR are written
// as \\, \t, \n and \r, so that every record stays one line of fixed
// columns, and every other control as its visible escape.
class TsvFormatter final : public ResultFormatter {
 public:
  explicit TsvFormatter(bool with_logs) : count_(FieldCount(with_logs)) {}

  std::string Header() const override {
    std::string line;
    for (std::size_t i = 0; i < count_; ++i) {
      if (i > 0) line += '\t';
      line += kFields[i].key;
    }
    return line + "\n";
  }

  std::string Record(const LookupResult& result) override {
    std::string line;
    for (std::size_t i = 0; i < count_; ++i) {
      if (i > 0) line += '\t';
      line += Visible(result.*kFields[i].value, {.escape_backslash = true});
    }
    return line + "\n";
  }

 private:
  std::size_t count_;
};

// JSON Lines: one object a line, keys in the fixed order.
class JsonFormatter final : public ResultFormatter {
 public:
  explicit JsonFormatter(bool with_logs) : count_(FieldCount(with_logs)) {}

  std::string Record(const LookupResult& result) override {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < count_; ++i) {
      object[std::string(kFields[i].key)] = result.*kFields[i].value;
    }
    // Input that is not UTF-8 (an address line of stray bytes) is written
    // with U+FFFD in place of the bad bytes rather than failing the record.
    return JsonSafe(
               object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) +
           "\n";
  }

 private:
  std::size_t count_;
};

}  // namespace

std::unique_ptr<ResultFormatter> MakeResultFormatter(OutputFormat format, bool with_logs) {
  switch (format) {
    case OutputFormat::kTsv: return std::make_unique<TsvFormatter>(with_logs);
    case OutputFormat::kJson: return std::make_unique<JsonFormatter>(with_logs);
    case OutputFormat::kText: break;
  }
  return std::make_unique<TextFormatter>(with_logs);
}

}  // namespace ardelink::tool
