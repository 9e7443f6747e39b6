#include "answer_record.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "host/trimmed_text.h"

namespace ardelink::python {

pybind11::tuple AnswerTuple(const Record& record, bool english) {
  pybind11::tuple skipped(record.skipped.size());
  for (std::size_t i = 0; i < record.skipped.size(); ++i) {
    skipped[i] = pybind11::str(record.skipped[i]);
  }
  const int family = AddressFamilyNumber(record);
  pybind11::object family_value = pybind11::none();
  if (family != 0) family_value = pybind11::int_(family);
  // Every value but the transcript (and the range, made of its ends) without
  // the blanks around it.
  const auto text = [](std::string_view value) { return std::string(tool::Trimmed(value)); };
  return pybind11::make_tuple(
      record.address, text(StatusText(record)), text(ShownOrganization(record, english)),
      text(record.organization_en), RangeText(record), text(record.range_start),
      text(record.range_end), text(record.country), text(record.country_code),
      text(record.whois_server), record.whois_logs, record.cached,
      record.answered_at, PrefixText(record), family_value, skipped);
}

}  // namespace ardelink::python
