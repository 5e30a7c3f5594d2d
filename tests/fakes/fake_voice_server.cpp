#include "fakes/fake_voice_server.h"

#include <fmt/format.h>

#include <cstdlib>

namespace trovalen::testing {
namespace {

// A path segment as the download encodes it: unreserved characters and "!$&'()*+,;=:@" kept,
// everything else as %XX.
std::string encode_segment(std::string_view segment) {
  std::string out;
  for (const char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
    if (kept) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

// The first byte a "bytes=N-" header asks for.
std::optional<std::uint64_t> range_start(const FakeHttpRequest& request) {
  const auto range = request.header("Range");
  if (!range || !range->starts_with("bytes=") || !range->ends_with("-")) return std::nullopt;
  return std::strtoull(range->c_str() + 6, nullptr, 10);
}

}  // namespace

FakeVoiceServer::FakeVoiceServer(std::map<std::string, std::string> files, std::uint32_t version)
    : version_(version), state_(std::make_shared<State>()) {
  state_->files = std::move(files);
  for (const auto& [path, bytes] : state_->files) {
    (void)bytes;
    server_.route("GET", request_path(path),
                  [this, path = path](const FakeHttpRequest& request) { return answer(path, request); });
  }
}

FakeVoiceServer::~FakeVoiceServer() { hold(false); }

std::string FakeVoiceServer::base_url() const { return server_.url("/voices/"); }

std::string FakeVoiceServer::request_path(std::string_view path) const {
  std::string out = fmt::format("/voices/v{}", version_);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    out += '/';
    out += encode_segment(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

void FakeVoiceServer::fault(const std::string& path, FakeVoiceFault fault, int times) {
  std::lock_guard lock(state_->mutex);
  state_->faults[path] = {fault, times};
}

void FakeVoiceServer::pace(std::size_t bytes, std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->piece_bytes = bytes;
  state_->piece_delay = delay;
}

void FakeVoiceServer::stall_for(std::chrono::milliseconds stall) {
  std::lock_guard lock(state_->mutex);
  state_->stall = stall;
}

void FakeVoiceServer::hold(bool held) {
  {
    std::lock_guard lock(state_->mutex);
    state_->held = held;
  }
  state_->released.notify_all();
}

void FakeVoiceServer::replace(const std::string& path, std::string bytes) {
  std::lock_guard lock(state_->mutex);
  state_->files[path] = std::move(bytes);
}

std::vector<FakeHttpRequest> FakeVoiceServer::requests() const { return server_.requests(); }

std::vector<std::optional<std::string>> FakeVoiceServer::ranges_of(std::string_view path) const {
  std::vector<std::optional<std::string>> out;
  const std::string wanted = request_path(path);
  for (const FakeHttpRequest& request : server_.requests()) {
    if (request.path == wanted) out.push_back(request.header("Range"));
  }
  return out;
}

FakeHttpResponse FakeVoiceServer::answer(const std::string& path, const FakeHttpRequest& request) {
  std::unique_lock lock(state_->mutex);
  state_->released.wait(lock, [this] { return !state_->held; });
  std::string bytes = state_->files.at(path);
  FakeVoiceFault fault = FakeVoiceFault::none;
  if (auto it = state_->faults.find(path); it != state_->faults.end() && it->second.second != 0) {
    fault = it->second.first;
    if (it->second.second > 0) --it->second.second;
  }
  FakeHttpResponse response;
  response.piece_bytes = state_->piece_bytes;
  response.piece_delay = state_->piece_delay;
  response.headers.emplace_back("Content-Type", "application/octet-stream");
  const std::uint64_t size = bytes.size();
  const std::optional<std::uint64_t> start = range_start(request);
  switch (fault) {
    case FakeVoiceFault::redirect: return FakeHttpResponse::redirect(302, server_.url(request.path));
    case FakeVoiceFault::not_found: return FakeHttpResponse::text("introuvable", 404);
    case FakeVoiceFault::server_error: return FakeHttpResponse::text("occupé", 503);
    case FakeVoiceFault::other_bytes:
      for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
      break;
    case FakeVoiceFault::stall_headers: response.header_delay = state_->stall; break;
    default: break;
  }
  if (start && *start < size && fault != FakeVoiceFault::ignore_range) {
    response.status = 206;
    bytes = bytes.substr(static_cast<std::size_t>(*start));
    if (fault == FakeVoiceFault::wrong_content_range) {
      response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", *start, size - 1, size + 1));
    } else if (fault != FakeVoiceFault::no_content_range) {
      response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", *start, size - 1, size));
    }
  }
  switch (fault) {
    case FakeVoiceFault::one_byte_more:
      bytes += 'z';
      response.chunked = true;
      break;
    case FakeVoiceFault::one_byte_short:
      if (!bytes.empty()) bytes.pop_back();
      response.chunked = true;
      break;
    case FakeVoiceFault::cut_half: response.cut_after_body_bytes = bytes.size() / 2; break;
    case FakeVoiceFault::stall_body:
      response.stall_after_body_bytes = bytes.size() / 2;
      response.stall = state_->stall;
      break;
    default: break;
  }
  response.body = std::move(bytes);
  return response;
}

}  // namespace trovalen::testing
