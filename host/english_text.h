#ifndef ARDELINK_HOST_ENGLISH_TEXT_H
#define ARDELINK_HOST_ENGLISH_TEXT_H

#include <string>
#include <string_view>

#include "ardelink/record.h"

namespace ardelink::tool {

// What --lang en shows in place of the lookup's own Japanese texts. The
// lookup's texts stay as they are; these are the hosts' alone.

// "Japan (JP)"; "Unknown Country (XX)" for a code without a name; empty
// when the record holds no answer.
std::string EnglishCountry(const Record& record);

// "START - END" for a record that holds an answer, else empty.
std::string EnglishRange(const Record& record);

// An exchange's failure text in English: "connect:接続が拒否された。" is
// "connect: the connection was refused". A text it does not know is given
// back as it is.
std::string EnglishFailure(std::string_view text);

// The cause alone, without the call: "the connection was refused".
std::string EnglishFailureCause(std::string_view text);

}  // namespace ardelink::tool

#endif
