#include "gift_fx/effect_store.h"

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace trovalen::gift_fx {

namespace fs = std::filesystem;

namespace {

// The regular file at `path`, not a link; its size.
std::optional<std::uint64_t> regular_size(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::uint32_t> strict_u32(const boost::json::value& value) {
  if (value.is_uint64() && value.get_uint64() <= 0xffffffffULL) return static_cast<std::uint32_t>(value.get_uint64());
  if (value.is_int64() && value.get_int64() >= 0 && value.get_int64() <= 0xffffffffLL) {
    return static_cast<std::uint32_t>(value.get_int64());
  }
  return std::nullopt;
}

std::optional<std::array<std::uint32_t, 4>> strict_rect(const boost::json::value& value) {
  if (!value.is_array() || value.get_array().size() != 4) return std::nullopt;
  std::array<std::uint32_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = strict_u32(value.get_array()[i]);
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

}  // namespace

std::optional<StoredFx> parse_stored_fx(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& o = parsed->get_object();
  StoredFx record;
  auto& c = record.config;
  for (auto [key, field] : {std::pair<std::string_view, std::uint32_t*>{"video_w", &c.video_w},
                            {"video_h", &c.video_h},
                            {"w", &c.w},
                            {"h", &c.h},
                            {"frames", &c.frames}}) {
    const auto* value = o.if_contains(key);
    if (value == nullptr) return std::nullopt;
    const auto n = strict_u32(*value);
    if (!n) return std::nullopt;
    *field = *n;
  }
  for (auto [key, field] :
       {std::pair<std::string_view, std::array<std::uint32_t, 4>*>{"rgb", &c.rgb}, {"alpha", &c.alpha}}) {
    const auto* value = o.if_contains(key);
    if (value == nullptr) return std::nullopt;
    const auto rect = strict_rect(*value);
    if (!rect) return std::nullopt;
    *field = *rect;
  }
  const auto* audio = o.if_contains("has_audio");
  if (audio == nullptr || !audio->is_bool()) return std::nullopt;
  c.has_audio = audio->get_bool();
  if (const auto* bytes = o.if_contains("video_bytes")) {
    if (bytes->is_uint64()) {
      record.video_bytes = bytes->get_uint64();
    } else if (bytes->is_int64() && bytes->get_int64() >= 0) {
      record.video_bytes = static_cast<std::uint64_t>(bytes->get_int64());
    } else {
      return std::nullopt;
    }
  }
  if (const auto* md5 = o.if_contains("zip_md5")) {
    if (md5->is_string()) {
      record.zip_md5 = std::string(md5->get_string());
    } else if (!md5->is_null()) {
      return std::nullopt;
    }
  }
  return record;
}

std::optional<StoredFx> gift_animation_asset(const fs::path& folder, std::uint64_t id) {
  if (id == 0) return std::nullopt;
  const auto video_size = regular_size(folder / fmt::format("{}.mp4", id));
  if (!video_size) return std::nullopt;
  const fs::path record_path = folder / fmt::format("{}.json", id);
  if (!regular_size(record_path)) return std::nullopt;
  const auto text = files::read_file(record_path);
  if (!text) return std::nullopt;
  auto record = parse_stored_fx(*text);
  if (!record) return std::nullopt;
  if (record->video_bytes != 0 && record->video_bytes != *video_size) return std::nullopt;
  record->video_bytes = *video_size;
  return record;
}

std::vector<std::uint64_t> list_installed_effects(const fs::path& folder) {
  std::set<std::uint64_t> ids;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return {};
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = utf8_lossy(it->path().filename().string());
    if (name.size() < 5 || name.size() > 24 || !name.ends_with(".mp4")) continue;
    const std::string_view digits = std::string_view(name).substr(0, name.size() - 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::uint64_t id = 0;
    bool fits = true;
    for (char c : digits) {
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      if (id > (UINT64_MAX - digit) / 10) {
        fits = false;
        break;
      }
      id = id * 10 + digit;
    }
    if (!fits || !regular_size(it->path())) continue;
    ids.insert(id);
  }
  return {ids.begin(), ids.end()};
}

CacheInfo effect_cache_info(const fs::path& folder) {
  CacheInfo info;
  for (std::uint64_t id : list_installed_effects(folder)) {
    ++info.count;
    if (const auto record = gift_animation_asset(folder, id)) info.bytes += record->video_bytes;
  }
  return info;
}

std::error_code remove_installed_effect(const fs::path& folder, std::uint64_t id) {
  std::error_code ignored;
  fs::remove(folder / fmt::format("{}.json", id), ignored);
  std::error_code error;
  if (!fs::remove(folder / fmt::format("{}.mp4", id), error) && !error) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return error;
}

CacheInfo clear_effect_cache(const fs::path& folder) {
  const CacheInfo before = effect_cache_info(folder);
  for (std::uint64_t id : list_installed_effects(folder)) (void)remove_installed_effect(folder, id);
  return before;
}

void mark_effect_used(const fs::path& folder, std::uint64_t id, std::chrono::system_clock::time_point now) {
  const fs::path path = folder / fmt::format("{}.json", id);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
  if (modified > now || now - modified < std::chrono::hours(24)) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const auto since_epoch = now.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())}};
  (void)::futimens(fd, times);
  ::close(fd);
}

void remove_leftover_temporaries(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".tmp") || !regular_size(it->path())) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

}  // namespace trovalen::gift_fx
