#include "ardelink/https_getter.h"

namespace ardelink {

// Here, not beside the library's getter, so that a program with a getter
// of its own links none of the HTTP library.
HttpsGetter::~HttpsGetter() = default;

}  // namespace ardelink
