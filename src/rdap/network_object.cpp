/*
 * Reads an RDAP answer about one IP network into a flat record. ReadNetworkObject checks the
 * bounds, parses, and refuses an error answer, another object class or an object without a range;
 * after that, an absent or mistyped member only leaves its field empty. TextOf and ArrayOf make
 * that work by giving an empty string or array for whatever does not fit, so the other helpers can
 * loop without checks of their own. Helpers pass references into the parsed JSON, which must
 * outlive them.
 */
#include "rdap/network_object.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ardelink/address.h"
#include "rdap/json_bounds.h"

namespace ardelink::detail {
namespace {

using Json = nlohmann::json;

std::string Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  // Blank text has to return here, as substr() throws when it starts at npos. Otherwise " ab " has
  // first 1 and last 2, which gives length 2.
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

// The member `key` of an object when it is a string, else empty.
std::string TextOf(const Json& object, const char* key) {
  if (!object.is_object()) return std::string();
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::string();
  return Trimmed(found->get_ref<const std::string&>());
}

const Json& ArrayOf(const Json& object, const char* key) {
  // The result is a reference, so the empty array must be static to outlive the call. A found
  // array belongs to `object`, and the reference is good only as long as that is.
  static const Json kNone = Json::array();
  if (!object.is_object()) return kNone;
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? *found : kNone;
}

// Roles are words; some registries write several in one string
// ("technical, abuse").
bool HasRole(const Json& entity, std::string_view role) {
  for (const Json& given : ArrayOf(entity, "roles")) {
    if (!given.is_string()) continue;
    std::string_view words = given.get_ref<const std::string&>();
    while (!words.empty()) {
      // Either character ends a word, so "technical, abuse" gives "technical", an empty word and
      // "abuse". The empty one matches no role. The comparison is case-sensitive.
      const std::size_t end = words.find_first_of(", ");
      if (words.substr(0, end) == role) return true;
      // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
      // not end.
      if (end == std::string_view::npos) break;
      words.remove_prefix(end + 1);
    }
  }
  return false;
}

// The vCard properties of an entity: ["vcard", [[name, params, type, value], ...]].
const Json& VcardProperties(const Json& entity) {
  static const Json kNone = Json::array();
  const Json& card = ArrayOf(entity, "vcardArray");
  if (card.size() < 2 || !card[1].is_array()) return kNone;
  return card[1];
}

std::string VcardValue(const Json& property) {
  // The value is the fourth element. One that is not a string, such as the list of parts in a
  // structured name, gives empty text, which VcardText passes over.
  if (!property.is_array() || property.size() < 4 || !property[3].is_string()) return {};
  return Trimmed(property[3].get_ref<const std::string&>());
}

bool IsProperty(const Json& property, std::string_view name) {
  return property.is_array() && !property.empty() && property[0].is_string() &&
         property[0].get_ref<const std::string&>() == name;
}

// The first value of a property; of e-mail, the one typed "abuse" first.
std::string VcardText(const Json& entity, std::string_view name) {
  std::string first;
  for (const Json& property : VcardProperties(entity)) {
    if (!IsProperty(property, name)) continue;
    std::string value = VcardValue(property);
    if (value.empty()) continue;
    // Index 1 exists here, because a non-empty VcardValue means the property has at least four
    // elements. Other addresses only fill `first`, so a typed one later in the card still wins.
    if (name == "email" && property[1].is_object() && TextOf(property[1], "type") == "abuse") {
      return value;
    }
    if (first.empty()) first = std::move(value);
  }
  return first;
}

// The name a registrant goes by: its card's full name, unless that is only
// its handle (as some registries write for organisations).
std::string RegistrantName(const Json& entities) {
  for (const Json& entity : entities) {
    if (!HasRole(entity, "registrant")) continue;
    std::string name = VcardText(entity, "fn");
    if (name.empty()) name = VcardText(entity, "org");
    // A registrant whose name is only its handle is passed over, and the search goes on with the
    // next one.
    if (!name.empty() && name != TextOf(entity, "handle")) return name;
  }
  return std::string();
}

// The first line of the first description remark: what port 43 calls the
// block's first description.
std::string FirstDescription(const Json& object) {
  for (const Json& remark : ArrayOf(object, "remarks")) {
    // A remark without a title counts as a description.
    const std::string title = TextOf(remark, "title");
    // A typed remark is the server's own ("object truncated ...").
    if ((!title.empty() && title != "description") || remark.contains("type")) continue;
    for (const Json& line : ArrayOf(remark, "description")) {
      if (!line.is_string()) continue;
      std::string text = Trimmed(line.get_ref<const std::string&>());
      if (!text.empty()) return text;
    }
  }
  return std::string();
}

// The abuse contact's mailbox: an entity of the network, else one an
// entity of the network names (a registrant's abuse contact).
std::string AbuseMailbox(const Json& entities) {
  for (const Json& entity : entities) {
    if (!HasRole(entity, "abuse")) continue;
    std::string mailbox = VcardText(entity, "email");
    if (!mailbox.empty()) return mailbox;
  }
  // A second pass, so that a contact of the network itself wins even when it is listed after an
  // entity with a nested one.
  for (const Json& entity : entities) {
    for (const Json& inner : ArrayOf(entity, "entities")) {
      if (!HasRole(inner, "abuse")) continue;
      std::string mailbox = VcardText(inner, "email");
      if (!mailbox.empty()) return mailbox;
    }
  }
  return std::string();
}

// "108.000.000.000", "62.239.237.0/32": an end as registries write it.
std::optional<Address> EndAddress(std::string text) {
  if (const std::size_t slash = text.find('/'); slash != std::string::npos) text.resize(slash);
  return Address::Parse(text);
}

std::optional<AddressRange> RangeOfCidrs(const Json& object) {
  std::optional<AddressRange> whole;
  for (const Json& cidr : ArrayOf(object, "cidr0_cidrs")) {
    std::string base = TextOf(cidr, "v4prefix");
    if (base.empty()) base = TextOf(cidr, "v6prefix");
    const auto length = cidr.is_object() ? cidr.find("length") : Json::const_iterator();
    // The test of `base` must come first. An element that is no object has an empty base, so its
    // default-made iterator is not compared with cidr.end(), a comparison the JSON library
    // rejects.
    if (base.empty() || length == cidr.end() || !length->is_number_unsigned()) continue;
    const auto address = Address::Parse(base);
    // Tested at 64 bits, before the cast to int could cut a huge length down to a plausible one.
    if (!address || length->get<std::uint64_t>() > 128) continue;
    const auto block = AddressRange::OfPrefix(*address, static_cast<int>(length->get<std::uint64_t>()));
    if (!block) continue;
    if (!whole) {
      whole = block;
    } else if (const auto joined = AddressRange::Of(std::min(whole->first, block->first),
                                                    std::max(whole->last, block->last))) {
      whole = joined;
    }
  }
  return whole;
}

std::optional<AddressRange> RangeOf(const Json& object) {
  const auto first = EndAddress(TextOf(object, "startAddress"));
  const auto last = EndAddress(TextOf(object, "endAddress"));
  // Two readable ends decide the result, even when they form no range. The prefix list is used
  // only when an end is absent or cannot be parsed.
  if (first && last) return AddressRange::Of(*first, *last);
  return RangeOfCidrs(object);
}

// ARIN's origin AS extension: numbers or texts.
std::string OriginSystems(const Json& object) {
  std::string systems;
  for (const Json& number : ArrayOf(object, "arin_originas0_originautnums")) {
    std::string text;
    if (number.is_number_unsigned()) {
      text = "AS" + std::to_string(number.get<std::uint64_t>());
    } else if (number.is_string()) {
      text = Trimmed(number.get_ref<const std::string&>());
      // The number 64500 and the text "64500" both become "AS64500", so the test below sees them
      // as the same system.
      if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) != 0) text = "AS" + text;
    }
    // The added spaces make this a match of whole words: "AS12" is not found in " AS123 ", so it
    // is still added.
    if (text.empty() || (" " + systems + " ").find(" " + text + " ") != std::string::npos) continue;
    systems += (systems.empty() ? "" : " ") + text;
  }
  return systems;
}

