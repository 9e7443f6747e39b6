/*
 * Loads a whole file from the compiled-in data directory in binary mode, so line ends stay as
 * stored, and throws when it cannot be opened.
 */
#include "support/test_data.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ardelink::testing {

std::string ReadTestData(std::string_view relative_path) {
  std::string path = std::string(ARDELINK_TEST_DATA_DIR) + "/" + std::string(relative_path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test data " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace ardelink::testing
