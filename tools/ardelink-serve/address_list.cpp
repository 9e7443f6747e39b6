#include "address_list.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace ardelink::tool::serve {
namespace {

constexpr char kNotAnArray[] = "want a JSON array of addresses";

// The parser's events; any false stops it.
class AddressListReader {
 public:
  using json = nlohmann::json;

  AddressListReader(const AddressListBounds& bounds, AddressList& list)
      : bounds_(bounds), list_(list) {}

  bool null() { return NotText(); }
  bool boolean(bool) { return NotText(); }
  bool number_integer(json::number_integer_t) { return NotText(); }
  bool number_unsigned(json::number_unsigned_t) { return NotText(); }
  bool number_float(json::number_float_t, const json::string_t&) { return NotText(); }
  bool binary(json::binary_t&) { return NotText(); }
  bool start_object(std::size_t) { return NotText(); }
  bool key(json::string_t&) { return NotText(); }
  bool end_object() { return NotText(); }

  bool start_array(std::size_t) {
    if (in_array_) return NotText();
    in_array_ = true;
    return true;
  }
  bool end_array() {
    in_array_ = false;
    return true;
  }

  bool string(json::string_t& text) {
    if (!in_array_) return Fail(kNotAnArray);
    auto& addresses = list_.addresses;
    if (addresses.size() == bounds_.items) {
      return Fail("at most " + std::to_string(bounds_.items) + " addresses");
    }
    if (text.size() > bounds_.text_bytes) {
      return Fail("item " + std::to_string(addresses.size()) + " of the array is over " +
                  std::to_string(bounds_.text_bytes) + " bytes");
    }
    addresses.push_back(std::move(text));
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    return Fail(kNotAnArray);
  }

 private:
  bool Fail(std::string error) {
    if (list_.error.empty()) list_.error = std::move(error);
    return false;
  }
  bool NotText() {
    if (!in_array_) return Fail(kNotAnArray);
    return Fail("item " + std::to_string(list_.addresses.size()) + " of the array is not a text");
  }

  const AddressListBounds& bounds_;
  AddressList& list_;
  bool in_array_ = false;
};

}  // namespace

AddressList ReadAddressList(std::string_view body, const AddressListBounds& bounds) {
  AddressList list;
  AddressListReader reader(bounds, list);
  if (!nlohmann::json::sax_parse(body.begin(), body.end(), &reader) && list.error.empty()) {
    list.error = kNotAnArray;
  }
  if (!list.error.empty()) {
    list.addresses.clear();
    list.addresses.shrink_to_fit();
  }
  return list;
}

}  // namespace ardelink::tool::serve
