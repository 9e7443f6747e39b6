// The tool's escaping of outside text on its way to a terminal or a JSON
// line: what is escaped, and that the rest comes out as it came in.

#include "host/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ardelink::tool {
namespace {

struct JsonSafeCase {
  std::string_view in;
  std::string_view out;
};

TEST(JsonSafe, EscapesDelC1AndBidiControlsWhereverTheyStand) {
  const JsonSafeCase cases[] = {
      {"", ""},
      {R"({"a":"plain"})", R"({"a":"plain"})"},
      {"\x7f" "after", "\\u007fafter"},                             // first
      {"before\xe2\x80\xae", "before\\u202e"},                      // last
      {"\xc2\x85\xe2\x81\xa6", "\\u0085\\u2066"},                   // one after another
      {"a\xc2\x9b" "b\xe2\x80\xaa" "c", "a\\u009bb\\u202ac"},       // between others
      {"\xe6\x97\xa5\xe6\x9c\xac \xff", "\xe6\x97\xa5\xe6\x9c\xac \xff"},  // kept as they are
  };
  for (const JsonSafeCase& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(JsonSafe(std::string(c.in)), c.out);
  }
}

TEST(AppendVisible, AppendsWhatVisibleMakes) {
  std::string out = "Organization:  ";
  AppendVisible(out, "Evil\r\x1b[2J\xe2\x80\xae" "Corp");
  EXPECT_EQ(out, "Organization:  Evil\\r\\x1b[2J\\u202eCorp");
  AppendVisible(out, "\nline\r\n", {.keep_line_ends = true});
  EXPECT_EQ(out, "Organization:  Evil\\r\\x1b[2J\\u202eCorp\nline\r\n");
  EXPECT_EQ(Visible("a\\b\tc", {.escape_backslash = true}), "a\\\\b\\tc");
}

}  // namespace
}  // namespace ardelink::tool
