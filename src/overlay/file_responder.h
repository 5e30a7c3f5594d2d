// Files on disk answered to the browser sources, honouring one byte range (media elements seek
// and buffer) and read in small chunks while they are sent, never loaded whole.
#pragma once

#include "overlay/http_types.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay {

// Which bytes of a file of `total` bytes a Range header asks for.
struct ByteRange {
  enum class Kind { whole, part, unsatisfiable } kind = Kind::whole;
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // inclusive
};
[[nodiscard]] ByteRange decide_range(std::optional<std::string_view> range_header, std::uint64_t total);

// The rest of an open file to send, read in chunks of at most 4096 bytes.
class FileBody {
 public:
  FileBody(std::FILE* file, std::uint64_t length) : file_(file), left_(length) {}
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;

  // The next chunk; empty once `length` bytes were read; the error text when reading fails.
  [[nodiscard]] std::expected<std::string, std::string> read_chunk();

 private:
  std::FILE* file_;
  std::uint64_t left_;
};

// Brings a file that could not be opened into place (a picture downloaded on its first request);
// true when it is there now. It runs on the server's network threads and must not block them.
using FetchMissingFile = std::function<boost::asio::awaitable<bool>()>;

// A file to answer with, as a route handler names it.
struct FileRequest {
  std::filesystem::path path;
  std::string content_type;          // sent as it is: visible ASCII and tabs only
  std::optional<std::string> range;  // the request's first Range header
  // When the file cannot be opened: fetched, then opened once more (none: the 404 stands).
  FetchMissingFile fetch_missing;
};

// What a route handler returns to answer with a file: opening it and reading its metadata may
// wait on the disk, so the server does both on the blocking pool (`serve_file`) and answers with
// the result; the handler never touches the file.
[[nodiscard]] Response file_response(std::filesystem::path path, std::string_view content_type,
                                     const Headers& request_headers, FetchMissingFile fetch_missing = {});

// The answer for a file (blocking: run it on the blocking pool): 200 whole, 206 part, 416 out of
// range, 404 "Introuvable." when the file cannot be opened, read or seeked, or is a link.
[[nodiscard]] Response serve_file(const FileRequest& request);
[[nodiscard]] Response serve_file(const std::filesystem::path& path, std::string_view content_type,
                                  const Headers& request_headers);

}  // namespace trovalen::overlay
