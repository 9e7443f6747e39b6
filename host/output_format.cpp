#include "output_format.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ardelink/address.h"
#include "answer_time.h"
#include "english_text.h"
#include "visible_text.h"

namespace ardelink::tool {
namespace {

// The fields of a record, in output order: the answer, whether it came from
// the cache and when it was made, in TSV and JSON the machine-readable
// fields, the logs only when asked for, and after them the fields added
// since, so that the columns before them stay where they were.
struct Field {
  enum class Kind { kText, kLogs, kCached, kAnsweredAt, kFamily, kSkipped };
  // The value of a text field; one made for the call is held in `made`.
  using Value = std::string_view (*)(const ardelink::Record& record, bool english,
                                     std::string& made);
  std::string_view key;    // JSON key and TSV column
  std::string_view label;  // text format
  Kind kind = Kind::kText;
  Value value = nullptr;  // kText and kLogs
  bool only_when_set = false;  // text format: a line only when it has a value
};

using Kind = Field::Kind;
using ardelink::Record;
constexpr Field kAddress{"address", "Address", Kind::kText,
                         [](const Record& r, bool, std::string&) -> std::string_view {
                           return r.address;
                         }};
constexpr Field kStatus{"status", "Status", Kind::kText,
                        [](const Record& r, bool, std::string&) { return StatusText(r); }};
constexpr Field kOrganization{"organization", "Organization", Kind::kText,
                              [](const Record& r, bool english, std::string&) -> std::string_view {
                                return ShownOrganization(r, english);
                              }};
constexpr Field kIpRange{"ip_range", "IP range", Kind::kText,
                         [](const Record& r, bool, std::string& made) -> std::string_view {
                           return made = RangeText(r);
                         }};
constexpr Field kCountry{"country", "Country", Kind::kText,
                         [](const Record& r, bool, std::string&) -> std::string_view {
                           return r.country;
                         }};
constexpr Field kWhoisServer{"whois_server", "WHOIS server", Kind::kText,
                             [](const Record& r, bool, std::string&) -> std::string_view {
                               return r.whois_server;
                             }};
constexpr Field kWhoisLogs{"whois_logs", "WHOIS logs", Kind::kLogs,
                           [](const Record& r, bool, std::string&) -> std::string_view {
                             return r.whois_logs;
                           }};
constexpr Field kCached{"cached", "Cached", Kind::kCached};
constexpr Field kAnsweredAt{"answered_at", "Answered at", Kind::kAnsweredAt};
constexpr Field kPrefix{"prefix", "Prefix", Kind::kText,
                        [](const Record& r, bool, std::string& made) -> std::string_view {
                          return made = PrefixText(r);
                        }};
constexpr Field kFamily{"family", "Family", Kind::kFamily};
// The servers an answer came past unheard; a text line only when there are
// any, so that a whole answer reads as it always did.
constexpr Field kSkipped{"skipped", "Skipped", Kind::kSkipped};
// Whom to tell and which network routes the range; in text only where the
// answer gave them, so that records without them read as they did.
constexpr Field kAbuseEmail{"abuse_email", "Abuse contact", Kind::kText,
                            [](const Record& r, bool, std::string&) -> std::string_view {
                              return r.abuse_email;
                            },
                            true};
constexpr Field kOriginAs{"origin_as", "Origin AS", Kind::kText,
                          [](const Record& r, bool, std::string&) -> std::string_view {
                            return r.origin_as;
                          },
                          true};
constexpr Field kAsName{"as_name", "AS name", Kind::kText,
                        [](const Record& r, bool, std::string&) -> std::string_view {
                          return r.as_name;
                        },
                        true};

// How the answer came ("whois", "rdap"); in text only an answer over RDAP
// says so, so that port 43's records read as they did.
constexpr Field kTransport{"transport", "Transport", Kind::kText,
                           [](const Record& r, bool, std::string&) -> std::string_view {
                             return r.transport;
                           }};
constexpr Field kTransportLine{"transport", "Transport", Kind::kText,
                               [](const Record& r, bool, std::string&) -> std::string_view {
                                 return r.transport == "whois" ? std::string_view() : r.transport;
                               },
                               true};

constexpr std::array<Field, 14> kTextFields{
    kAddress,  kStatus, kOrganization,  kIpRange, kCountry,    kWhoisServer, kAbuseEmail,
    kOriginAs, kAsName, kTransportLine, kCached,  kAnsweredAt, kSkipped,     kWhoisLogs};
constexpr std::array<Field, 20> kMachineFields{
    kAddress, kStatus, kOrganization, kIpRange, kCountry, kWhoisServer, kCached, kAnsweredAt,
    Field{"range_start", "", Kind::kText,
          [](const Record& r, bool, std::string&) -> std::string_view { return r.range_start; }},
    Field{"range_end", "", Kind::kText,
          [](const Record& r, bool, std::string&) -> std::string_view { return r.range_end; }},
    Field{"country_code", "", Kind::kText,
          [](const Record& r, bool, std::string&) -> std::string_view { return r.country_code; }},
    Field{"organization_en", "", Kind::kText,
          [](const Record& r, bool, std::string&) -> std::string_view {
            return r.organization_en;
          }},
    kWhoisLogs, kPrefix, kFamily, kSkipped, kAbuseEmail, kOriginAs, kAsName, kTransport};

// The fields a format writes, in its order.
template <std::size_t N>
std::vector<Field> Chosen(const std::array<Field, N>& fields, bool with_logs) {
  std::vector<Field> chosen;
  for (const Field& field : fields) {
    if (field.kind != Kind::kLogs || with_logs) chosen.push_back(field);
  }
  return chosen;
}

// The value of a field as text; `yes` and `no` stand for the cached mark. A
// value made for the call is held in `made`; the others are not copied.
std::string_view ValueText(const Field& field, const Record& result, const LookupView& view,
                           Language language, std::string_view yes, std::string_view no,
                           std::string& made) {
  if (language == Language::kEnglish && field.kind == Kind::kText) {
    if (field.key == kCountry.key) return made = EnglishCountry(result);
    if (field.key == kIpRange.key) return made = EnglishRange(result);
    if (field.key == kStatus.key) return made = EnglishFailure(StatusText(result));
  }
  switch (field.kind) {
    case Kind::kCached: return result.cached ? yes : no;
    case Kind::kAnsweredAt: return made = AnswerTime(result.answered_at);
    case Kind::kFamily: {
      const int family = AddressFamilyNumber(result);
      if (family == 0) return {};
      return made = std::to_string(family);
    }
    case Kind::kSkipped: return made = SkippedText(result);
    case Kind::kLogs: return field.value(result, view.english, made);
    case Kind::kText: break;
  }
  // The range is made of its ends with the separator's own blanks, which
  // stay even where the ends are empty (" ～ " of an error text).
  if (field.key == kIpRange.key || field.key == kPrefix.key) {
    return field.value(result, view.english, made);
  }
  return TrimmedText(field.value(result, view.english, made));
}

// The canonical address: the one sent, or for an answer from the cache the
// one it would have been; empty for no address.
std::string QueryText(const Record& result) {
  if (!result.query.empty()) return result.query;
  const auto address = Address::Parse(TrimmedText(result.address));
  return address ? address->ToString() : std::string();
}

// Readable blocks, one line a field, a blank line between addresses.
class TextFormatter final : public ResultFormatter {
 public:
  static constexpr std::size_t kValueColumn = 15;

