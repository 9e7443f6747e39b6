#include "log_addresses.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "ardelink/address_extractor.h"

namespace ardelink::tool::serve {

LogAddresses ReadLogAddresses(std::string_view body, std::size_t limit) {
  LogAddresses found;
  // The body is bounded before it gets here, so a document of it is small.
  const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  const auto text = document.is_object() && document.size() == 1 ? document.find("text")
                                                                  : document.end();
  if (text == document.end() || !text->is_string()) {
    found.error = "want a JSON object {\"text\": \"...\"}";
    return found;
  }
  std::unordered_set<std::string> seen;
  AddressExtractor extractor([&](const std::string& address) {
    if (found.more || seen.contains(address)) return;
    if (found.addresses.size() == limit) {
      found.more = true;
      return;
    }
    seen.insert(address);
    found.addresses.push_back(address);
  });
  extractor.Feed(text->get_ref<const std::string&>());
  extractor.Finish();
  return found;
}

}  // namespace ardelink::tool::serve
