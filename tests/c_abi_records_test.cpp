// The records of the C interface's lookup service as the other hosts get
// them: every value without the space around it, the abuse contact, the
// origin AS and the AS name read through their calls, and the same three
// in a kept answer. The registries are loopback fake servers.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/ardelink.h"
#include "ardelink/https_getter.h"
#include "support/fake_https_server.h"
#include "support/registry_servers.h"
#include "support/test_data.h"
#include "support/work_dir.h"

namespace ardelink::testing {
namespace {

// Runs lookups through the C service and checks the records it hands back, once each for a fresh
// WHOIS answer, an RDAP answer and a kept answer. The fixture builds one set of options whose
// pointers lead into its own vectors. A test changes those options first and then calls the
// helper, which makes a service, asks it once and destroys it. The kept answer is written through
// the C++ cache class and read back through a C handle on the same file.
constexpr const char* kLacnicReply = "real/lacnic/phpwhois-200.44.33.31-ve-cidr.txt";

// Lets a unique_ptr return the record to the library that made it. The deleter isn't called for a
// null handle, so a failed lookup needs no special case.
struct RecordFree {
  void operator()(ardelink_record* r) const { ardelink_record_free(r); }
};
using RecordHandle = std::unique_ptr<ardelink_record, RecordFree>;

class CAbiRecordsTest : public ::testing::Test {
 protected:
  // Fills the options in two passes: the texts first, then the pointers to them.
  void SetUp() override {
    servers_.Answer(Registry::kLacnic, Reply::Send(ReadTestData(kLacnicReply)));
    const Settings settings = servers_.MakeSettings();
    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      const auto registry = static_cast<Registry>(i);
      names_.emplace_back(RegistryName(registry));
      hosts_.push_back(settings.server(registry).host);
    }
    // The c_str() pointers are taken only once both vectors are full. A vector that grows moves
    // its strings, and a short string keeps its characters inside itself, so a pointer taken
    // earlier could dangle.
    for (std::size_t i = 0; i < kRegistryCount; ++i) {
      const auto port = settings.server(static_cast<Registry>(i)).port;
      overrides_.push_back({names_[i].c_str(), hosts_[i].c_str(), static_cast<uint16_t>(port)});
    }
    // The options borrow this array. Tests may change its elements in place, but adding one could
    // move it and leave this pointer behind.
    options_.servers = overrides_.data();
    options_.server_count = overrides_.size();
    options_.wait_limit_ms = 100;
  }

  std::string CacheFile() const { return (dir_.path() / "answers.sqlite").string(); }

  // The service is gone before the caller reads the record, so a record has to stand on its own. A
  // null cache makes the answer come from the servers.
  RecordHandle LookUp(ardelink_cache* cache, const char* address) {
    ardelink_lookups* lookups =
        ardelink_lookups_create(&options_, cache, ARDELINK_DEFAULT_MAX_AGE_SECONDS, 0, 0);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_NE(lookups, nullptr);
    RecordHandle record(ardelink_lookups_lookup(lookups, address));
    ardelink_lookups_destroy(lookups);
    return record;
  }

  WorkDir dir_;
  RegistryServers servers_;
  // These own the characters that overrides_ points to and must stay unchanged while the options
  // are in use.
  std::vector<std::string> names_;
  std::vector<std::string> hosts_;
  std::vector<ardelink_server_override> overrides_;
  ardelink_options options_ = ARDELINK_OPTIONS_INIT;
};

// LACNIC's holder ends in a blank as the lookup reads it.
TEST_F(CAbiRecordsTest, AnAnswerComesWithoutTheBlanksAroundItsValues) {
  const RecordHandle record = LookUp(nullptr, "200.44.33.31");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->status, ARDELINK_STATUS_OK);
  EXPECT_STREQ(record->organization_en, "CANTV Servicios, Venezuela");
  EXPECT_STREQ(record->organization_jp, "CANTV Servicios, Venezuela");
  // The contact the reply's abuse-c names.
  EXPECT_STREQ(ardelink_record_abuse_email(record.get()), "ipadmin@cantv.com.ve");
  // A value the reply doesn't give is an empty string, not a null pointer.
  EXPECT_STREQ(ardelink_record_origin_as(record.get()), "");
  EXPECT_STREQ(ardelink_record_as_name(record.get()), "");
  EXPECT_STREQ(ardelink_record_transport(record.get()), "whois");
}

