#ifndef ARDELINK_CAPI_HANDLES_H
#define ARDELINK_CAPI_HANDLES_H

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ardelink/answer_cache.h"
#include "ardelink/ardelink.h"
#include "ardelink/settings.h"
#include "ardelink/who.h"

// What the C handles hold, shared by the files of the C interface.
struct ardelink_who {
  explicit ardelink_who(ardelink::Settings settings) : who(std::move(settings)) {}
  ardelink::Who who;
};

// Shared, so that a service made with the cache may outlive the handle.
struct ardelink_cache {
  ardelink_cache(const std::string& path, std::chrono::seconds max_age)
      : cache(std::make_shared<ardelink::AnswerCache>(path, max_age)) {}
  std::shared_ptr<ardelink::AnswerCache> cache;
};

namespace ardelink::capi {

// A malloc'd copy for the caller to release with ardelink_free_string;
// NULL when memory runs out. The text may hold NUL bytes.
char* CopyOut(const std::string& text);

// The settings `options` ask for; nothing when they are refused (a size
// this library does not know, a value out of range, a bad server entry).
std::optional<Settings> SettingsOf(const ardelink_options& options);

// Whether `options` (already taken by SettingsOf) ask the service to read
// digits alone as AS numbers.
bool TakesBareAsNumbers(const ardelink_options& options);

}  // namespace ardelink::capi

#endif
