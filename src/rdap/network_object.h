#ifndef ARDELINK_RDAP_NETWORK_OBJECT_H
#define ARDELINK_RDAP_NETWORK_OBJECT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelink::detail {

// What an RDAP IP network object says of the range it holds. Texts are
// UTF-8 as the registry sent them, trimmed; range ends are canonical.
struct RdapNetwork {
  std::string range_start;
  std::string range_end;
  std::string holder;
  std::string country;  // two letters, or empty
  std::string abuse_email;
  std::string origin_as;  // "AS2497", several blank-separated
  std::string handle;
  std::string name;
  std::string parent_handle;
  // A block the registry answers for without holding it (the whole space,
  // a block of another region, a transferred stub): no answer.
  bool placeholder = false;
  // RDAP URLs of the same network elsewhere ("related" or "alternate"
  // links of RDAP's media type): where a regional registry points to a
  // national one's data.
  std::vector<std::string> related_urls;
};

struct RdapNetworkRead {
  std::optional<RdapNetwork> network;
  std::string problem;  // why there is none: bounds, JSON, no network, no range
};

// Reads the body of an answer to an IP network query. An error object
// (404's "errorCode") or another class of object gives no network.
RdapNetworkRead ReadNetworkObject(std::string_view body);

}  // namespace ardelink::detail

#endif
