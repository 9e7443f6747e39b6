#ifndef ARDELINK_DATA_RDAP_BOOTSTRAP_FILES_H
#define ARDELINK_DATA_RDAP_BOOTSTRAP_FILES_H

#include <string_view>

namespace ardelink::detail {

// IANA's bootstrap files as published (data/rdap), JSON text.
extern const std::string_view kRdapBootstrapIpv4;
extern const std::string_view kRdapBootstrapIpv6;
extern const std::string_view kRdapBootstrapAsn;

}  // namespace ardelink::detail

#endif