std::string CountryCode(const Json& object) {
  std::string code = TextOf(object, "country");
  // The casts matter: isalpha() is undefined for a negative char, which a non-ASCII byte can be.
  // "de" comes out as "DE", and "DEU" as empty.
  if (code.size() != 2 || std::isalpha(static_cast<unsigned char>(code[0])) == 0 ||
      std::isalpha(static_cast<unsigned char>(code[1])) == 0) {
    return std::string();
  }
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

// Names of blocks a registry answers with for space it does not hold.
bool IsPlaceholderName(std::string_view name) {
  constexpr std::array<std::string_view, 4> kStarts{"IANA-", "NON-RIPE-NCC", "NON-AFRINIC", "STUB-"};
  // Only the start has to match, in this exact case: "IANA-BLK" is a placeholder, while "IANA"
  // without the hyphen is not.
  for (const std::string_view start : kStarts) {
    if (name.starts_with(start)) return true;
  }
  return false;
}

std::vector<std::string> RelatedUrls(const Json& object) {
  std::vector<std::string> urls;
  for (const Json& link : ArrayOf(object, "links")) {
    const std::string rel = TextOf(link, "rel");
    if ((rel != "related" && rel != "alternate") || TextOf(link, "type") != "application/rdap+json") {
      continue;
    }
    std::string href = TextOf(link, "href");
    // The limit counts the links kept, so a link that is not https does not use up one of the four
    // places.
    if (href.starts_with("https://") && urls.size() < 4) urls.push_back(std::move(href));
  }
  return urls;
}

}  // namespace

