/*
 * Turns bootstrap JSON into tables and finds the base URLs that serve an address or AS number.
 * Read stores each service's URLs once, and prefixes and AS ranges refer to them by index, which
 * is why Add has to shift the indexes when it joins two tables. Lookups scan the entries and take
 * the narrowest match. Files on disk and the compiled-in ones go through the same Read.
 */
#include "rdap/bootstrap.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "ardelink/settings.h"
#include "data/rdap_bootstrap_files.h"
#include "rdap/json_bounds.h"
#include "rdap/rdap_query.h"

namespace ardelink::detail {
namespace {

using Json = nlohmann::json;

// The whole text must be digits that fit 32 bits: "2043" gives 2043, while "2043x" stops early and
// "4294967296" is out of range, so both give none.
std::optional<std::uint32_t> NumberOf(std::string_view text) {
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

std::optional<std::pair<AddressRange, int>> PrefixOf(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto base = Address::Parse(text.substr(0, slash));
  const auto length = NumberOf(text.substr(slash + 1));
  // The bound is tested while the length is still unsigned, so the casts to int below cannot
  // change its value.
  if (!base || !length || *length > 128) return std::nullopt;
  const auto block = AddressRange::OfPrefix(*base, static_cast<int>(*length));
  if (!block) return std::nullopt;
  return std::pair{*block, static_cast<int>(*length)};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> SystemsOf(std::string_view text) {
  const std::size_t dash = text.find('-');
  // Without a dash, find() gives npos and substr() takes the whole text, so "2043" becomes 2043 to
  // 2043, and "1-1876" becomes 1 to 1876.
  const auto first = NumberOf(text.substr(0, dash));
  const auto last = dash == std::string_view::npos ? first : NumberOf(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return std::pair{*first, *last};
}

}  // namespace

std::optional<RdapBootstrap> RdapBootstrap::Read(std::string_view text, std::string* problem) {
  const auto fail = [problem](std::string why) -> std::optional<RdapBootstrap> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  // A bootstrap file is larger than an answer: IANA's AS file is tens of
  // kilobytes, so it gets a bound of its own.
  if (std::string bounds = JsonBoundsProblem(text, 16 * kLongestRdapBody); !bounds.empty()) {
    return fail(std::move(bounds));
  }
  // With false as the last argument, malformed text gives a discarded value instead of an
  // exception.
  const Json file = Json::parse(text, nullptr, false);
  if (file.is_discarded() || !file.is_object()) return fail("not a JSON object");
  const auto services = file.find("services");
  if (services == file.end() || !services->is_array()) return fail("no \"services\" list");
  RdapBootstrap bootstrap;
  if (const auto publication = file.find("publication");
      publication != file.end() && publication->is_string()) {
    bootstrap.publication_ = publication->get<std::string>();
  }
  for (const Json& service : *services) {
    // A wrong shape here fails the whole file, whereas a single URL or entry of the wrong type is
    // only skipped below.
    if (!service.is_array() || service.size() < 2 || !service[0].is_array() ||
        !service[1].is_array()) {
      return fail("a service is not a pair of lists");
    }
    std::vector<std::string> urls;
    for (const Json& url : service[1]) {
      if (!url.is_string()) continue;
      std::string base = url.get<std::string>();
      if (!base.starts_with("https://")) continue;
      if (!base.ends_with('/')) base += '/';
      urls.push_back(std::move(base));
    }
    // A service left without an https URL is dropped with its entries, so its numbers fall to a
    // wider match or to none.
    if (urls.empty()) continue;
    const std::size_t index = bootstrap.services_.size();
    bootstrap.services_.push_back(std::move(urls));
    for (const Json& entry : service[0]) {
      if (!entry.is_string()) continue;
      const std::string& text_entry = entry.get_ref<const std::string&>();
      if (const auto prefix = PrefixOf(text_entry)) {
        bootstrap.prefixes_.push_back({prefix->first, prefix->second, index});
      } else if (const auto systems = SystemsOf(text_entry)) {
        bootstrap.systems_.push_back({systems->first, systems->second, index});
      }
    }
  }
  return bootstrap;
}

std::vector<std::string> RdapBootstrap::ServiceFor(const Address& address) const {
  const Prefix* best = nullptr;
  for (const Prefix& prefix : prefixes_) {
    // Of a /8 and a /16 that both hold the address, the /16 wins; between equal lengths the first
    // one read stays.
    if (prefix.block.Holds(address) && (best == nullptr || prefix.length > best->length)) {
      best = &prefix;
    }
  }
  return best == nullptr ? std::vector<std::string>() : services_[best->service];
}

std::vector<std::string> RdapBootstrap::ServiceFor(std::uint32_t as_number) const {
  const Systems* best = nullptr;
  for (const Systems& systems : systems_) {
    // The narrowest range wins: for 100, the range 64-127 (difference 63) beats 1-1876 (difference
    // 1875). SystemsOf refuses reversed ranges, so the subtraction does not wrap.
    if (systems.first <= as_number && as_number <= systems.last &&
        (best == nullptr || systems.last - systems.first < best->last - best->first)) {
      best = &systems;
    }
  }
  return best == nullptr ? std::vector<std::string>() : services_[best->service];
}

bool RdapBootstrap::NamesHost(const std::string& host) const {
  for (const std::vector<std::string>& urls : services_) {
    for (const std::string& url : urls) {
      if (HostOfUrl(url) == host) return true;
    }
  }
  return false;
}

void RdapBootstrap::Add(const RdapBootstrap& other) {
  // Taken before the insert, this is where the other table's services begin: with 3 services here,
  // its service 0 becomes 3.
  const std::size_t offset = services_.size();
  services_.insert(services_.end(), other.services_.begin(), other.services_.end());
  for (Prefix prefix : other.prefixes_) {
    prefix.service += offset;
    prefixes_.push_back(prefix);
  }
  for (Systems systems : other.systems_) {
    systems.service += offset;
    systems_.push_back(systems);
  }
  // Compared as text, which follows time only when both dates are written alike, year first.
  if (publication_.empty() || other.publication_ > publication_) publication_ = other.publication_;
}

std::optional<RdapBootstrap> ReadRdapBootstrapFile(const std::string& path, std::string& problem) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  if (file) {
    // One more byte than a file may hold, so that a larger one is seen.
    text.resize(16 * kLongestRdapBody + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
  }
  // A file shorter than the buffer also sets the fail bit, so that bit counts as an error only
  // when nothing was read. An empty file is therefore reported as unreadable too.
  if (file.bad() || (!file && text.empty())) {
    problem = "cannot be read";
    return std::nullopt;
  }
  return RdapBootstrap::Read(text, &problem);
}

const RdapBootstrap& BuiltInRdapBootstrap() {
  // Built once, on first use, even when several threads arrive together. A file that Read refuses
  // is left out without a report.
  static const RdapBootstrap bootstrap = [] {
    RdapBootstrap all;
    for (const std::string_view file : {kRdapBootstrapIpv4, kRdapBootstrapIpv6, kRdapBootstrapAsn}) {
      if (const auto read = RdapBootstrap::Read(file)) all.Add(*read);
    }
    return all;
  }();
  return bootstrap;
}

}  // namespace ardelink::detail

namespace ardelink {

std::string CheckRdapBootstrapFile(const std::string& path) {
  std::string problem;
  if (detail::ReadRdapBootstrapFile(path, problem)) return std::string();
  // An empty result means the file was accepted, so a failure must return some text.
  return problem.empty() ? std::string("no bootstrap file") : problem;
}

}  // namespace ardelink
