#include "overlay/file_responder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovalen::overlay {
namespace {

// Unicode white space at both ends (the ASCII and Latin-1 forms a header can carry).
std::string_view trim_unicode(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

ByteRange decide_range(std::optional<std::string_view> range_header, std::uint64_t total) {
  using Kind = ByteRange::Kind;
  if (!range_header || !usable_header_value(*range_header)) return {};
  std::string_view value = trim_unicode(*range_header);
  if (!value.starts_with("bytes=")) return {};
  std::string_view spec = value.substr(6);
  if (spec.find(',') != std::string_view::npos) return {};
  spec = trim_unicode(spec);
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  std::string_view first = trim_unicode(spec.substr(0, dash));
  std::string_view last = trim_unicode(spec.substr(dash + 1));
  if (!first.empty()) {
    auto start = parse_decimal(first, UINT64_MAX);
    if (!start) return {};
    if (last.empty()) {
      if (*start < total) return {Kind::part, *start, total - 1};
      return {Kind::unsatisfiable};
    }
    auto end = parse_decimal(last, UINT64_MAX);
    if (!end) return {};
    if (*start < total && *end >= *start) return {Kind::part, *start, std::min(*end, total - 1)};
    return {Kind::unsatisfiable};
  }
  auto suffix = parse_decimal(last, UINT64_MAX);
  if (!suffix) return {};
  if (total == 0 || *suffix == 0) return {Kind::unsatisfiable};
  return {Kind::part, total > *suffix ? total - *suffix : 0, total - 1};
}

FileBody::~FileBody() {
  if (file_) std::fclose(file_);
}

std::expected<std::string, std::string> FileBody::read_chunk() {
  if (left_ == 0) return std::string();
  std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(left_, 4096)), '\0');
  std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file_);
  if (got == 0) return std::unexpected(std::string("lecture du fichier interrompue"));
  chunk.resize(got);
  left_ -= got;
  return chunk;
}

namespace {

FileRequest request_for(std::filesystem::path path, std::string_view content_type, const Headers& request_headers) {
  FileRequest request{std::move(path), std::string(content_type), std::nullopt, {}};
  if (auto range = request_headers.get("Range")) request.range = std::string(*range);
  return request;
}

}  // namespace

Response file_response(std::filesystem::path path, std::string_view content_type, const Headers& request_headers,
                       FetchMissingFile fetch_missing) {
  FileRequest request = request_for(std::move(path), content_type, request_headers);
  request.fetch_missing = std::move(fetch_missing);
  Response response;
  response.file_request = std::make_shared<const FileRequest>(std::move(request));
  return response;
}

Response serve_file(const std::filesystem::path& path, std::string_view content_type, const Headers& request_headers) {
  return serve_file(request_for(path, content_type, request_headers));
}

Response serve_file(const FileRequest& request) {
  // A link in the file's place is refused: a file swapped for a link must not lead the route out
  // of the folder it serves.
  int descriptor = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return not_found_text("Introuvable.");
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (!file) {
    ::close(descriptor);
    return not_found_text("Introuvable.");
  }
  struct stat info {};
  if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return not_found_text("Introuvable.");
  }
  auto total = static_cast<std::uint64_t>(info.st_size);
  ByteRange range = decide_range(request.range, total);
  if (range.kind == ByteRange::Kind::unsatisfiable) {
    std::fclose(file);
    Response response = empty_response(416);
    response.headers.add("Content-Range", fmt::format("bytes */{}", total));
    return response;
  }
  std::uint64_t length = total;
  if (range.kind == ByteRange::Kind::part) {
    if (range.start > 0 && ::fseeko(file, static_cast<off_t>(range.start), SEEK_SET) != 0) {
      std::fclose(file);
      return not_found_text("Introuvable.");
    }
    length = range.end - range.start + 1;
  }
  Response response;
  response.status = range.kind == ByteRange::Kind::part ? 206 : 200;
  response.headers.add("Content-Type", request.content_type);
  response.headers.add("Content-Length", fmt::format("{}", length));
  response.headers.add("Accept-Ranges", "bytes");
  response.headers.add("Cache-Control", "private, max-age=86400");
  if (range.kind == ByteRange::Kind::part) {
    response.headers.add("Content-Range", fmt::format("bytes {}-{}/{}", range.start, range.end, total));
  }
  response.file = std::make_shared<FileBody>(file, length);
  return response;
}

}  // namespace trovalen::overlay
