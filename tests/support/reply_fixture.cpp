#include "support/reply_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/codepage.h"
#include "transport/reply_lines.h"

namespace ardelink::testing {

void SetReplyLines(std::initializer_list<std::string_view> lines) {
  auto& list = detail::lstRecv();
  list.Clear();
  for (std::string_view line : lines) list.AddItem(detail::DecodeUtf8(line));
}

void SetReplyText(std::string_view utf8_answer) {
  auto& list = detail::lstRecv();
  list.Clear();
  detail::Text text = detail::DecodeUtf8(utf8_answer);
  for (auto& c : text) {
    if (c == u'\t') c = u' ';
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find(u'\n', start);
    if (lf == detail::Text::npos) break;
    std::size_t end = lf;
    if (end > start && text[end - 1] == u'\r') --end;
    list.AddItem(detail::TextView(text).substr(start, end - start));
    start = lf + 1;
  }
  list.AddItem(detail::TextView(text).substr(start));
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
