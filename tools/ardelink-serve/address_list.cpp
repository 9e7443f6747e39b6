/*
 * Turns a request body into a list of texts by running nlohmann's event parser over it twice.
 * AddressListReader takes the parser's events and returns false to stop at the first one that does
 * not fit. The first pass only checks and counts, and the second, over the same bytes, moves the
 * texts into storage reserved for that count. Both passes write to the error of the one
 * AddressList that is returned, and a failed body leaves its addresses empty.
 */
#include "address_list.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace ardelink::tool::serve {
namespace {

constexpr char kNotAnArray[] = "want a JSON array of addresses";

// The parser's events; any false stops it. Without `keep` it only checks
// and counts.
class AddressListReader {
 public:
  using json = nlohmann::json;

  AddressListReader(const AddressListBounds& bounds, std::string& error,
                    std::vector<std::string>* keep)
      : bounds_(bounds), error_(error), keep_(keep) {}

  std::size_t count() const { return count_; }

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
    // A second opening bracket is a nested array, so it is refused as an item that is not a text.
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
    // Checked before counting: with a bound of 2, the third text finds count_ at 2 and stops the
    // parse.
    if (count_ == bounds_.items) {
      return Fail("at most " + std::to_string(bounds_.items) + " addresses");
    }
    if (text.size() > bounds_.text_bytes) {
      // count_ is still the number of items before this one, so messages count from 0: a bad first
      // item is "item 0".
      return Fail("item " + std::to_string(count_) + " of the array is over " +
                  std::to_string(bounds_.text_bytes) + " bytes");
    }
    ++count_;
    if (keep_ != nullptr) keep_->push_back(std::move(text));
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    return Fail(kNotAnArray);
  }

 private:
  bool Fail(std::string error) {
    if (error_.empty()) error_ = std::move(error);
    return false;
  }
  bool NotText() {
    if (!in_array_) return Fail(kNotAnArray);
    return Fail("item " + std::to_string(count_) + " of the array is not a text");
  }

  // Held by reference, as is error_, so both must outlive the reader.
  const AddressListBounds& bounds_;
  std::string& error_;
  std::vector<std::string>* keep_;
  std::size_t count_ = 0;
  bool in_array_ = false;
};

}  // namespace

AddressList ReadAddressList(std::string_view body, const AddressListBounds& bounds) {
  // A first reading checks the whole body and counts; only a good body
  // is read again into a list of its exact size.
  AddressList list;
  AddressListReader check(bounds, list.error, nullptr);
  if (!nlohmann::json::sax_parse(body.begin(), body.end(), &check)) {
    // Covers a parse that fails without any event having set a text, so a failure never comes back
    // looking like a good body.
    if (list.error.empty()) list.error = kNotAnArray;
    return list;
  }
  list.addresses.reserve(check.count());
  AddressListReader keep(bounds, list.error, &list.addresses);
  nlohmann::json::sax_parse(body.begin(), body.end(), &keep);
  return list;
}

}  // namespace ardelink::tool::serve
