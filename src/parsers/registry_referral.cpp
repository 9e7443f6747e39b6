/*
 * Finds out from the wording of a reply whether another registry should be asked about the block.
 * Transfer notes are searched for a phrase and the registry's name right after it, while national
 * registries are recognised by complete attribute values. Both scans go through the lines in order
 * and stop at the first one that gives an answer.
 */
#include "parsers/registry_referral.h"

#include <array>
#include <utility>

#include "platform/reading.h"

namespace ardelink::detail {
namespace {

using namespace reading;

// How the notes write the registries' names, upper case.
constexpr std::array<std::pair<TextView, Registry>, 5> kRegistryWords{{
    {u"RIPE", Registry::kRipe},
    {u"APNIC", Registry::kApnic},
    {u"ARIN", Registry::kArin},
    {u"LACNIC", Registry::kLacnic},
    {u"AFRINIC", Registry::kAfrinic},
}};

std::optional<Registry> RegistryOfWord(TextView text) {
  const Text upper = ToUpper(text);
  for (const auto& [word, registry] : kRegistryWords) {
    // The word alone or before a blank, comma or dot ("RIPE NCC", "APNIC.").
    if (upper.size() < word.size() || TextView(upper).substr(0, word.size()) != word) continue;
    // The character after the word decides: "RIPE region" matches, "RIPEX" does not.
    if (upper.size() == word.size()) return registry;
    const char16_t after = upper[word.size()];
    if (after == u' ' || after == u',' || after == u'.') return registry;
  }
  return std::nullopt;
}

// Expects a line that begins with the marker; "descr:" has 6 characters, so the value is read from
// position 7.
TextView ValueAfter(TextView line, TextView marker) {
  return Trim(TextFrom(line, marker.size() + 1));
}

}  // namespace

std::optional<Registry> TransferNoteTarget(TextView value) {
  constexpr TextView kMarker = u"transferred to ";
  const std::size_t at = FindNoCase(value, kMarker);
  if (at == 0) return std::nullopt;
  // In "Early Registrations, Transferred to APNIC" the phrase is found at 22 and is 15 long, so
  // the rest from 37 is "APNIC".
  TextView rest = TextFrom(value, at + kMarker.size());
  // Only a leading "the " is dropped: "the RIPE region" is read from position 5 as "RIPE region".
  if (FindNoCase(rest, u"the ") == 1) rest = TextFrom(rest, 5);
  return RegistryOfWord(rest);
}

std::optional<Registry> TransferredTo(const ReplyLines& lines) {
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    for (TextView marker : {TextView(u"descr:"), TextView(u"NetType:")}) {
      if (!BeginsWith(line, marker)) continue;
      // A line without a readable target does not end the search; a later note can still give one.
      if (auto target = TransferNoteTarget(ValueAfter(line, marker))) return target;
    }
  }
  return std::nullopt;
}

std::optional<Registry> NationalRegistryNamed(const ReplyLines& lines) {
  constexpr std::array<std::pair<TextView, Registry>, 4> kSigns{{
      {u"JPNIC", Registry::kJpnic},
      {u"MAINT-JPNIC", Registry::kJpnic},
      {u"KRNIC", Registry::kKrnic},
      {u"MNT-KRNIC-AP", Registry::kKrnic},
  }};
  for (std::ptrdiff_t i = 0; i < lines.ListCount(); ++i) {
    const TextView line = lines.List(i);
    for (TextView marker : {TextView(u"source:"), TextView(u"mnt-by:"), TextView(u"mnt-lower:")}) {
      if (!BeginsWith(line, marker)) continue;
      const Text value = ToUpper(ValueAfter(line, marker));
      for (const auto& [sign, registry] : kSigns) {
        // The whole value has to equal a sign, so a longer name that merely contains "JPNIC" does
        // not count.
        if (value == sign) return registry;
      }
    }
  }
  return std::nullopt;
}

}  // namespace ardelink::detail
