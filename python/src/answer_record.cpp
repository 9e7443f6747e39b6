/*
 * Flattens one lookup record into a positional tuple for Python, so reordering or adding a value
 * here must be matched in ardelink.Answer.
 */
#include "answer_record.h"

#include <cstddef>
#include <string>

namespace ardelink::python {

pybind11::tuple AnswerTuple(const Record& record, bool english) {
  // The new tuple's slots start out null; the loop has to fill each one before Python sees it.
  pybind11::tuple skipped(record.skipped.size());
  for (std::size_t i = 0; i < record.skipped.size(); ++i) {
    skipped[i] = pybind11::str(record.skipped[i]);
  }
  const int family = AddressFamilyNumber(record);
  pybind11::object family_value = pybind11::none();
  if (family != 0) family_value = pybind11::int_(family);
  // The lookup service gives every value but the transcript without the
  // space around it.
  return pybind11::make_tuple(
      record.address, std::string(StatusText(record)), ShownOrganization(record, english),
      record.organization_en, RangeText(record), record.range_start, record.range_end,
      record.country, record.country_code, record.whois_server, record.whois_logs,
      record.cached, record.answered_at, PrefixText(record), family_value, skipped,
      record.abuse_email, record.origin_as, record.as_name, record.transport);
}

}  // namespace ardelink::python