  TextFormatter(const LookupView& view, Language language)
      : view_(view), language_(language), fields_(Chosen(kTextFields, view.with_logs)) {}

  std::string Format(const Record& result) override {
    std::string text = first_ ? "" : "\n";
    first_ = false;
    std::string made;
    for (const Field& field : fields_) {
      if (field.kind == Kind::kSkipped && result.skipped.empty()) continue;
      const std::string_view value = ValueText(field, result, view_, language_, "yes", "no", made);
      if (field.only_when_set && value.empty()) continue;
      // An AS has no address range: a special-purpose block of AS numbers
      // is shown as one.
      const bool as_range = field.key == kIpRange.key && IsAsRecord(result);
      if (as_range && value.empty()) continue;
      const std::size_t label_start = text.size();
      text.append(as_range ? "AS range" : field.label).append(":");
      if (!value.empty()) text.resize(std::max(text.size(), label_start + kValueColumn), ' ');
      // The transcript keeps its line ends, so that a feed of LF or CR LF
      // still gives lines; everything else of every field is made visible.
      AppendVisible(text, value, {.keep_line_ends = field.kind == Kind::kLogs});
      text += '\n';
    }
    return text;
  }

 private:
  LookupView view_;
  Language language_;
  std::vector<Field> fields_;
  bool first_ = true;
};

// Tab-separated values. A value's own backslash, tab, LF and CR are written
// as \\, \t, \n and \r, so that every record stays one line of fixed
// columns, and every other control as its visible escape.
class TsvFormatter final : public ResultFormatter {
 public:
  TsvFormatter(const LookupView& view, Language language)
      : view_(view), language_(language), fields_(Chosen(kMachineFields, view.with_logs)) {}

