// -f csv: RFC 4180 records of the TSV columns, read back whole by a CSV
// reader, with cells a spreadsheet would take for a formula guarded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/tool_fixture.h"

namespace ardelink::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Row = std::vector<std::string>;

// A strict RFC 4180 reader: records end in CR LF, a quoted field may hold
// commas, CR, LF and doubled quotes, and a quote anywhere else is an error
// (nullopt).
std::optional<std::vector<Row>> ReadCsv(std::string_view text) {
  std::vector<Row> rows;
  Row row;
  std::string field;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '"') {
      if (!field.empty()) return std::nullopt;
      for (++at;; ++at) {
        if (at >= text.size()) return std::nullopt;
        if (text[at] != '"') {
          field += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          field += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      }
      if (at < text.size() && text[at] != ',' && text[at] != '\r') return std::nullopt;
      continue;
    }
    if (text[at] == ',') {
      row.push_back(std::move(field));
      field.clear();
      ++at;
    } else if (text.substr(at, 2) == "\r\n") {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      at += 2;
    } else if (text[at] == '\r' || text[at] == '\n') {
      return std::nullopt;  // a line end outside quotes is a record's CR LF only
    } else {
      field += text[at++];
    }
  }
  if (!field.empty() || !row.empty()) return std::nullopt;  // no CR LF after the last
  return rows;
}

// The text a spreadsheet shows for a value: one it would read as a formula
// has a leading '.
std::string Guarded(const std::string& value) {
  if (!value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos) {
    return "'" + value;
  }
  return value;
}

std::string Cell(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  // A list is its items joined by commas, as in TSV.
  if (value.is_array()) {
    std::string joined;
    for (const auto& item : value) joined += (joined.empty() ? "" : ",") + item.get<std::string>();
    return joined;
  }
  return value.dump();
}

constexpr std::string_view kFormula = R"(=HYPERLINK("http://x"))";
constexpr std::string_view kQuotedHolder = R"(Acme, "Quoted" B.V.)";

class ToolCsvTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const auto ripe = [](std::string_view range, std::string_view descr) {
      return Reply::Send("%\n%\n%\ninetnum:      " + std::string(range) +
                         "\nnetname:      EX-NET\ndescr:        " + std::string(descr) +
                         "\ncountry:      NL\n");
    };
    server(4).SetHandler([=, usual = nothing_here_[4]](std::string_view query) {
      query = AddressOfQuery(query);
      if (query.starts_with("192.0.2.")) return ripe("192.0.2.0 - 192.0.2.255", kFormula);
      if (query.starts_with("198.51.100.")) {
        return ripe("198.51.100.0 - 198.51.100.255", kQuotedHolder);
      }
      return usual;
    });
  }

  const std::vector<std::string> addresses_ = {"192.0.2.1", "198.51.100.7", "192.41.192.1",
                                                "10.1.2.3", "=1+2", "@SUM(A1)", "-3"};
};

TEST_F(ToolCsvTest, AFormulaHolderIsWrittenAsText) {
  const ChildResult result = Run({"-f", "csv", "192.0.2.1"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_THAT(result.standard_output,
              HasSubstr("\r\n192.0.2.1,OK,'=HYPERLINK(http://x),192.0.2.0 ～ 192.0.2.255,"));
  EXPECT_THAT(result.standard_output,
              StartsWith("address,status,organization,ip_range,country,whois_server,cached,"
                         "answered_at,range_start,range_end,country_code,organization_en,prefix,"
                         "family,skipped,abuse_email,origin_as,as_name,transport\r\n"));
}

TEST_F(ToolCsvTest, ACsvReaderGetsEveryFieldBack) {
  // The transcript brings line feeds and quotes inside a field (the RIPE
  // parser drops the quotes of a holder), the holders commas, the
  // addresses cells that begin as formulas do.
  std::vector<std::string> csv_arguments = {"-l", "--no-cache", "-f", "csv", "--"};
  std::vector<std::string> json_arguments = {"-l", "--no-cache", "-f", "json", "--"};
  csv_arguments.insert(csv_arguments.end(), addresses_.begin(), addresses_.end());
  json_arguments.insert(json_arguments.end(), addresses_.begin(), addresses_.end());
  const ChildResult csv = Run(csv_arguments);
  const ChildResult json = Run(json_arguments);
  EXPECT_EQ(csv.exit_status, 2) << csv.standard_error;

  const auto rows = ReadCsv(csv.standard_output);
  ASSERT_TRUE(rows) << csv.standard_output;
  const std::vector<std::string> objects = SplitLines(json.standard_output);
  ASSERT_EQ(rows->size(), addresses_.size() + 1);
  ASSERT_EQ(objects.size(), addresses_.size());
  const Row& header = rows->front();
  bool saw_line_feed = false;
  bool saw_quote = false;
  for (std::size_t r = 0; r < objects.size(); ++r) {
    const nlohmann::json object = nlohmann::json::parse(objects[r]);
    const Row& row = (*rows)[r + 1];
    ASSERT_EQ(row.size(), header.size()) << r;
    for (std::size_t f = 0; f < header.size(); ++f) {
      ASSERT_TRUE(object.contains(header[f])) << header[f];
      // Both runs asked the registries at once; only the time may differ.
      if (header[f] == "answered_at") continue;
      EXPECT_EQ(row[f], Guarded(Cell(object[header[f]]))) << addresses_[r] << " " << header[f];
      saw_line_feed |= row[f].find('\n') != std::string::npos;
      saw_quote |= row[f].find('"') != std::string::npos;
    }
  }
  EXPECT_TRUE(saw_line_feed);
  EXPECT_TRUE(saw_quote);
  EXPECT_EQ((*rows)[1][2], "'=HYPERLINK(http://x)");
  EXPECT_EQ((*rows)[2][2], "Acme, Quoted B.V.");
  EXPECT_EQ((*rows)[5][0], "'=1+2");
  EXPECT_EQ((*rows)[6][0], "'@SUM(A1)");
  EXPECT_EQ((*rows)[7][0], "'-3");
}

TEST_F(ToolCsvTest, OtherControlsAreMadeVisibleAsInEveryFormat) {
  const ChildResult result = Run({"-f", "csv", "\x1b]0;x\x07" "1.2.3.4"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(result.standard_output, HasSubstr("\r\n\\x1b]0;x\\a1.2.3.4,Invalid Address,"));
}

}  // namespace
}  // namespace ardelink::testing
