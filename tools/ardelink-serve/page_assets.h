#ifndef ARDELINK_SERVE_PAGE_ASSETS_H
#define ARDELINK_SERVE_PAGE_ASSETS_H

#include <string_view>

namespace ardelink::tool::serve {

// One file of the page, as built into the binary.
struct PageAsset {
  std::string_view path;          // "/", "/app.js" ...
  std::string_view content_type;
  std::string_view body;
};

// The asset served at `path`, or nullptr.
const PageAsset* FindPageAsset(std::string_view path);

}  // namespace ardelink::tool::serve

#endif
