#include "ardelink/address_extractor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "ardelink/address.h"

namespace ardelink {
namespace {

constexpr std::size_t kLongestAddress = 15;  // "255.255.255.255"
// "0000:0000:0000:0000:0000:ffff:255.255.255.255" and a colon of punctuation.
constexpr std::size_t kLongestRun = 46;

enum CharClass : std::uint8_t {
  kDigit = 1,
  kHexLetter = 2,
  kOtherWord = 4,  // the other letters and "_"
  kWord = kDigit | kHexLetter | kOtherWord,
  kJoiner = 8,  // "." and ":"
};

constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = c <= 'f' ? kHexLetter : kOtherWord;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = c <= 'F' ? kHexLetter : kOtherWord;
  classes['_'] = kOtherWord;
  classes['.'] = classes[':'] = kJoiner;
  return classes;
}();

std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool IsDigit(char c) { return ClassOf(c) & kDigit; }
bool IsWord(char c) { return ClassOf(c) & kWord; }
bool IsAlnum(char c) { return IsWord(c) && c != '_'; }

// Whether a whole run of hexadecimal digits, colons and dots is an IPv6
// address as people write one, rather than a time, a hardware address or a
// name; the address if so.
std::optional<Address> IPv6In(std::string_view run) {
  if (run.size() >= 2 && run.back() == ':' && run[run.size() - 2] != ':') {
    run.remove_suffix(1);  // "from 2001:db8::1: ..."
  }
  if (std::none_of(run.begin(), run.end(), IsDigit)) return std::nullopt;
  const std::size_t last_colon = run.rfind(':');
  const std::string_view tail = run.substr(last_colon + 1);
  if (tail.find('.') != std::string_view::npos) {
    // In free text a zero-padded number is more often a version than an
    // address, as for IPv4.
    const auto dotted = Address::Parse(tail);
    if (!dotted || dotted->ToString() != tail) return std::nullopt;
  }
  if (run.find("::") == std::string_view::npos) {
    // MAC and EUI-64 addresses write every byte as two digits.
    bool every_group_two = true;
    for (std::size_t at = 0; at <= run.size() && every_group_two;) {
      const std::size_t end = std::min(run.find(':', at), run.size());
      every_group_two = end - at == 2;
      at = end + 1;
    }
    if (every_group_two) return std::nullopt;
  }
  return Address::Parse(run);
}

}  // namespace

AddressExtractor::AddressExtractor(Found found) : found_(std::move(found)) {}

void AddressExtractor::Feed(std::string_view piece) {
  const std::size_t size = piece.size();
  std::size_t at = 0;
  while (at < size) {
    // Most of a log is text between tokens, words without both a digit and
    // a dot or colon, and the rest of words that can no longer hold an
    // address: both machines would pass over them unchanged.
    if (!in_token_ && !in_run_) {
      while (at < size && ClassOf(piece[at]) == 0) ++at;
      std::size_t end = at;
      std::uint8_t seen = 0;
      while (end < size && ClassOf(piece[end]) != 0) seen |= ClassOf(piece[end++]);
      if (end < size && (seen & (kDigit | kJoiner)) != (kDigit | kJoiner)) {
        at = end;
        continue;
      }
    } else if (in_token_ && spoiled_ && in_run_ && run_spoiled_ && !pending_dot_ &&
               !run_pending_dot_) {
      // What may still change is whether the run is a label ("client:").
      const std::uint8_t passes = run_has_colon_ || (run_is_word_ && run_has_digit_) ? kWord
                                  : run_is_word_ ? kHexLetter | kOtherWord
                                                 : 0;
      while (at < size && (ClassOf(piece[at]) & passes)) ++at;
    }
    if (at == size) break;
    const char before = at >= 1 ? piece[at - 1] : last_[1];
    const char before_that = at >= 2 ? piece[at - 2] : at == 1 ? last_[1] : last_[0];
    Take(piece[at], before, before_that);
    TakeInRun(piece[at]);
    ++at;
  }
  if (size >= 2) {
    last_[0] = piece[size - 2];
    last_[1] = piece[size - 1];
  } else if (size == 1) {
    last_[0] = last_[1];
    last_[1] = piece[0];
  }
}

