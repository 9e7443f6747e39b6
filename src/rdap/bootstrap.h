#ifndef ARDELINK_RDAP_BOOTSTRAP_H
#define ARDELINK_RDAP_BOOTSTRAP_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/address.h"

namespace ardelink::detail {

// Which RDAP service answers for which numbers, as a bootstrap file of
// IANA's format gives it: services, each a list of entries (address
// prefixes or AS number ranges) and the base URLs that answer for them.
class RdapBootstrap {
 public:
  // Reads one file of addresses (IPv4 or IPv6 prefixes) or of AS numbers
  // ("1-1876", "2043"); entries of another kind are skipped. None, with
  // `problem` set, for a file that is no bootstrap file.
  static std::optional<RdapBootstrap> Read(std::string_view text, std::string* problem = nullptr);

  // The HTTPS base URLs (ending in "/") of the most specific prefix that
  // holds the address; empty when none does. Plain http URLs are left out:
  // an answer over them could be anyone's.
  std::vector<std::string> ServiceFor(const Address& address) const;
  std::vector<std::string> ServiceFor(std::uint32_t as_number) const;

  const std::string& publication() const { return publication_; }
  // Whether one of the services' URLs is on `host` (lower case, as
  // HostOfUrl gives it): where a redirect may lead.
  bool NamesHost(const std::string& host) const;
  // Adds what another file holds (the other family's prefixes).
  void Add(const RdapBootstrap& other);

 private:
  struct Prefix {
    AddressRange block;
    int length;
    std::size_t service;
  };
  struct Systems {
    std::uint32_t first;
    std::uint32_t last;
    std::size_t service;
  };
  std::vector<std::vector<std::string>> services_;
  std::vector<Prefix> prefixes_;
  std::vector<Systems> systems_;
  std::string publication_;
};

// The bootstrap file at `path`; none, with `problem` set, when it cannot
// be read or is no bootstrap file.
std::optional<RdapBootstrap> ReadRdapBootstrapFile(const std::string& path, std::string& problem);

// The bootstrap files compiled in: IANA's IPv4, IPv6 and AS number files.
const RdapBootstrap& BuiltInRdapBootstrap();

}  // namespace ardelink::detail

#endif