  std::string Header() const override {
    std::string line;
    for (const Field& field : fields_) {
      if (!line.empty()) line += '\t';
      line += field.key;
    }
    return line + "\n";
  }

  std::string Format(const Record& result) override {
    std::string line;
    std::string made;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) line += '\t';
      AppendVisible(line, ValueText(fields_[i], result, view_, language_, "true", "false", made),
                    {.escape_backslash = true});
    }
    line += '\n';
    return line;
  }

 private:
  LookupView view_;
  Language language_;
  std::vector<Field> fields_;
};

// A spreadsheet reads a cell that begins so as a formula (a cell could
// then fetch a link or run a command): such a cell gets a leading '.
bool ReadAsFormula(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

// One CSV cell. Tab and line ends stay as they are, for the quotes to
// hold; every other control is made visible, as in every other format.
void AppendCsvCell(std::string& line, std::string_view value) {
  std::string cell;
  cell.reserve(value.size() + 1);
  if (ReadAsFormula(value)) cell += '\'';
  while (!value.empty()) {
    const std::size_t raw = value.find_first_of("\t\n\r");
    AppendVisible(cell, value.substr(0, raw));
    if (raw == std::string_view::npos) break;
    cell += value[raw];
    value.remove_prefix(raw + 1);
  }
  if (cell.find_first_of(",\"\n\r") == std::string::npos) {
    line += cell;
    return;
  }
  line += '"';
  for (const char c : cell) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// Comma-separated values as RFC 4180 has them: the TSV columns, a header,
// CR LF after every record, UTF-8.
class CsvFormatter final : public ResultFormatter {
 public:
  CsvFormatter(const LookupView& view, Language language)
      : view_(view), language_(language), fields_(Chosen(kMachineFields, view.with_logs)) {}

  std::string Header() const override {
    std::string line;
    for (const Field& field : fields_) {
      if (!line.empty()) line += ',';
      line += field.key;
    }
    return line + "\r\n";
  }

  std::string Format(const Record& result) override {
    std::string line;
    std::string made;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) line += ',';
      AppendCsvCell(line,
                    ValueText(fields_[i], result, view_, language_, "true", "false", made));
    }
    line += "\r\n";
    return line;
  }

 private:
  LookupView view_;
  Language language_;
  std::vector<Field> fields_;
};

// JSON Lines: one object a line, keys in the fixed order.
class JsonFormatter final : public ResultFormatter {
 public:
  JsonFormatter(const LookupView& view, Language language) : view_(view), language_(language) {}

  std::string Format(const Record& result) override {
    std::string line = JsonLineOf(result, view_, language_);
    line += '\n';
    return line;
  }

 private:
  LookupView view_;
  Language language_;
};

}  // namespace

nlohmann::ordered_json JsonObjectOf(const Record& result, const LookupView& view,
                                    Language language) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  std::string made;
  for (const Field& field : Chosen(kMachineFields, view.with_logs)) {
    const std::string key(field.key);
    if (field.kind == Kind::kCached) {
      object[key] = result.cached;
    } else if (field.kind == Kind::kFamily) {
      const int family = AddressFamilyNumber(result);
      object[key] = family == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(family);
    } else if (field.kind == Kind::kSkipped) {
      object[key] = result.skipped;
      // What was asked stays where it was; the fields added since follow.
      object["query"] = QueryText(result);
    } else if (field.key == kAddress.key) {
      object[key] = result.address;  // as given; `query` is what was asked
    } else {
      object[key] = std::string(ValueText(field, result, view, language, "", "", made));
    }
  }
  return object;
}

std::string JsonLineOf(const Record& result, const LookupView& view, Language language) {
  std::string json;
  {
    // Input that is not UTF-8 (an address line of stray bytes) is written
    // with U+FFFD in place of the bad bytes rather than failing the record.
    const nlohmann::ordered_json object = JsonObjectOf(result, view, language);
    json = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }  // the object's copy of the values is gone before the text is looked over
  return JsonSafe(std::move(json));
}

std::unique_ptr<ResultFormatter> MakeResultFormatter(OutputFormat format, const LookupView& view,
                                                     Language language) {
  switch (format) {
    case OutputFormat::kTsv: return std::make_unique<TsvFormatter>(view, language);
    case OutputFormat::kJson: return std::make_unique<JsonFormatter>(view, language);
    case OutputFormat::kCsv: return std::make_unique<CsvFormatter>(view, language);
    case OutputFormat::kText: break;
  }
  return std::make_unique<TextFormatter>(view, language);
}

}  // namespace ardelink::tool
