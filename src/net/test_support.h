// Helpers for the HTTP clients' tests: a GET request for an address, and a client that the test
// expects to build.
#pragma once

#include "net/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace trovalen::net::test_support {

inline HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

inline HttpClient make_client(HttpClientOptions options) {
  auto client = HttpClient::create(std::move(options));
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

}  // namespace trovalen::net::test_support
