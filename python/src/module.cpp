// The extension module ardelink._ardelink: the C++ library for the Python
// layer in ardelink/__init__.py, which checks the arguments and builds the
// answers. Every wait for the network runs with the GIL released, in
// slices between which signals are handled.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "answer_record.h"
#include "host/options.h"
#include "background_call.h"
#include "ardelink/answer_cache.h"
#include "ardelink/record.h"
#include "ardelink/settings.h"
#include "ardelink/who.h"
#include "host/range_text.h"
#include "lookup_options.h"
#include "python_lookups.h"

namespace py = pybind11;

namespace ardelink::python {
namespace {

// The filter of AnswerCache.list and prune; an age below 0 is none, an
// empty `within` too.
CacheFilter FilterOf(std::int64_t older_than, std::int64_t younger_than,
                     std::vector<std::string> statuses, bool failed, std::string registry,
                     const std::string& within) {
  // A bound of 0 is kept as a real bound of zero seconds; -1 leaves it unset. The registry and the
  // status list are moved in, so callers pass what they no longer need.
  CacheFilter filter;
  if (older_than >= 0) filter.older_than = std::chrono::seconds(older_than);
  if (younger_than >= 0) filter.younger_than = std::chrono::seconds(younger_than);
  filter.statuses = std::move(statuses);
  filter.failed = failed;
  filter.registry = std::move(registry);
  if (!within.empty()) {
    filter.within = tool::ReadRangeText(within);
    // Text that cannot be read leaves `within` unset, which is also the state for no range at all.
    // Without this throw a mistyped range would make prune drop answers without regard to their
    // range.
    if (!filter.within) {
      throw py::value_error("within must be an address, FIRST-LAST or ADDRESS/PREFIX, not '" +
                            within + "'");
    }
  }
  return filter;
}

// Builds Python objects, so the GIL must be held: `list` calls it after its release scope has
// ended. The transcript and the cache's own server key stay out of the dict.
py::dict KeptAnswerDict(const CachedAnswer& a) {
  py::dict d;
  d["address"] = a.address;
  d["status"] = a.status;
  d["range_start"] = a.range_start;
  d["range_end"] = a.range_end;
  d["organization_jp"] = a.organization_jp;
  d["organization_en"] = a.organization_en;
  d["country_code"] = a.country_code;
  d["country"] = a.country;
  d["whois_server"] = a.whois_server;
  d["answered_at"] = a.answered_at;
  return d;
}

// The tool's configuration file as the tool reads it (the same keys,
// checks and messages): `path`, or the default file when none. A problem
// is a ValueError with the tool's message.
py::dict ReadConfig(const std::optional<std::string>& path) {
  // A command line is made up for the tool's parser: the program name fills the first slot, as in
  // argv, giving one argument without a path and three with one. The c_str() pointer borrows from
  // `path`, which outlives the parse.
  std::vector<const char*> arguments = {"ardelink"};
  if (path) {
    arguments.push_back("--config");
    arguments.push_back(path->c_str());
  }
  const tool::CommandLine read =
      tool::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
  if (const auto* usage = std::get_if<tool::UsageError>(&read)) {
    throw py::value_error(usage->message);
  }
  const tool::Options& options = std::get<tool::Options>(read);
  const Settings& settings = options.lookup.settings;
  py::dict servers;
  // Walks the registries by number, 0 up to kRegistryCount - 1, so the enum's values must run
  // without gaps. Each name maps to a (host, port) tuple.
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    const auto registry = static_cast<Registry>(i);
    const RegistryServer& server = settings.server(registry);
    servers[py::str(std::string(RegistryName(registry)))] =
        py::make_tuple(server.host, server.port);
  }
  py::dict config;
  config["file"] = options.config_file ? py::object(py::str(*options.config_file)) : py::none();
  config["servers"] = servers;
  // Python gets seconds as a float: a limit of 2500 ms becomes 2.5. MakeOptions makes the reverse
  // step, so the value can be passed back as `timeout`.
  config["timeout"] = static_cast<double>(settings.wait_limit.count()) / 1000.0;
  config["attempts"] = settings.connection_attempts;
  config["english"] = options.lookup.english;
  config["lang"] = options.language == tool::Language::kEnglish ? "en" : "ja";
  config["per_server"] = options.per_server;
  config["jobs"] = options.jobs;
  config["use_cache"] = options.cache.use;
  config["cache"] = options.cache.path ? py::object(py::str(*options.cache.path)) : py::none();
  config["max_age"] = options.cache.max_age.count();
  config["route"] = settings.route;
  config["ask_special"] = settings.ask_special;
  config["refusal_pause"] = static_cast<double>(settings.refusal_pause.count()) / 1000.0;
  config["asn"] = options.asn;
  config["transport"] = std::string(TransportName(settings.transport));
  config["rdap_bootstrap"] = settings.rdap_bootstrap_file.empty()
                                 ? py::object(py::none())
                                 : py::object(py::str(settings.rdap_bootstrap_file));
  config["rdap_ca_file"] = settings.rdap_ca_file.empty() ? py::object(py::none())
                                                         : py::object(py::str(settings.rdap_ca_file));
  return config;
}

// Stops at the first unknown name with a ValueError, before any settings exist. Order and
// duplicates are kept, which matters in MakeOptions, where a later entry for a registry overwrites
// an earlier one.
std::vector<ServerChoice> ServerChoices(const std::vector<std::tuple<std::string, std::string,
                                                                     std::uint16_t>>& servers) {
  std::vector<ServerChoice> choices;
  for (const auto& [name, host, port] : servers) {
    const auto registry = RegistryFromName(name);
    if (!registry) throw py::value_error("unknown registry name: " + name);
    choices.push_back({*registry, host, port});
  }
  return choices;
}

// The longest stretch a wait runs before signals are looked at. A shorter one answers Ctrl-C
// sooner but takes the GIL back more often.
constexpr std::chrono::milliseconds kSignalCheckInterval{100};

// Waits for the call with the GIL released, in slices, so that Ctrl-C and
// other signals are handled while it runs: a handler's exception leaves
// the call to end on its own.
template <typename Result>
Result AwaitInSlices(BackgroundCall<Result>& call) {
  for (;;) {
    // `ended` lives outside the inner block so that the GIL is taken back, by the end of
    // `release`, before Take or PyErr_CheckSignals runs. The latter may run Python handlers and
    // needs the GIL.
    bool ended = false;
    {
      py::gil_scoped_release release;
      ended = call.WaitFor(kSignalCheckInterval);
    }
    if (ended) return call.Take();
    // A nonzero result means a handler raised and its exception is set; error_already_set takes it
    // over and carries it through the C++ frames. Off Python's main thread the check runs no
    // handlers and gives 0, so there the wait goes on until the call ends.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

// A Who for Python, usable from any thread, one call at a time. Its
// lookups run on threads of their own so that a signal can stop the wait;
// one left running that way keeps the Who alive, and every later call
// waits for it to end first. Every use of this object holds the GIL except
// the wait itself, so a flag tells a second thread the Who is busy.
class PyWho {
 public:
  explicit PyWho(const LookupOptions& options) : who_(std::make_shared<Who>(options.settings)) {}

  // The way in for the bindings that read or change the Who. A busy Who throws at once instead of
  // queueing; one with an interrupted lookup is waited for first, so the reference is not handed
  // out while that lookup still writes to it.
  Who& who() {
    if (busy_) throw std::runtime_error("this Who is in use by another call");
    if (interrupted_) {
      // The wait gives up the GIL, so the flag has to be up for it or a second thread could start
      // the same wait. The old result is dropped. A further signal throws before the reset, which
      // keeps interrupted_ set for the next call to wait on.
      const Busy busy(busy_);
      AwaitInSlices(*interrupted_);
      interrupted_.reset();
    }
    return *who_;
  }

  std::string GetIPInfo(const std::string& address) {
    // The lambda owns a copy of the address and a share of the Who. References to this frame would
    // dangle when a signal ends the method while the lookup runs on.
    return Blocking([who = who_, address] { return who->GetIPInfo(address); });
  }

  std::string GetASInfo(const std::string& as) {
    return Blocking([who = who_, as] { return who->GetASInfo(as); });
  }

 private:
  // Runs one lookup on a thread and waits for it, with who() as the gate before and Busy as the
  // lock during the wait. An exception of the lookup itself passes straight through; the handler
  // below is for signals alone.
  template <typename Lookup>
  std::string Blocking(Lookup lookup) {
    // Called for its checks, not its result. It must come before Busy: with the flag already up,
    // who() would throw for this very call.
    who();
    const Busy busy(busy_);
    BackgroundCall<std::string> call(std::move(lookup));
    try {
      return AwaitInSlices(call);
    } catch (const py::error_already_set&) {
      // The lookup is still using the Who, so its handle is kept for the next who() to wait on.
      // Nothing is overwritten: the who() above left interrupted_ empty.
      interrupted_ = std::move(call);
      throw;
    }
  }

  // Raises the flag for one scope and lowers it on each way out, exceptions included. It holds a
  // reference to busy_, so a copy would lower the flag too early when destroyed; copying is
  // therefore deleted.
  struct Busy {
    explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
    ~Busy() { flag_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    bool& flag_;
  };

  std::shared_ptr<Who> who_;
  bool busy_ = false;
  std::optional<BackgroundCall<std::string>> interrupted_;
};

// lookup_many's lookups, and how their answers are shown.
class PyBatch {
 public:
  PyBatch(const LookupOptions& options, unsigned jobs, unsigned per_server,
          std::shared_ptr<AnswerCache> cache, std::chrono::seconds max_age)
      : stream_(std::make_unique<LookupStream>(
            MakeConfig(options, std::move(cache), max_age, per_server), jobs)),
        english_(options.english) {}

  void Submit(std::string address) {
    // A thread may have to be started: no Python needed for it.
    py::gil_scoped_release release;
    // Throws std::logic_error after Close or Abandon; `release` takes the GIL back as the
    // exception leaves.
    Stream().Submit(std::move(address));
  }

  std::size_t Pending() const { return stream_ ? stream_->Pending() : 0; }

  // Waits for the oldest address not yet handed back, slice by slice: an empty record means only
  // that this slice ran out. The tuple is built after the GIL is back.
  py::tuple Next() {
    LookupStream& stream = Stream();
    for (;;) {
      std::optional<Record> record;
      {
        py::gil_scoped_release release;
        record = stream.Next(kSignalCheckInterval);
      }
      if (record) return AnswerTuple(*record, english_);
      if (PyErr_CheckSignals() != 0) {
        // A signal ends the whole batch, not just this wait: the stream is given away, so
        // afterwards Pending is 0 and Submit and Next throw.
        Abandon();
        throw py::error_already_set();
      }
    }
  }

  // Drops the addresses not started and waits for the lookups under way;
  // a signal stops the wait and leaves them to end on their own.
  void Close() {
    if (!stream_) return;
    // stream_ is empty from here on, whether or not the wait is cut short, so a second Close
    // returns at once.
    BackgroundCall<bool> closing = CloseInBackground();
    AwaitInSlices(closing);
  }

  // Close without the wait.
  void Abandon() {
    if (stream_) CloseInBackground();
  }

 private:
  // An empty stream_ is the closed state; there is no separate flag.
  LookupStream& Stream() {
    if (!stream_) throw std::logic_error("the batch is closed");
    return *stream_;
  }

  // The stream closes on a thread of its own, which then lets it go.
  BackgroundCall<bool> CloseInBackground() {
    // Taking the stream out first closes the batch for Python before the thread starts. The
    // shared_ptr makes the lambda copyable, which a captured unique_ptr would not, and the last
    // copy destroys the stream.
    std::shared_ptr<LookupStream> stream = std::move(stream_);
    return BackgroundCall<bool>([stream] {
      stream->Close();
      return true;
    });
  }

  std::unique_ptr<LookupStream> stream_;
  bool english_;
};

AutomationBool AsAutomationBool(int value) { return static_cast<AutomationBool>(value); }

}  // namespace
}  // namespace ardelink::python

PYBIND11_MODULE(_ardelink, m) {
  using namespace ardelink;
  using namespace ardelink::python;
  m.doc() = "The C++ library under the ardelink package; use ardelink itself.";

  py::register_exception<CacheError>(m, "CacheError", PyExc_RuntimeError);

  py::class_<LookupOptions>(m, "Options")
      .def(py::init([](const std::vector<std::tuple<std::string, std::string, std::uint16_t>>&
                           servers,
                       double timeout, int attempts, bool english, bool all_log,
                       bool ask_special, bool route, double refusal_pause, bool asn,
                       const std::string& transport, const std::string& rdap_bootstrap,
                       const std::string& rdap_ca_file) {
             const auto way = TransportFromName(transport);
             if (!way) {
               throw py::value_error("transport must be whois, rdap or auto, not " + transport);
             }
             if (!rdap_bootstrap.empty()) {
               // The file is checked now, so that a bad one is a ValueError when Options is built
               // and not a failed lookup later. An empty result means no problem.
               if (const std::string problem = CheckRdapBootstrapFile(rdap_bootstrap);
                   !problem.empty()) {
                 throw py::value_error("rdap_bootstrap " + rdap_bootstrap + ": " + problem);
               }
             }
             return MakeOptions(ServerChoices(servers), timeout, attempts, english, all_log,
                                ask_special, route, refusal_pause, asn, *way, rdap_bootstrap,
                                rdap_ca_file);
           }),
           py::arg("servers"), py::arg("timeout"), py::arg("attempts"), py::arg("english"),
           py::arg("all_log"), py::arg("ask_special") = false, py::arg("route") = false,
           py::arg("refusal_pause") = 600.0, py::arg("asn") = false,
           py::arg("transport") = "whois", py::arg("rdap_bootstrap") = "",
           py::arg("rdap_ca_file") = "");

  // The holder is a shared_ptr, so lookups on other threads keep the cache alive after Python has
  // dropped it.
  py::class_<AnswerCache, std::shared_ptr<AnswerCache>>(m, "AnswerCache")
      .def(py::init([](const std::string& path, std::int64_t max_age) {
             // The file system would read the name up to the NUL.
             if (path.find('\0') != std::string::npos) {
               throw py::value_error("the cache path holds a NUL character");
             }
             py::gil_scoped_release release;
             return std::make_shared<AnswerCache>(path, std::chrono::seconds(max_age));
           }),
           py::arg("path"), py::arg("max_age") = AnswerCache::kDefaultMaxAge.count())
      .def(
          "stats",
          [](const AnswerCache& cache) {
            // Filled with the GIL released and turned into dicts once it is held again.
            CacheStats stats;
            {
              py::gil_scoped_release release;
              stats = cache.Stats();
            }
            py::dict d;
            d["answers"] = stats.answers;
            d["networks"] = stats.networks;
            d["file_bytes"] = stats.file_bytes;
            d["oldest"] = stats.oldest;
            d["newest"] = stats.newest;
            py::dict by_status;
            for (const auto& [status, count] : stats.by_status) by_status[py::str(status)] = count;
            py::dict by_registry;
            for (const auto& [server, count] : stats.by_registry) by_registry[py::str(server)] = count;
            d["by_status"] = by_status;
            d["by_registry"] = by_registry;
            return d;
          },
          "What the file holds.")
      .def(
          "list",
          [](const AnswerCache& cache, std::int64_t older_than, std::int64_t younger_than,
             std::vector<std::string> statuses, bool failed, std::string registry,
             const std::string& within) {
            const CacheFilter filter = FilterOf(older_than, younger_than, std::move(statuses),
                                                failed, std::move(registry), within);
            std::vector<CachedAnswer> listed;
            {
              py::gil_scoped_release release;
              listed = cache.List(filter);
            }
            py::list answers;
            for (const CachedAnswer& a : listed) answers.append(KeptAnswerDict(a));
            return answers;
          },
          py::arg("older_than"), py::arg("younger_than"), py::arg("statuses"), py::arg("failed"),
          py::arg("registry"), py::arg("within"), "The kept answers the filter takes, oldest first.")
      .def(
          "prune",
          [](AnswerCache& cache, std::int64_t older_than, std::int64_t younger_than,
             std::vector<std::string> statuses, bool failed, std::string registry,
             const std::string& within) {
            const CacheFilter filter = FilterOf(older_than, younger_than, std::move(statuses),
                                                failed, std::move(registry), within);
            // `release` lasts to the end of the lambda; pybind11 converts the result after that,
            // with the GIL back.
            py::gil_scoped_release release;
            return cache.Prune(filter);
          },
          py::arg("older_than"), py::arg("younger_than"), py::arg("statuses"), py::arg("failed"),
          py::arg("registry"), py::arg("within"),
          "Drops the answers the filter takes and makes the file small again.")
      .def(
          "clear",
          [](AnswerCache& cache) {
            py::gil_scoped_release release;
            return cache.Clear();
          },
          "Drops every answer and makes the file small again.")
      .def_property_readonly("path", &AnswerCache::path)
      .def_static("default_path", &AnswerCache::DefaultPath);
  m.attr("DEFAULT_MAX_AGE") = AnswerCache::kDefaultMaxAge.count();
  std::vector<std::string> registries;
  for (std::size_t i = 0; i < kRegistryCount; ++i) {
    registries.emplace_back(RegistryName(static_cast<Registry>(i)));
  }
  // Python gets a list of its own; changing it does not reach the C++ side.
  m.attr("REGISTRIES") = registries;
  m.def("read_config", &ReadConfig, py::arg("path"));

  m.def(
      "lookup",
      [](const std::string& address, const LookupOptions& options,
         std::shared_ptr<AnswerCache> cache, std::int64_t max_age) {
        // One lookup: no bound on the exchanges with a server.
        BackgroundCall<Record> call(
            [config = MakeConfig(options, std::move(cache), std::chrono::seconds(max_age), 0),
             address] { return LookUpOnce(config, address); });
        // Should a signal end this wait, the thread runs on with its own copies of the
        // configuration and the address; `options` is read on the calling thread alone.
        return AnswerTuple(AwaitInSlices(call), options.english);
      },
      py::arg("address"), py::arg("options"), py::arg("cache"), py::arg("max_age"));

  py::class_<PyBatch>(m, "Batch")
      .def(py::init([](const LookupOptions& options, unsigned jobs, unsigned per_server,
                       std::shared_ptr<AnswerCache> cache, std::int64_t max_age) {
             return std::make_unique<PyBatch>(options, jobs, per_server, std::move(cache),
                                              std::chrono::seconds(max_age));
           }),
           py::arg("options"), py::arg("jobs"), py::arg("per_server"), py::arg("cache"),
           py::arg("max_age"))
      .def("submit", &PyBatch::Submit, py::arg("address"))
      .def("pending", &PyBatch::Pending)
      .def("next", &PyBatch::Next)
      .def("close", &PyBatch::Close)
      .def("abandon", &PyBatch::Abandon);

  // The getters read what the last lookup left in the Who. They go through who(), so they throw
  // while a call runs on another thread and first wait out an interrupted one.
  py::class_<PyWho>(m, "Who")
      .def(py::init([](const LookupOptions& options) { return std::make_unique<PyWho>(options); }),
           py::arg("options"))
      .def(
          "get_ip_info",
          [](PyWho& w, const std::string& address) { return w.GetIPInfo(address); },
          py::arg("address"))
      .def(
          "get_as_info",
          [](PyWho& w, const std::string& as) { return w.GetASInfo(as); }, py::arg("as_number"))
      .def("as_name", [](PyWho& w) { return w.who().ASName(); })
      .def("organization", [](PyWho& w) { return w.who().Organization(); })
      .def("ip_range", [](PyWho& w) { return w.who().IPRange(); })
      .def("country", [](PyWho& w) { return w.who().Country(); })
      .def("whois_server", [](PyWho& w) { return w.who().WhoisServer(); })
      .def("whois_logs", [](PyWho& w) { return w.who().WhoisLogs(); })
      .def("range_start", [](PyWho& w) { return w.who().RangeStart(); })
      .def("range_end", [](PyWho& w) { return w.who().RangeEnd(); })
      .def("country_code", [](PyWho& w) { return w.who().CountryCode(); })
      .def("abuse_email", [](PyWho& w) { return w.who().AbuseEmail(); })
      .def("origin_as", [](PyWho& w) { return w.who().OriginAS(); })
      .def("as_name", [](PyWho& w) { return w.who().ASName(); })
      .def("answered_over", [](PyWho& w) { return w.who().AnsweredOver(); })
      .def("exchanges_made", [](PyWho& w) { return w.who().ExchangesMade(); })
      .def("exchanges_answered", [](PyWho& w) { return w.who().ExchangesAnswered(); })
      .def("first_failure", [](PyWho& w) { return w.who().FirstFailure(); })
      .def("skipped", [](PyWho& w) { return w.who().Skipped(); })
      .def("set_feed_char", [](PyWho& w, const std::string& feed) { w.who().FeedChar(feed); })
      .def("set_all_log", [](PyWho& w, int v) { w.who().AllLog(AsAutomationBool(v)); })
      .def("set_org_japan", [](PyWho& w, int v) { w.who().OrgJapan(AsAutomationBool(v)); })
      .def("set_file_log", [](PyWho& w, int v) { w.who().FileLog(AsAutomationBool(v)); })
      .def("set_log_append", [](PyWho& w, int v) { w.who().LogAppend(AsAutomationBool(v)); })
      .def("get_krnic",
           [](PyWho& w) {
             Who& who = w.who();
             py::gil_scoped_release release;  // it may ask KRNIC again
             return who.Get_KRNIC();
           })
      .def("get_krorg", [](PyWho& w) { return w.who().Get_KRORG(); })
      .def("get_apnic", [](PyWho& w) { return w.who().Get_APNIC(); });
}
