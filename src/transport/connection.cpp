#include "transport/connection.h"

namespace ardelink::detail {

void Connection::EmptyReceived() {
  // A large answer gives its memory back.
  received_bytes.Release();
  Text().swap(answer);
  answer_too_large = false;
}

}  // namespace ardelink::detail
