// A local fake of the maker's content server for the voice packs: plain http on 127.0.0.1 (the
// download's loopback test mode), each file at /voices/v<version>/<path> with its path segments
// encoded, byte ranges answered as a server that resumes does (206 and Content-Range), and faults
// a test scripts for the next requests of a file (ranges refused or ignored, a redirect, a byte
// too many or too few, a cut, a stall, other bytes, a 404).
#pragma once

#include "fakes/fake_http_server.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

enum class FakeVoiceFault {
  none,
  ignore_range,         // 200 and the whole file, whatever the Range asked
  wrong_content_range,  // 206 with the total one byte larger
  no_content_range,     // 206 without Content-Range
  redirect,             // 302 to the same address
  one_byte_more,        // the file and one more byte, without announcing a length
  one_byte_short,       // all but the last byte, without announcing a length
  cut_half,             // the connection ends after half the body, the whole length announced
  stall_headers,        // nothing for the stall time before the headers
  stall_body,           // half the body, then nothing for the stall time
  other_bytes,          // the same size, other bytes
  not_found,            // 404
  server_error,         // 503
};

class FakeVoiceServer {
 public:
  // Serves `files` (path -> bytes) under version `version`.
  explicit FakeVoiceServer(std::map<std::string, std::string> files, std::uint32_t version = 1);
  // Lets the requests still held go before the server stops.
  ~FakeVoiceServer();
  FakeVoiceServer(const FakeVoiceServer&) = delete;
  FakeVoiceServer& operator=(const FakeVoiceServer&) = delete;

  // "http://127.0.0.1:<port>/voices/".
  [[nodiscard]] std::string base_url() const;
  // The request path of a manifest path ("/voices/v1/a/Mr%20serious").
  [[nodiscard]] std::string request_path(std::string_view path) const;

  // The next `times` requests of `path` meet `fault` (a negative count: every request).
  void fault(const std::string& path, FakeVoiceFault fault, int times = 1);
  // How bodies go out: pieces of `bytes`, each after `delay`.
  void pace(std::size_t bytes, std::chrono::milliseconds delay);
  // How long a stall lasts (default 10 s, longer than any test waits).
  void stall_for(std::chrono::milliseconds stall);
  // While held, a request of a file waits, nothing of its answer sent, until `hold(false)`: the
  // download stays at one point for as long as a test needs to look at it.
  void hold(bool held);
  // Serves other bytes for `path` from now on.
  void replace(const std::string& path, std::string bytes);

  [[nodiscard]] std::vector<FakeHttpRequest> requests() const;
  // The Range header of every request of `path`, in order (none when it sent none).
  [[nodiscard]] std::vector<std::optional<std::string>> ranges_of(std::string_view path) const;
  [[nodiscard]] std::uint64_t body_bytes_sent() const { return server_.body_bytes_sent(); }
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    return server_.wait_for_requests(count, timeout);
  }

 private:
  struct State {
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::map<std::string, std::pair<FakeVoiceFault, int>> faults;
    std::size_t piece_bytes = 16 * 1024;
    std::chrono::milliseconds piece_delay{0};
    std::chrono::milliseconds stall{10'000};
    bool held = false;
    std::condition_variable released;
  };
  FakeHttpResponse answer(const std::string& path, const FakeHttpRequest& request);

  std::uint32_t version_;
  std::shared_ptr<State> state_;
  FakeHttpServer server_;
};

}  // namespace trovalen::testing
