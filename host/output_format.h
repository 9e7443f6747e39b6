#ifndef ARDELINK_HOST_OUTPUT_FORMAT_H
#define ARDELINK_HOST_OUTPUT_FORMAT_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "ardelink/lookups.h"
#include "ardelink/record.h"
#include "options.h"

namespace ardelink::tool {

// Turns results into the text of one output format. Records come in input
// order; each call returns what goes to standard output for it.
class ResultFormatter {
 public:
  virtual ~ResultFormatter() = default;
  // Before the first record (the TSV header line, say).
  virtual std::string Header() const { return {}; }
  virtual std::string Format(const Record& record) = 0;
};

// Records are shown as the view says: the organisation's language, and
// whether the transcript is a field; `language` is that of the tool's own
// texts (countries, the range, failures).
std::unique_ptr<ResultFormatter> MakeResultFormatter(OutputFormat format, const LookupView& view,
                                                     Language language = Language::kJapanese);

// One record as a JSON object, keys in the fixed order, and as the text of
// one line (without its line end) that is safe to show. Every host that
// writes records as JSON uses these.
nlohmann::ordered_json JsonObjectOf(const Record& record, const LookupView& view,
                                    Language language = Language::kJapanese);
std::string JsonLineOf(const Record& record, const LookupView& view,
                       Language language = Language::kJapanese);

}  // namespace ardelink::tool

#endif