void AddressExtractor::Finish() {
  if (in_token_) EndToken();
  if (in_run_) EndRun();
  ReportHeld();
  last_[0] = last_[1] = ' ';
}

void AddressExtractor::Take(char c, char before, char before_that) {
  if (IsWord(c)) {
    if (!in_token_) {
      in_token_ = true;
      token_.clear();
      pending_dot_ = false;
      // "Name/1.2.3.4": a version, never an address.
      spoiled_ = before == '/' && IsAlnum(before_that);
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
    if (address && address->ToString() == token_) {
      // It may be the tail of an IPv6 address: the run it ends decides.
      if (in_run_ && !run_spoiled_) {
        held_ = token_;
      } else {
        found_(token_);
      }
    }
  }
  token_.clear();
}

void AddressExtractor::TakeInRun(char c) {
  if (IsWord(c)) {
    if (!in_run_) {
      StartRun();
    } else if (run_pending_dot_) {
      run_pending_dot_ = false;
      AppendToRun('.');
    }
    AppendToRun(c);
    return;
  }
  if (c == ':') {
    const bool label = run_is_word_ && !run_has_digit_ && !run_has_colon_;
    if (in_run_ && !run_pending_dot_ && !label) {
      AppendToRun(c);
      return;
    }
    // "ip:..." labels what follows; "1.2.3.4.:" ends a sentence.
    const bool starts_run = in_run_ ? run_pending_dot_ : true;
    if (in_run_) EndRun();
    if (starts_run) {
      StartRun();
      AppendToRun(c);
    }
    return;
  }
  if (!in_run_) return;
  if (c == '.' && !run_pending_dot_) {
    run_pending_dot_ = true;
    return;
  }
  EndRun();
}

void AddressExtractor::StartRun() {
  in_run_ = true;
  run_.clear();
  run_spoiled_ = run_pending_dot_ = run_has_colon_ = run_has_dot_ = false;
  run_is_word_ = run_has_digit_ = false;
}

void AddressExtractor::AppendToRun(char c) {
  const std::uint8_t kind = ClassOf(c);
  if (!run_has_colon_) {
    run_is_word_ = run_is_word_ || (kind & kOtherWord);
    run_has_digit_ = run_has_digit_ || (kind & kDigit);
  }
  if (kind & kOtherWord) {
    SpoilRun();
    return;
  }
  if (c == ':') {
    // A dotted part ends an address: "1.2.3.4:80" holds no IPv6 one.
    if (run_has_dot_) SpoilRun();
    run_has_colon_ = true;
  } else if (c == '.') {
    run_has_dot_ = true;
  }
  if (run_spoiled_) return;
  if (run_.size() == kLongestRun) {
    SpoilRun();
    return;
  }
  run_ += c;
}

void AddressExtractor::SpoilRun() {
  if (run_spoiled_) return;
  run_spoiled_ = true;
  run_.clear();
  ReportHeld();
}

void AddressExtractor::EndRun() {
  in_run_ = false;
  run_pending_dot_ = false;
  if (!run_spoiled_ && run_has_colon_) {
    if (const auto address = IPv6In(run_)) {
      held_.clear();
      found_(address->ToString());
    }
  }
  run_.clear();
  ReportHeld();
}

void AddressExtractor::ReportHeld() {
  if (held_.empty()) return;
  found_(std::exchange(held_, std::string()));
}

std::vector<std::string> ExtractAddresses(std::string_view text) {
  std::vector<std::string> addresses;
  AddressExtractor extractor([&](const std::string& a) { addresses.push_back(a); });
  extractor.Feed(text);
  extractor.Finish();
  return addresses;
}

}  // namespace ardelink
