#include "support/reply_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/codepage.h"
#include "support/recording_session.h"
#include "transport/answer_lines.h"
#include "transport/reply_lines.h"

namespace ardelink::testing {

void SetReplyLines(std::initializer_list<std::string_view> lines) {
  auto& list = detail::lstRecv();
  list.Clear();
  for (std::string_view line : lines) list.AddItem(detail::DecodeUtf8(line));
}

void SetReplyText(std::string_view utf8_answer) {
  detail::lstRecv().Clear();
  RecordingSession quiet({}, /*file_log=*/false);
  detail::StoreReplyLines(quiet, detail::DecodeUtf8(utf8_answer));
}

std::string ReadTestData(std::string_view relative_path) {
  std::string path = std::string(ARDELINK_TEST_DATA_DIR) + "/" + std::string(relative_path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test data " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace ardelink::testing
