/*
 * Serves the page's files from byte arrays compiled into the binary, through a fixed table
 * searched by path.
 */
#include "page_assets.h"

#include <array>

namespace ardelink::tool::serve {
namespace {

constexpr unsigned char kIndexHtml[] = {
#include "index.html.inc"
};
constexpr unsigned char kStyleCss[] = {
#include "style.css.inc"
};
constexpr unsigned char kAppJs[] = {
#include "app.js.inc"
};

template <std::size_t N>
std::string_view Text(const unsigned char (&bytes)[N]) {
  // The view takes its length from the array, so the bytes need no terminating zero.
  return {reinterpret_cast<const char*>(bytes), N};
}

const std::array<PageAsset, 3>& Assets() {
  static const std::array<PageAsset, 3> assets{{
      {"/", "text/html; charset=utf-8", Text(kIndexHtml)},
      {"/style.css", "text/css; charset=utf-8", Text(kStyleCss)},
      {"/app.js", "text/javascript; charset=utf-8", Text(kAppJs)},
  }};
  return assets;
}

}  // namespace

const PageAsset* FindPageAsset(std::string_view path) {
  // The match is exact, so "/index.html" finds nothing; a pointer found stays valid because the
  // table is static.
  for (const PageAsset& asset : Assets()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

}  // namespace ardelink::tool::serve
