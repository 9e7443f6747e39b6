#ifndef ARDELINK_PARSERS_REGISTRY_REFERRAL_H
#define ARDELINK_PARSERS_REGISTRY_REFERRAL_H

#include <optional>

#include "ardelink/settings.h"
#include "transport/reply_lines.h"

namespace ardelink::detail {

// The registry a transfer note names: "Transferred to the RIPE region on
// ...", "Early Registrations, Transferred to APNIC". None for other text.
// The one reading of such notes, for the parsers and the routed chain.
std::optional<Registry> TransferNoteTarget(TextView value);

// The registry a transfer note of the reply names as the block's holder
// now: APNIC's stub ("descr: Transferred to the RIPE region on ...") or
// ARIN's record ("NetType: Transferred to LACNIC", "NetType: Early
// Registrations, Transferred to APNIC"). None without such a note.
std::optional<Registry> TransferredTo(const ReplyLines& lines);

// The national registry that manages an object of APNIC's reply: JPNIC or
// KRNIC, by the source of the object APNIC mirrors from them or by their
// maintainer. None otherwise.
std::optional<Registry> NationalRegistryNamed(const ReplyLines& lines);

}  // namespace ardelink::detail

#endif
