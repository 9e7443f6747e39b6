/*
 * Hands out addresses one at a time, each numbered from 0 in input order, from either a list given
 * up front or the non-blank lines of a stream, read only as callers ask.
 */
#include "address_source.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace ardelink::tool {
namespace {

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

AddressSource::AddressSource(std::vector<std::string> addresses)
    : listed_(std::move(addresses)) {}

AddressSource::AddressSource(std::FILE* stream) : stream_(stream) {}

std::optional<std::string> AddressSource::NextLine() {
  while (!stream_ended_) {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = ::getline(&buffer, &capacity, stream_);
    // getline may allocate even when it fails, so the buffer gets its owner before the length is
    // looked at.
    const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (length < 0) {
      stream_ended_ = true;
      break;
    }
    std::string line(buffer, static_cast<std::size_t>(length));
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (!IsBlank(line)) return line;
  }
  return std::nullopt;
}

std::optional<NumberedAddress> AddressSource::Next() {
  // Held through the read, so numbers follow input order; a slow stream keeps other callers
  // waiting.
  const std::lock_guard lock(mutex_);
  std::optional<std::string> text;
  if (stream_ != nullptr) {
    text = NextLine();
  } else if (const std::size_t next = read_count_.load(); next < listed_.size()) {
    text = std::move(listed_[next]);
  }
  if (!text) return std::nullopt;
  // The count rises only for an address handed out, so skipped blank lines use no number.
  return NumberedAddress{read_count_.fetch_add(1), std::move(*text)};
}

std::size_t AddressSource::read_count() const { return read_count_.load(); }

std::optional<std::size_t> AddressSource::total() const {
  if (stream_ != nullptr) return std::nullopt;
  return listed_.size();
}

}  // namespace ardelink::tool
