#ifndef ARDELINK_TESTS_SUPPORT_RDAP_ANSWERS_H
#define ARDELINK_TESTS_SUPPORT_RDAP_ANSWERS_H

#include <string>

namespace ardelink::testing {

// The real RDAP answers of tests/data/rdap, and what each says.

// A recorded HTTP answer holds its head; a stored one is the body alone.
inline std::string BodyOf(const std::string& recorded) {
  if (!recorded.starts_with("HTTP/")) return recorded;
  const std::size_t body = recorded.find('{');
  return body == std::string::npos ? std::string() : recorded.substr(body);
}

struct RealAnswer {
  const char* file;
  const char* address;  // the address asked, as its source says
  const char* range_start;
  const char* range_end;
  const char* holder;
  const char* country;
  const char* abuse_email;
};

// Read by hand from each answer: the range (ends zero-padded or with a
// "/32" suffix as the registry wrote them), the registrant's name, else the
// first description, else the network's name; the abuse entity's mailbox.
inline constexpr RealAnswer kRealAnswers[] = {
    // AFRINIC's objects of the time name the holder by its organisation's
    // handle only, and give no abuse entity.
    {"afrinic/ipwhois-196.11.240.215.json", "196.11.240.215", "196.11.239.0", "196.11.246.255",
     "ORG-VSA1-AFRINIC", "ZA", ""},
    {"afrinic/ipwhois-2001-43f8-7b0--.json", "2001:43f8:7b0::", "2001:43f8:7b0::",
     "2001:43f8:7b0:ffff:ffff:ffff:ffff:ffff", "ORG-TA38-AFRINIC", "KE", ""},
    {"afrinic/nicinfo-196.216.2.20.http.txt", "196.216.2.20", "196.216.2.0", "196.216.3.255",
     "ORG-AFNC1-AFRINIC", "ZA", ""},
    {"apnic/ipwhois-2001-240-10c-1--ca20-9d1d.json", "2001:240:10c:1::ca20:9d1d", "2001:240::",
     "2001:240:ffff:ffff:ffff:ffff:ffff:ffff", "Japan Network Information Center", "JP", ""},
    {"apnic/ipwhois-210.107.73.73.json", "210.107.73.73", "210.107.0.0", "210.107.127.255",
     "DACOM Corp.", "KR", "hostmaster@nic.or.kr"},
    {"apnic/nicinfo-61.181.2.38.http.txt", "61.181.2.38", "61.181.0.0", "61.181.255.255",
     "China Unicom Tianjin province network", "CN", "hqs-ipabuse@chinaunicom.cn"},
    {"apnic/whoisit-1.1.1.1-apnic-labs.json", "1.1.1.1", "1.1.1.0", "1.1.1.255",
     "APNIC and Cloudflare DNS Resolver project", "AU", "helpdesk@apnic.net"},
    // ARIN gives no country member; its abuse contact may sit under the
    // registrant.
    {"arin/ipwhois-2001-4860-4860--8888.json", "2001:4860:4860::8888", "2001:4860::",
     "2001:4860:ffff:ffff:ffff:ffff:ffff:ffff", "Google Inc.", "", "arin-contact@google.com"},
    {"arin/ipwhois-74.125.225.229.json", "74.125.225.229", "74.125.0.0", "74.125.255.255",
     "Google Inc.", "", "arin-contact@google.com"},
    // The network's own abuse entity, not the registrant's.
    {"arin/nicinfo-108.45.128.208.http.txt", "108.45.128.208", "108.0.0.0", "108.57.255.255",
     "MCI Communications Services, Inc. d/b/a Verizon Business", "", "abuse@verizon.net"},
    {"arin/nicinfo-2604-180-3-2e2--d865.http.txt", "2604:180:3:2e2::d865", "2604:180::",
     "2604:180:ffff:ffff:ffff:ffff:ffff:ffff", "RamNode LLC", "", "abuse@ramnode.com"},
    {"lacnic/ipwhois-200.57.141.161.json", "200.57.141.161", "200.57.141.161", "200.57.141.161",
     "Triara.com, S.A. de C.V.", "MX", "operacion.redes@TRIARA.COM"},
    {"lacnic/ipwhois-2801-10-c000--.json", "2801:10:c000::", "2801:10:c000::", "2801:10:c000::",
     "Universidad Catolica de Oriente", "CO", "sistemas.red@UCO.EDU.CO"},
    // Roles written "technical, abuse" in one string; the entity has no card.
    {"lacnic/nicinfo-201.127.0.1.http.txt", "201.127.0.1", "201.127.0.0", "201.127.255.255",
     "Uninet S.A. de C.V.", "", ""},
    {"nicbr/nicinfo-187.36.192.120.http.txt", "187.36.192.120", "187.36.0.0", "187.39.255.255",
     "CLARO S.A.", "BR", ""},
    {"ripe/ipwhois-2a00-2381-ffff--1.json", "2a00:2381:ffff::1", "2a00:2381:ffff::",
     "2a00:2381:ffff:0:ffff:ffff:ffff:ffff", "BT World IPv6 Launch", "GB", "zzdnsr@bt.com"},
    {"ripe/ipwhois-62.239.237.1.json", "62.239.237.1", "62.239.237.0", "62.239.237.255", "UDC",
     "GB", "zzdnsr@bt.com"},
    {"ripe/nicinfo-194.85.61.205.http.txt", "194.85.61.205", "194.85.61.0", "194.85.61.255",
     "RU NCC Network", "RU", "ip-reg@ripn.net"},
    {"ripe/nicinfo-2001-41d0-2-193d--5.http.txt", "2001:41d0:2:193d::5",
     "2001:41d0::", "2001:41d0:f:ffff:ffff:ffff:ffff:ffff", "OVH", "FR", "lir@ovh.net"},
    // Registrants with no card (an organisation, maintainers): the
    // description names the holder.
    {"ripe/whoisit-130.59.0.0-legacy-parent-0-0.json", "130.59.0.1",  // its source says 130.59.x.x

     "130.59.0.0", "130.59.255.255", "Zurich, Switzerland", "CH", "abuse@switch.ch"},
};

}  // namespace ardelink::testing

#endif
