// A small sample of the webcast messages that make no live event, kept as JSON lines in
// "tiktok-messages.jsonl" in the log folder: at most 3 lines per method name and 300 lines per
// run of the application; a file past 4 MiB is started afresh at the first line of a run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovalen::tiktok {

inline constexpr std::string_view kRawLogFileName = "tiktok-messages.jsonl";
inline constexpr std::uint32_t kRawLinesPerMethod = 3;
inline constexpr std::uint32_t kRawLinesPerRun = 300;
inline constexpr std::size_t kRawMethodMaxBytes = 120;
inline constexpr std::size_t kRawPayloadMaxBytes = 49'152;
inline constexpr std::uintmax_t kRawLogMaxFileBytes = 4'194'304;

// One line: {"b64": the first 49,152 payload bytes in Base64, "len": the payload's full length,
// "method", "t": Unix milliseconds}.
[[nodiscard]] std::string raw_log_line(std::string_view method, std::string_view payload, std::uint64_t unix_ms);

// The sampled log of one run of the application (the webcast handler keeps it).
class RawMessageLog {
 public:
  // Where the log folder is (nothing: no folder, lines are counted but not written).
  using FolderSource = std::function<std::optional<std::filesystem::path>()>;

  explicit RawMessageLog(FolderSource folder);

  // Appends a line for `method` when the sampling admits it. `payload` is asked for the bytes only
  // then, so messages past the quota are never encoded.
  void log(std::string_view method, const std::function<std::string()>& payload);

 private:
  FolderSource folder_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::uint32_t> lines_per_name_;
  std::uint32_t total_ = 0;
  bool file_checked_ = false;
};

}  // namespace trovalen::tiktok
