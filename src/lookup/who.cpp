/*
 * Runs address and AS lookups for the host program and hands out what they found, with UTF-8
 * strings outside and UTF-16 text inside. One Impl, itself the lookup session, holds the settings,
 * results, log and counters: a lookup fills it, and the getters read whatever it holds at that
 * moment, so they belong after the lookup. Exceptions from a lookup become "NotFound", and those
 * caught in the text getters become an empty string.
 */
#include "ardelink/who.h"

#include <utility>

#include "lookup/as_chain.h"
#include "lookup/country_names.h"
#include "lookup/lookup_session.h"
#include "lookup/rdap_turn.h"
#include "lookup/registry_chain.h"
#include "lookup/trace_file.h"
#include "parsers/parsers.h"
#include "platform/codepage.h"
#include "transport/socket_events.h"

namespace ardelink {

// The object's state is the session the transport and the parsers write to.
struct Who::Impl final : detail::LookupSession {
  using LookupSession::LookupSession;
};

namespace {

// Results are UTF-8 at the boundary. Nothing escapes it: a failure to
// build a text (out of memory) gives an empty one.
template <typename F>
std::string Utf8Of(F&& make_text) noexcept {
  try {
    return detail::EncodeUtf8(make_text());
  } catch (...) {
    return std::string();
  }
}

// A code is letters: a CR a reply left at its line's end is none of it.
detail::TextView CountryCodeOf(const detail::Text& country) {
  // The result is a view into country, so that string must outlive it. For "JP" followed by a CR
  // the first kept character is at 0 and the last at 1, giving length 2; an empty or all-blank
  // value gives an empty view.
  constexpr detail::TextView kSpace = u" \t\r\n\v\f";
  const std::size_t first = country.find_first_not_of(kSpace);
  if (first == detail::Text::npos) return {};
  return detail::TextView(country).substr(first, country.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

// The socket notifications need no window here: each object's event pump
// serves its own socket, so constructing and destroying an object never
// disturbs another object.
Who::Who() : Who(Settings{}) {}

Who::Who(Settings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

// Defaulted here, after Impl is defined, because destroying the object impl_ owns needs the
// complete type.
Who::~Who() = default;

std::string Who::GetIPInfo(const std::string& strIPAdr) {
  try {
    const detail::Text address = detail::DecodeUtf8(strIPAdr);
    const Transport transport = impl_->settings().transport;
    // Only kRdap goes straight to the RDAP lookup; every other setting enters the registry chain.
    // Decoding the address and encoding the status are inside the try as well, so a failure there
    // also ends as "NotFound".
    if (transport == Transport::kRdap) {
      return detail::EncodeUtf8(detail::GetIPInfoOverRdap(*impl_, address));
    }
    return detail::EncodeUtf8(detail::GetIPInfo(*impl_, address));
  } catch (...) {
    return "NotFound";
  }
}

std::string Who::AnsweredOver() const {
  return std::string(TransportName(impl_->answered_over_rdap ? ardelink::Transport::kRdap
                                                            : ardelink::Transport::kWhois));
}

std::string Who::GetASInfo(const std::string& strASNumber) {
  try {
    return detail::EncodeUtf8(detail::GetASInfo(*impl_, detail::DecodeUtf8(strASNumber)));
  } catch (...) {
    return "NotFound";
  }
}

std::string Who::Organization() const {
  return Utf8Of([this] {
    const detail::LookupResults& r = impl_->results;
    return impl_->OrgJapanOn() ? r.organization_japanese : r.organization_name;
  });
}

std::string Who::IPRange() const {
  return Utf8Of([this] {
    const detail::LookupResults& r = impl_->results;
    // The separator, U+FF5E between blanks, is there even when both ends are empty, so an empty
    // range has to be told from RangeStart and RangeEnd, not from this text.
    return r.range_start + u" \uFF5E " + r.range_end;
  });
}

std::string Who::Country() const {
  return Utf8Of([this] { return detail::GetCountryName(CountryCodeOf(impl_->results.country)); });
}

std::string Who::WhoisServer() const {
  return Utf8Of([this] { return impl_->WhoisServer; });
}

std::string Who::WhoisLogs() const {
  try {
    return impl_->WhoisLogs.utf8();
  } catch (...) {
    return std::string();
  }
}

std::string Who::TraceError() const {
  try {
    return impl_->TraceError();
  } catch (...) {
    return std::string();
  }
}

void Who::FeedChar(const std::string& vFeed) {
  try {
    // SetFeed builds both forms of the feed before it replaces either, so a failure here leaves
    // the earlier feed whole. Entries already in the log keep the feed they were written with.
    impl_->WhoisLogs.SetFeed(detail::DecodeUtf8(vFeed));
  } catch (...) {
  }
}

void Who::AllLog(AutomationBool vAllLog) { impl_->AllLog = vAllLog; }
void Who::OrgJapan(AutomationBool vOrgJapan) { impl_->OrgJapan = vOrgJapan; }
void Who::FileLog(AutomationBool vFileLog) { impl_->FileLog = vFileLog; }
void Who::LogAppend(AutomationBool vLogAppend) { impl_->LogAppend = vLogAppend; }

AutomationBool Who::Get_KRNIC() {
  // Outside a lookup nothing delivers the socket notifications, and the /24
  // probe's exchanges could only run into their time limits.
  struct Delivery {
    explicit Delivery(detail::Session& session) : session_(session) {
      detail::HookWindow(session_);
    }
    ~Delivery() { detail::UnhookWindow(session_); }
    detail::Session& session_;
  };
  try {
    // Declared inside the try, so UnhookWindow runs both on return and when Get_KRNIC throws,
    // before the handler is entered.
    Delivery delivery(*impl_);
    return detail::Get_KRNIC(*impl_) ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}

std::string Who::Get_KRORG() {
  return Utf8Of([this] { return detail::Get_KRORG(*impl_); });
}

AutomationBool Who::Get_APNIC() {
  try {
    return detail::Get_APNIC(*impl_) ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}

int Who::ExchangesMade() const { return impl_->exchanges_made(); }
bool Who::WhoisLogsCut() const { return impl_->WhoisLogs.cut(); }
int Who::ExchangesAnswered() const { return impl_->exchanges_answered(); }

std::string Who::FirstFailure() const {
  return Utf8Of([this] { return impl_->first_failure(); });
}

std::vector<std::string> Who::Skipped() const {
  std::vector<std::string> servers;
  try {
    for (const detail::Text& server : impl_->skipped()) {
      // The list grows one server at a time: if an encoding fails, the caller gets the servers
      // converted before it.
      servers.push_back(detail::EncodeUtf8(server));
    }
  } catch (...) {
  }
  return servers;
}

std::string Who::FirstFailureHost() const { return impl_->first_failure_host(); }

const Settings& Who::settings() const { return impl_->settings(); }

std::string Who::RangeStart() const {
  return Utf8Of([this] { return impl_->results.range_start; });
}

std::string Who::RangeEnd() const {
  return Utf8Of([this] { return impl_->results.range_end; });
}

// The code as the reply gave it, less surrounding white space; Country() passes the same trimmed
// code through GetCountryName.
std::string Who::CountryCode() const {
  return Utf8Of([this] { return detail::Text(CountryCodeOf(impl_->results.country)); });
}

std::string Who::AbuseEmail() const {
  return Utf8Of([this] { return impl_->results.abuse_mailbox; });
}

std::string Who::OriginAS() const {
  return Utf8Of([this] { return impl_->results.origin_as; });
}

std::string Who::ASName() const {
  return Utf8Of([this] { return impl_->results.as_name; });
}

std::string StartTraceFileAnew() {
  try {
    detail::TraceFile file;
    // Opening with append false creates the file or empties it, and clears the mark that the limit
    // line was written, so other lookups of the process that hold it open can write again. The
    // size limit of 0 has no effect, since no line is written through this object.
    file.Open(detail::TracePath(detail::TraceFolder()), false, 0);
    return file.error();
  } catch (...) {
    return "WhoisTrace.txt: out of memory";
  }
}

}  // namespace ardelink
