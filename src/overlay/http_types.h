// The overlay server's own view of a request and of its answer, free of the HTTP library, so
// that the gate, the routes and the pages are plain functions tested without a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::overlay {

class ActiveStream;
class FileBody;
class PageChannel;
struct FileRequest;
struct LaterAnswer;

// An ordered list of header fields; names compare without regard to ASCII letter case.
class Headers {
 public:
  void add(std::string name, std::string value);
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const;
  // How many fields carry that name.
  [[nodiscard]] std::size_t count(std::string_view name) const;
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
  std::string method;  // as received ("GET", "HEAD", ...)
  std::string target;  // the request target exactly as received: raw path and query
  Headers headers;
  bool websocket_upgrade = false;  // a valid WebSocket upgrade request
};

// One answer. The body is the first of: an answer still to wait for (the server awaits it, then
// answers with what it gives), an open event stream, a file to open (the server opens it off the
// network threads and answers for it), a file part, an embedded (static) text, the owned text.
struct Response {
  unsigned status = 200;
  Headers headers;
  std::string body;
  std::string_view static_body;  // program data that outlives every response
  bool use_static_body = false;
  std::shared_ptr<ActiveStream> stream;             // an event stream (server-sent events or its WebSocket twin)
  std::shared_ptr<PageChannel> channel;             // with a WebSocket stream: what the page sends goes here
  std::shared_ptr<FileBody> file;                   // a file part read while it is sent
  std::shared_ptr<const FileRequest> file_request;  // a file the server opens before answering
  std::shared_ptr<const LaterAnswer> later;         // awaited before answering (overlay/later_answer.h)
};

// The raw path of a request target (before any "?"), and its query (after the first "?").
struct TargetParts {
  std::string_view path;
  std::optional<std::string_view> query;  // present, possibly empty, when the target has a "?"
};
[[nodiscard]] TargetParts split_target(std::string_view target);

// Query parameters, percent-decoded, a raw "+" read as a space, the last of a repeated key
// winning. Pairs that do not decode to UTF-8 text are left out.
using QueryMap = std::map<std::string, std::string, std::less<>>;
[[nodiscard]] QueryMap parse_query(std::optional<std::string_view> query);

// Percent-decoding of one path segment ("%2D" becomes "-"); nothing when an escape is malformed
// or the result is not UTF-8 text. "+" stays as it is.
[[nodiscard]] std::optional<std::string> percent_decode_path(std::string_view text);

// A value of a query parameter, when present.
[[nodiscard]] const std::string* query_value(const QueryMap& query, std::string_view name);

// The not-found answer: status 404, text/plain, no-store, with the given French text.
[[nodiscard]] Response not_found_text(std::string_view text);

// A page: status 200, text/html with the page's Content-Security-Policy.
[[nodiscard]] Response html_response(std::string body, std::string_view policy);

// An answer with a JSON or text body and the given content type.
[[nodiscard]] Response text_response(unsigned status, std::string_view content_type, std::string body);

// An answer with no body and no headers of its own.
[[nodiscard]] Response empty_response(unsigned status);

// Whether every byte is visible ASCII (32 to 126) or a tab: the only header values read.
[[nodiscard]] bool usable_header_value(std::string_view value) noexcept;

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool is_utf8_text(std::string_view text) noexcept;

// 1 to 20 decimal digits (nothing else) whose value is at most `max`.
[[nodiscard]] std::optional<std::uint64_t> parse_decimal(std::string_view digits, std::uint64_t max) noexcept;

// Every occurrence of `marker` in `text` replaced by `value`.
void replace_all(std::string& text, std::string_view marker, std::string_view value);

// Whether `text` is `prefix` followed by exactly 8 characters from 0-9 and a-f.
[[nodiscard]] bool has_hex_key(std::string_view text, std::string_view prefix) noexcept;

}  // namespace trovalen::overlay