RdapNetworkRead ReadNetworkObject(std::string_view body) {
  RdapNetworkRead read;
  read.problem = JsonBoundsProblem(body);
  if (!read.problem.empty()) return read;
  const Json object = Json::parse(body, nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    read.problem = "answer is no JSON object";
    return read;
  }
  // Tested before the class, since an answer without a class name is let through below and an
  // error would then be reported as one that names no range.
  if (object.contains("errorCode")) {
    read.problem = "answer is an error: " + TextOf(object, "title");
    return read;
  }
  const std::string object_class = TextOf(object, "objectClassName");
  if (!object_class.empty() && object_class != "ip network") {
    read.problem = "answer is no IP network but \"" + object_class + "\"";
    return read;
  }
  const auto range = RangeOf(object);
  if (!range) {
    read.problem = "answer names no range";
    return read;
  }
  RdapNetwork network;
  network.range_start = range->first.ToString();
  network.range_end = range->last.ToString();
  network.handle = TextOf(object, "handle");
  network.name = TextOf(object, "name");
  network.parent_handle = TextOf(object, "parentHandle");
  const Json& entities = ArrayOf(object, "entities");
  network.holder = RegistrantName(entities);
  // The holder falls back in steps, each taken only while the field is still empty: registrant,
  // first description, then the network's own name.
  if (network.holder.empty()) network.holder = FirstDescription(object);
  if (network.holder.empty()) network.holder = network.name;
  network.country = CountryCode(object);
  network.abuse_email = AbuseMailbox(entities);
  network.origin_as = OriginSystems(object);
  network.related_urls = RelatedUrls(object);
  // This has to follow the fields it reads. CountryCode has already made the country upper case,
  // so "zz" is caught as well.
  network.placeholder = IsPlaceholderName(network.name) || network.country == "ZZ" ||
                        network.abuse_email.starts_with("no-email@");
  // Reached only after the checks above have passed; each earlier return carries a problem text
  // and leaves the network unset.
  read.network = std::move(network);
  return read;
}

}  // namespace ardelink::detail
