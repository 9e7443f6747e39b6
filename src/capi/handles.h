#ifndef ARDELINK_CAPI_HANDLES_H
#define ARDELINK_CAPI_HANDLES_H

#include <string>
#include <utility>

#include "ardelink/settings.h"
#include "ardelink/who.h"

// What the C handles hold, shared by the files of the C interface.
struct ardelink_who {
  explicit ardelink_who(ardelink::Settings settings) : who(std::move(settings)) {}
  ardelink::Who who;
};

namespace ardelink::capi {

// A malloc'd copy for the caller to release with ardelink_free_string;
// NULL when memory runs out.
char* CopyOut(const std::string& text);

}  // namespace ardelink::capi

#endif