// Port 43 closed: the options' transport, bootstrap file and certificates
// take the lookups to a loopback RDAP service through the library's own
// HTTPS getter.
TEST_F(CAbiRecordsTest, TheOptionsTransportAnswersOverRdap) {
  // Named here, the library's getter is linked into this program as it is
  // into the shared library.
  ASSERT_NE(MakeHttpsGetter(), nullptr);
  // The certificate names the IP address because the service's URL does. A client that checks the
  // host would refuse it otherwise.
  const TestCertificates certificates({"IP:127.0.0.1"}, dir_.path().string());
  FakeHttpsServer rdap(certificates);
  const std::string answer = ReadTestData("rdap/ripe/ipwhois-62.239.237.1.json");
  rdap.SetHandler([answer](std::string_view) { return HttpsReply::Json(answer); });
  const std::string bootstrap = (dir_.path() / "bootstrap.json").string();
  std::ofstream(bootstrap) << R"({"services": [[["0.0.0.0/0"], [")" << rdap.base_url()
                           << R"("]]]})";
  const std::string not_bootstrap = (dir_.path() / "page.html").string();
  std::ofstream(not_bootstrap) << "<html></html>";
  const std::uint16_t refusing = RefusingPort();
  // With every WHOIS port refusing, an OK record can only have come over RDAP.
  for (ardelink_server_override& server : overrides_) {
    server.host = "127.0.0.1";
    server.port = refusing;
  }
  options_.attempts = 1;
  options_.transport = "rdap";
  options_.rdap_ca_file = certificates.ca_file.c_str();
  // The trailing blank in "auto " shows that the name must match exactly and isn't trimmed.
  for (const char* refused : {"https", "auto "}) {
    ardelink_options wrong = options_;
    wrong.transport = refused;
    EXPECT_EQ(ardelink_lookups_create(&wrong, nullptr, 0, 0, 0), nullptr) << refused;
  }
  // A file that can be read but isn't bootstrap JSON already fails at creation, for the service
  // and the lookup object alike.
  options_.rdap_bootstrap = not_bootstrap.c_str();
  EXPECT_EQ(ardelink_lookups_create(&options_, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(ardelink_create_with_options(&options_), nullptr);

  options_.rdap_bootstrap = bootstrap.c_str();
  const RecordHandle record = LookUp(nullptr, "62.239.237.1");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->status, ARDELINK_STATUS_OK);
  EXPECT_STREQ(record->organization_en, "UDC");
  EXPECT_STREQ(record->country_code, "GB");
  EXPECT_STREQ(ardelink_record_transport(record.get()), "rdap");
  EXPECT_STREQ(record->transport, "rdap");
  EXPECT_EQ(rdap.paths().size(), 1U);
}

// Reads one padded answer by two routes: the service's record must be trimmed, while the cache's
// own find must return the bytes as stored.
TEST_F(CAbiRecordsTest, AKeptAnswerGivesItsFieldsTrimmedInTheRecordAndAsKept) {
  CachedAnswer kept;
  kept.address = "193.0.6.139";
  kept.status = "OK";
  kept.range_start = "193.0.0.0";
  kept.range_end = "193.0.7.255";
  // Between them the values below carry tab, carriage return, line feed, space, vertical tab and
  // form feed. Blanks inside a value, as in "AS3333 AS2121", must survive.
  kept.organization_jp = kept.organization_en = "\tReseaux IP Europeens\r";
  kept.country_code = "NL\n";
  kept.country = " オランダ (NL)";
  kept.whois_server = "127.0.0.6\v";
  kept.abuse_email = " abuse@ripe.net\r";
  kept.origin_as = "AS3333 AS2121\f";
  kept.as_name = "\r\nRIPE-NCC-AS ";
  kept.whois_logs = "inetnum: 193.0.0.0 - 193.0.7.255 \r\n";
  kept.answered_at = AnswerCache::Now();
  // The key has to match the servers in the options, since an answer kept for other servers isn't
  // found.
  kept.servers = AnswerCache::ServersKey(servers_.MakeSettings());
  AnswerCache(CacheFile()).Store(kept);

  ardelink_cache* cache = nullptr;
  ASSERT_EQ(ardelink_cache_open(CacheFile().c_str(), &cache, nullptr), ARDELINK_CACHE_OK);
  const RecordHandle record = LookUp(cache, "193.0.6.139");
  ASSERT_NE(record, nullptr);
  // Shows that the values below come from the file and not from a fake registry.
  EXPECT_EQ(record->cached, ARDELINK_TRUE);
  EXPECT_EQ(record->status, ARDELINK_STATUS_OK);
  const struct {
    const char* shown;
    const char* expected;
  } kValues[] = {
      {record->organization_jp, "Reseaux IP Europeens"},
      {record->organization_en, "Reseaux IP Europeens"},
      {record->range_start, "193.0.0.0"},
      {record->range_end, "193.0.7.255"},
      {record->country_code, "NL"},
      {record->country, "オランダ (NL)"},
      {record->whois_server, "127.0.0.6"},
      {record->abuse_email, "abuse@ripe.net"},
      {record->origin_as, "AS3333 AS2121"},
      {record->as_name, "RIPE-NCC-AS"},
      {ardelink_record_abuse_email(record.get()), "abuse@ripe.net"},
      {ardelink_record_origin_as(record.get()), "AS3333 AS2121"},
      {ardelink_record_as_name(record.get()), "RIPE-NCC-AS"},
  };
  for (const auto& value : kValues) {
    SCOPED_TRACE(value.expected);
    EXPECT_STREQ(value.shown, value.expected);
  }

  // The cache gives what it keeps.
  ardelink_who* who = ardelink_create_with_options(&options_);
  // Made from the same options, so its servers match the key the answer was stored under.
  ASSERT_NE(who, nullptr);
  ardelink_cached_answer* answer = nullptr;
  ASSERT_EQ(ardelink_cache_find_for(cache, who, "193.0.6.139", ARDELINK_DEFAULT_MAX_AGE_SECONDS,
                                    &answer, nullptr),
            ARDELINK_CACHE_OK);
  EXPECT_EQ(answer->abuse_email, kept.abuse_email);
  EXPECT_EQ(answer->origin_as, kept.origin_as);
  EXPECT_EQ(answer->as_name, kept.as_name);
  ardelink_cached_answer_free(answer);
  ardelink_destroy(who);
  ardelink_cache_close(cache);
}

}  // namespace
}  // namespace ardelink::testing
