/*
 * Turns a JSON body into a list of distinct addresses, or into an error text when the body has
 * another shape. One callback collects what both finders report, so repeats and the limit are
 * judged over addresses and AS numbers together.
 */
#include "log_addresses.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "ardelink/address_extractor.h"
#include "host/as_number_finder.h"

namespace ardelink::tool::serve {

LogAddresses ReadLogAddresses(std::string_view body, std::size_t limit, bool with_as_numbers) {
  LogAddresses found;
  // The body is bounded before it gets here, so a document of it is small.
  const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  // A parse failure gives a discarded value instead of an exception; it is no object, so it ends
  // up in the same error as a wrong shape.
  const auto text = document.is_object() && document.size() == 1 ? document.find("text")
                                                                  : document.end();
  if (text == document.end() || !text->is_string()) {
    found.error = "want a JSON object {\"text\": \"...\"}";
    return found;
  }
  std::unordered_set<std::string> seen;
  const auto add = [&](const std::string& address) {
    // Repeats are dropped before the limit is looked at: with a limit of 2, "a b a" leaves more
    // false, and only a third distinct address sets it.
    if (found.more || seen.contains(address)) return;
    if (found.addresses.size() == limit) {
      found.more = true;
      return;
    }
    seen.insert(address);
    found.addresses.push_back(address);
  };
  AddressExtractor extractor(add);
  const std::string& whole = text->get_ref<const std::string&>();
  if (!with_as_numbers) {
    extractor.Feed(whole);
    extractor.Finish();
    return found;
  }
  AsNumberFinder as_finder(add);
  const std::string_view all(whole);
  for (std::size_t from = 0; from < all.size();) {
    const std::size_t end = all.find('\n', from);
    // Each piece keeps its newline, and a last line without one runs to the end of the text.
    const std::size_t next = end == std::string_view::npos ? all.size() : end + 1;
    extractor.Feed(all.substr(from, next - from));
    as_finder.Feed(all.substr(from, next - from));
    from = next;
  }
  extractor.Finish();
  as_finder.Finish();
  return found;
}

}  // namespace ardelink::tool::serve
