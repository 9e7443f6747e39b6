// Test-only module _fake_registries: the loopback fake registries of the
// C++ tests (tests/support), for the Python package's tests.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ardelink/answer_cache.h"
#include "ardelink/settings.h"
#include "ardelink/address.h"
#include "support/fake_https_server.h"
#include "support/fake_whois_server.h"
#include "support/rdap_answers.h"
#include "support/test_data.h"
#include "support/registry_servers.h"

namespace py = pybind11;

namespace {

using ardelink::Registry;
using ardelink::testing::Reply;
using ardelink::testing::RegistryServers;
using std::chrono::milliseconds;

// A name no registry has becomes a ValueError in the test; RegistryFromName itself just gives back
// nothing.
Registry ByName(const std::string& name) {
  const auto registry = ardelink::RegistryFromName(name);
  if (!registry) throw py::value_error("unknown registry: " + name);
  return *registry;
}

// "send": the bytes after `delay_ms`, then close; "silent": nothing, and the
// connection stays open until the server stops; "close": close at once.
Reply MakeReply(const std::string& kind, const py::bytes& bytes, int delay_ms) {
  // The bytes and the delay count for "send" alone; "silent" and "close" ignore them. A delay of 0
  // or less sends at once, 250 waits 250 ms.
  std::string data = bytes;
  if (kind == "send") {
    return delay_ms > 0 ? Reply::Chunked(std::move(data), {0}, milliseconds(delay_ms))
                        : Reply::Send(std::move(data));
  }
  if (kind == "silent") return Reply::NeverClose();
  if (kind == "close") return Reply::CloseSilently();
  throw py::value_error("unknown reply kind: " + kind);
}

// The registries on 127.0.0.2 and up (JPNIC first), holding the real
// captures of tests/data.
class Registries {
 public:
  explicit Registries(int delay_ms) {
    ardelink::testing::HoldCapturedAnswers(servers_, milliseconds(delay_ms));
  }

  // Registry name -> "host:port", as ardelink.lookup(servers=...) takes it.
  std::map<std::string, std::string> Servers() const {
    std::map<std::string, std::string> all;
    for (std::size_t i = 0; i < ardelink::kRegistryCount; ++i) {
      const auto r = static_cast<Registry>(i);
      all.emplace(std::string(ardelink::RegistryName(r)),
                  servers_[r].host() + ":" + std::to_string(servers_[r].port()));
    }
    return all;
  }

  void Answer(const std::string& name, const std::string& kind, const py::bytes& bytes,
              int delay_ms) {
    // Both arguments are made before the servers are asked, so an unknown name or kind leaves the
    // earlier answer in place.
    servers_.Answer(ByName(name), MakeReply(kind, bytes, delay_ms));
  }

  void Hold(const std::string& name, const std::string& prefix, const py::bytes& bytes,
            int delay_ms) {
    // A held answer is of the "send" kind in all cases; for a silent or closing server use Answer.
    servers_.Hold(ByName(name), prefix, MakeReply("send", bytes, delay_ms));
  }

  std::vector<std::string> Queries(const std::string& name) const {
    return servers_[ByName(name)].Queries();
  }

  std::size_t ExchangeCount() const { return servers_.Exchanges().size(); }

  // Keeps in the cache file an "OK" answer of these servers for `address`
  // and the range, as a lookup of theirs would have, answered now: for
  // ranges no parser here reads yet.
  void Keep(const std::string& path, const std::string& address, const std::string& first,
            const std::string& last, const std::string& organization,
            const std::string& abuse_email, const std::string& origin_as,
            const std::string& as_name) const {
    // One organization name fills both language fields, and the country is fixed to Japan: tests
    // that use Keep choose the range, the contact and the AS, not these.
    ardelink::CachedAnswer answer;
    answer.address = address;
    answer.status = "OK";
    answer.range_start = first;
    answer.range_end = last;
    answer.organization_jp = organization;
    answer.organization_en = organization;
    answer.country_code = "JP";
    answer.country = "日本 (JP)";
    answer.whois_server = servers_[Registry::kApnic].host();
    answer.abuse_email = abuse_email;
    answer.origin_as = origin_as;
    answer.as_name = as_name;
    answer.whois_logs = "kept for " + address + "\n";
    // The current time, so the answer has an age of about zero when a test looks it up.
    answer.answered_at = ardelink::AnswerCache::Now();
    // The key is worked out from the settings for these servers, so the answer is filed as theirs.
    answer.servers = ardelink::AnswerCache::ServersKey(servers_.MakeSettings());
    // A cache object for this one statement: it is gone before Keep returns, and the test opens
    // the file through its own.
    ardelink::AnswerCache(path).Store(answer);
  }

