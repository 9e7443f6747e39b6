#include "rdap/json_bounds.h"

namespace ardelink::detail {

// One pass before the JSON library sees the body: its parser recurses once
// a level, so depth is what a hostile server would spend our stack with.
std::string JsonBoundsProblem(std::string_view body, std::size_t longest, int deepest) {
  if (body.size() > longest) {
    return "answer of " + std::to_string(body.size()) + " bytes, over the bound of " +
           std::to_string(longest);
  }
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : body) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        return "answer nested deeper than " + std::to_string(deepest) + " levels";
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string();
}

}  // namespace ardelink::detail
