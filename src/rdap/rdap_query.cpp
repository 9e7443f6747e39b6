/*
 * Asks an RDAP service over HTTPS for the network that holds an address and sorts what comes back
 * into one kind of answer. AskRdap builds the query from the first service the bootstrap gives,
 * then loops over retries and redirects, logging each exchange. A redirect's target must pass
 * HostOfUrl and RedirectAllowed before it is asked. Once a regional answer proves to hold the
 * address, AskNationalService may put a national registry's network and host in its place.
 */
#include "rdap/rdap_query.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace ardelink::detail {
namespace {

// Counted over the whole AskRdap call, not per attempt: the third redirect is followed, the fourth
// fails the query.
constexpr int kMostRedirects = 3;

// National registries whose RDAP services their regional registry sends
// queries on to (LACNIC sends Brazil's to NIC.br's). IANA's bootstrap
// files name regional registries only.
constexpr std::string_view kNationalServices[] = {"rdap.registro.br"};

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A regional registry's answer that points to a national registry's RDAP
// data of the network ("related" links to a service redirects may reach):
// that answer is the holder's own when it holds the address. One is
// asked; whatever it gives otherwise, the regional answer stands.
void AskNationalService(HttpsGetter& getter, const RdapBootstrap& bootstrap,
                        const Address& address, HttpsRequest request, RdapAnswer& answer) {
  for (const std::string& url : answer.network->related_urls) {
    const std::string host = HostOfUrl(url);
    // A link passed over here does not use up the one query; the first link that qualifies does.
    if (host == answer.host || !RedirectAllowed(bootstrap, host) ||
        url.find("/ip/") == std::string::npos) {
      continue;
    }
    request.url = url;
    const HttpsResponse response = getter.Get(request);
    // Logged before the answer is judged, so the exchange shows even when the regional answer
    // stands. A body over the bound still counts as answered.
    answer.exchanges.push_back({url, response.outcome == HttpsResponse::Outcome::kAnswered
                                         ? response.body
                                         : response.failure,
                                response.outcome != HttpsResponse::Outcome::kUnreachable});
    if (response.outcome != HttpsResponse::Outcome::kAnswered || response.status != 200) return;
    RdapNetworkRead read = ReadNetworkObject(response.body);
    if (!read.network || read.network->placeholder) return;
    const auto range = AddressRange::Parse(read.network->range_start, read.network->range_end);
    if (!range || !range->Holds(address)) return;
    answer.host = host;
    // This replaces the network whose related_urls the loop is walking, so the return has to
    // follow at once.
    answer.network = std::move(read.network);
    return;
  }
}

}  // namespace

std::string HostOfUrl(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return std::string();
  std::string host = url.substr(kScheme.size(), url.find('/', kScheme.size()) - kScheme.size());
  // User information would let a Location name one host and go to another.
  if (host.find('@') != std::string::npos) return std::string();
  // An IPv6 literal has colons of its own, so it is cut after its bracket, not at the first colon:
  // "[2001:db8::1]:443" gives "[2001:db8::1]".
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    return close == std::string::npos ? std::string() : host.substr(0, close + 1);
  }
  host = host.substr(0, host.find(':'));
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host;
}

bool RedirectAllowed(const RdapBootstrap& bootstrap, const std::string& host) {
  // HostOfUrl gives an empty host for a missing Location or one that is not https, so both are
  // refused here.
  if (host.empty()) return false;
  if (bootstrap.NamesHost(host)) return true;
  return std::find(std::begin(kNationalServices), std::end(kNationalServices), host) !=
         std::end(kNationalServices);
}

RdapAnswer AskRdap(HttpsGetter& getter, const RdapBootstrap& bootstrap, const Address& address,
                   const RdapAsk& ask) {
  RdapAnswer answer;
  const std::vector<std::string> services = bootstrap.ServiceFor(address);
  if (services.empty()) {
    answer.failure = "no RDAP service holds " + address.ToString();
    return answer;
  }
  HttpsRequest request;
  request.url = services.front() + "ip/" + address.ToString();
  request.wait = ask.wait;
  request.longest_body = ask.longest_body;
  request.ca_file = ask.ca_file;
  int redirects = 0;
  // Only an unreachable service uses up an attempt; redirects have their own count. The URL is
  // kept between attempts, so a retry after a redirect asks the redirect's target again.
  for (int attempt = 0; attempt < std::max(ask.attempts, 1);) {
    answer.host = HostOfUrl(request.url);
    const HttpsResponse response = getter.Get(request);
    if (response.outcome == HttpsResponse::Outcome::kUnreachable) {
      answer.exchanges.push_back({request.url, response.failure, false});
      answer.kind = RdapAnswer::Kind::kUnreachable;
      answer.failure = response.failure;
      ++attempt;
      continue;
    }
    if (response.outcome == HttpsResponse::Outcome::kBodyTooLarge) {
      answer.exchanges.push_back({request.url, response.failure, true});
      answer.kind = RdapAnswer::Kind::kFailed;
      answer.failure = response.failure;
      return answer;
    }
    answer.exchanges.push_back({request.url, response.body, true});
    if (IsRedirect(response.status)) {
      const std::string target = HostOfUrl(response.location);
      // The host is checked first, so a refused target is not counted and the failure text below
      // can tell the two cases apart by the count alone.
      if (!RedirectAllowed(bootstrap, target) || ++redirects > kMostRedirects) {
        answer.kind = RdapAnswer::Kind::kFailed;
        answer.failure = "redirect to " + (response.location.empty() ? "nowhere" : response.location) +
                         (redirects > kMostRedirects ? ": too many redirects"
                                                     : ", outside the registries' RDAP services");
        return answer;
      }
      request.url = response.location;
      continue;
    }
    if (response.status == 429) {
      answer.kind = RdapAnswer::Kind::kRefused;
      answer.retry_after = response.retry_after;
      answer.failure = "refused: too many queries";
      return answer;
    }
    if (response.status == 404) {
      answer.kind = RdapAnswer::Kind::kNotFound;
      return answer;
    }
    if (response.status != 200) {
      answer.kind = RdapAnswer::Kind::kFailed;
      answer.failure = "HTTP status " + std::to_string(response.status);
      return answer;
    }
    RdapNetworkRead read = ReadNetworkObject(response.body);
    if (!read.network) {
      answer.kind = RdapAnswer::Kind::kFailed;
      answer.failure = std::move(read.problem);
      return answer;
    }
    // A well-formed network is not enough: a range that cannot be parsed or does not hold the
    // address counts as not found.
    const auto range = AddressRange::Parse(read.network->range_start, read.network->range_end);
    if (!range || !range->Holds(address)) {
      answer.kind = RdapAnswer::Kind::kNotFound;
      return answer;
    }
    answer.kind = read.network->placeholder ? RdapAnswer::Kind::kPlaceholder : RdapAnswer::Kind::kNetwork;
    answer.network = std::move(read.network);
    if (answer.kind == RdapAnswer::Kind::kNetwork) AskNationalService(getter, bootstrap, address, request, answer);
    return answer;
  }
  // Reached only when every attempt was unreachable; kind and failure are those of the last one.
  return answer;
}

}  // namespace ardelink::detail
