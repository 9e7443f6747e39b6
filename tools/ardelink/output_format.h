#ifndef ARDELINK_TOOLS_OUTPUT_FORMAT_H
#define ARDELINK_TOOLS_OUTPUT_FORMAT_H

#include <memory>
#include <string>

#include "batch_runner.h"
#include "options.h"

namespace ardelink::tool {

// Turns results into the text of one output format. Records come in input
// order; each call returns what goes to standard output for it.
class ResultFormatter {
 public:
  virtual ~ResultFormatter() = default;
  // Before the first record (the TSV header line, say).
  virtual std::string Header() const { return {}; }
  virtual std::string Record(const LookupResult& result) = 0;
};

std::unique_ptr<ResultFormatter> MakeResultFormatter(OutputFormat format, bool with_logs);

}  // namespace ardelink::tool

#endif
