#include "ardelink/address_extractor.h"

#include <utility>

#include "ardelink/address.h"

namespace ardelink {
namespace {

constexpr std::size_t kLongestAddress = 15;  // "255.255.255.255"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsWord(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsAlnum(char c) { return IsWord(c) && c != '_'; }

}  // namespace

AddressExtractor::AddressExtractor(Found found) : found_(std::move(found)) {}

void AddressExtractor::Feed(std::string_view piece) {
  for (char c : piece) {
    Take(c);
    before_[0] = before_[1];
    before_[1] = c;
  }
}

void AddressExtractor::Finish() {
  if (in_token_) EndToken();
  before_[0] = before_[1] = ' ';
}

void AddressExtractor::Take(char c) {
  if (IsWord(c)) {
    if (!in_token_) {
      in_token_ = true;
      token_.clear();
      pending_dot_ = false;
      // "Name/1.2.3.4": a version, never an address.
      spoiled_ = before_[1] == '/' && IsAlnum(before_[0]);
    } else if (pending_dot_) {
      pending_dot_ = false;
      Append('.');
    }
    Append(c);
    return;
  }
  if (!in_token_) return;
  if (c == '.' && !pending_dot_) {
    pending_dot_ = true;
    return;
  }
  EndToken();
}

void AddressExtractor::Append(char c) {
  if (spoiled_) return;
  if ((!IsDigit(c) && c != '.') || token_.size() == kLongestAddress) {
    spoiled_ = true;
    token_.clear();
    return;
  }
  token_ += c;
}

void AddressExtractor::EndToken() {
  in_token_ = false;
  pending_dot_ = false;
  // In free text a zero-padded number is more often a version or a date
  // than an address: only an address written canonically counts.
  if (!spoiled_) {
    const auto address = Address::Parse(token_);
    if (address && address->ToString() == token_) found_(token_);
  }
  token_.clear();
}

std::vector<std::string> ExtractAddresses(std::string_view text) {
  std::vector<std::string> addresses;
  AddressExtractor extractor([&](const std::string& a) { addresses.push_back(a); });
  extractor.Feed(text);
  extractor.Finish();
  return addresses;
}

}  // namespace ardelink
