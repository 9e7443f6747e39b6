#ifndef ARDELINK_TRANSPORT_SOCKET_ERROR_TEXT_H
#define ARDELINK_TRANSPORT_SOCKET_ERROR_TEXT_H

#include <cstdint>

#include "platform/text.h"

namespace ardelink::detail {

// The Japanese description of a Winsock error number, or "(" number ")".
Text WSockErrMsg(std::int32_t error);

}  // namespace ardelink::detail

#endif
