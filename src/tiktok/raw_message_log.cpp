#include "tiktok/internal/raw_message_log.h"

#include "base/base64.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

namespace trovalen::tiktok {

namespace {

std::uint64_t unix_ms_now() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace

// One line of the log: the payload's first bytes in base64, its whole length, the method, the time.
struct RawLine {
  std::string b64;
  std::uint64_t len = 0;
  std::string method;
  std::uint64_t t = 0;
};
BOOST_DESCRIBE_STRUCT(RawLine, (), (b64, len, method, t))

std::string raw_log_line(std::string_view method, std::string_view payload, std::uint64_t unix_ms) {
  return json::to_compact_json(RawLine{.b64 = encode_base64(payload.substr(0, kRawPayloadMaxBytes)),
                                       .len = static_cast<std::uint64_t>(payload.size()),
                                       .method = std::string(method),
                                       .t = unix_ms});
}

RawMessageLog::RawMessageLog(FolderSource folder) : folder_(std::move(folder)) {}

void RawMessageLog::log(std::string_view method, const std::function<std::string()>& payload) {
  const std::uint64_t now_ms = unix_ms_now();
  if (method.empty() || method.size() > kRawMethodMaxBytes) {
    return;
  }
  std::lock_guard lock(mutex_);
  if (total_ >= kRawLinesPerRun) {
    return;
  }
  auto [entry, added] = lines_per_name_.try_emplace(std::string(method), 0);
  if (entry->second >= kRawLinesPerMethod) {
    return;
  }
  ++entry->second;
  ++total_;  // from here on the line counts, whatever happens to the file

  const std::string line = raw_log_line(method, payload ? payload() : std::string(), now_ms);
  const std::optional<std::filesystem::path> folder = folder_ ? folder_() : std::nullopt;
  if (!folder) {
    return;
  }
  const std::filesystem::path path = *folder / kRawLogFileName;
  if (!file_checked_) {
    file_checked_ = true;
    std::error_code ignored;
    files::make_folders(*folder, ignored);
    const auto size = std::filesystem::file_size(path, ignored);
    if (!ignored && size > kRawLogMaxFileBytes) {
      std::filesystem::remove(path, ignored);
    }
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(files::open_stream(path, "ab"), &std::fclose);
  if (file) {
    const std::string text = line + '\n';
    (void)std::fwrite(text.data(), 1, text.size(), file.get());
  }
}

}  // namespace trovalen::tiktok
