// A small owner of libcurl's URL handle and the reading of one part of it, for the modules that
// take addresses apart with libcurl's parser.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace trovalen::net {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;

// One part of a parsed address; nothing when the address has no such part.
inline std::optional<std::string> curl_url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace trovalen::net
