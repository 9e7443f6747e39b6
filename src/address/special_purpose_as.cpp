/*
 * Looks an AS number up in a small fixed table of special-purpose ranges and gives the range that
 * holds it, or none.
 */
#include <array>

#include "ardelink/special_purpose.h"

namespace ardelink {
namespace {

constexpr std::array<SpecialPurposeAs, 8> kSpecialPurposeAs = {{
    {AsNumber(0), AsNumber(0), "Reserved"},
    {AsNumber(23456), AsNumber(23456), "AS_TRANS"},
    {AsNumber(64496), AsNumber(64511), "Documentation"},
    {AsNumber(64512), AsNumber(65534), "Private-Use"},
    {AsNumber(65535), AsNumber(65535), "Reserved"},
    {AsNumber(65536), AsNumber(65551), "Documentation"},
    {AsNumber(4200000000u), AsNumber(4294967294u), "Private-Use"},
    {AsNumber(4294967295u), AsNumber(4294967295u), "Reserved"},
}};

}  // namespace

std::optional<SpecialPurposeAs> SpecialPurposeAsBlock(AsNumber as) {
  for (const SpecialPurposeAs& block : kSpecialPurposeAs) {
    // Both ends belong to a block and no two blocks overlap: 64511 is Documentation, 64512 is
    // Private-Use.
    if (block.first <= as && as <= block.last) return block;
  }
  return std::nullopt;
}

}  // namespace ardelink