  void Stop() {
    // The binding releases the GIL for the whole of this call, so nothing here may touch a Python
    // object.
    for (std::size_t i = 0; i < ardelink::kRegistryCount; ++i) {
      servers_[static_cast<Registry>(i)].Stop();
    }
  }

 private:
  RegistryServers servers_;
};

// A loopback RDAP service over HTTPS that answers with the real RDAP
// answers of tests/data, its certificate signed by a CA made at start, and
// a bootstrap file that sends every address to it.
class RdapService {
 public:
  // The order of the members matters: the certificates are made first, the server starts from
  // them, and the file written below needs the server's URL.
  explicit RdapService(const std::string& folder)
      : certificates_({"IP:127.0.0.1"}, folder), server_(certificates_),
        bootstrap_(folder + "/bootstrap.json") {
    std::map<std::string, std::string> answers;
    for (const ardelink::testing::RealAnswer& real : ardelink::testing::kRealAnswers) {
      // Parsing and printing the address gives the key its standard spelling, the one a request
      // path has to match exactly. Addresses in kRealAnswers must be ones that parse, since the
      // result is dereferenced directly.
      answers["/ip/" + ardelink::Address::Parse(real.address)->ToString()] =
          ardelink::testing::BodyOf(
              ardelink::testing::ReadTestData(std::string("rdap/") + real.file));
    }
    // The handler outlives this constructor, so it captures the map by value.
    server_.SetHandler([answers](std::string_view path) {
      // The map has std::string keys and looks up by them, so the view is copied first. A path
      // without a captured answer gets a 404 with a JSON body.
      const auto found = answers.find(std::string(path));
      return found == answers.end()
                 ? ardelink::testing::HttpsReply::Json(R"({"errorCode": 404})", 404)
                 : ardelink::testing::HttpsReply::Json(found->second);
    });
    // The two prefixes take in all of IPv4 and IPv6. The stream is a temporary, closed at the end
    // of the statement, so the file is complete when the constructor returns.
    std::ofstream(bootstrap_) << R"({"services": [[["0.0.0.0/0", "::/0"], [")"
                              << server_.base_url() << R"("]]]})";
  }

  const std::string& ca_file() const { return certificates_.ca_file; }
  const std::string& bootstrap() const { return bootstrap_; }
  std::size_t RequestCount() const { return server_.paths().size(); }

 private:
  ardelink::testing::TestCertificates certificates_;
  ardelink::testing::FakeHttpsServer server_;
  std::string bootstrap_;
};

}  // namespace

PYBIND11_MODULE(_fake_registries, m) {
  m.doc() = "Loopback fake WHOIS registries for the tests of the ardelink package.";
  py::class_<Registries>(m, "Registries")
      .def(py::init<int>(), py::arg("delay_ms") = 0)
      .def_property_readonly("servers", &Registries::Servers)
      .def("answer", &Registries::Answer, py::arg("registry"), py::arg("kind"),
           py::arg("bytes") = py::bytes(), py::arg("delay_ms") = 0)
      .def("hold", &Registries::Hold, py::arg("registry"), py::arg("prefix"), py::arg("bytes"),
           py::arg("delay_ms") = 0)
      .def("queries", &Registries::Queries, py::arg("registry"))
      .def("exchange_count", &Registries::ExchangeCount)
      .def("keep", &Registries::Keep, py::arg("path"), py::arg("address"), py::arg("first"),
           py::arg("last"), py::arg("organization"), py::arg("abuse_email") = "",
           py::arg("origin_as") = "", py::arg("as_name") = "")
      .def("stop", &Registries::Stop, py::call_guard<py::gil_scoped_release>());
  py::class_<RdapService>(m, "RdapService")
      .def(py::init<const std::string&>(), py::arg("folder"))
      .def_property_readonly("ca_file", &RdapService::ca_file)
      .def_property_readonly("bootstrap", &RdapService::bootstrap)
      .def("request_count", &RdapService::RequestCount);
  m.def("refusing_port", [] { return ardelink::testing::RefusingPort(); },
        "A port of 127.0.0.1 with nothing listening.");
  // A std::string would reach Python as str; wrapped in py::bytes it can be given to `answer` and
  // `hold` as it is.
  m.def("iso2022jp",
        [](const std::string& utf8) { return py::bytes(ardelink::testing::Iso2022Jp(utf8)); });
}
