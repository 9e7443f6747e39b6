#ifndef ARDELINK_TESTS_SUPPORT_TEST_DATA_H
#define ARDELINK_TESTS_SUPPORT_TEST_DATA_H

#include <string>
#include <string_view>

namespace ardelink::testing {

// Reads a file of tests/data (for instance "real/arin/..."), as bytes.
std::string ReadTestData(std::string_view relative_path);

}  // namespace ardelink::testing

#endif
