#include "base/change_log.h"

#include "base/days.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"

#include <boost/crc.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace trovalen::change_log {
namespace {

namespace fs = std::filesystem;

constexpr auto change_log_log = logging::logger<"trovalen_app::change_log">;

// A record on disk: its payload's length and CRC-32 (4 bytes each, little-endian), then the
// payload, whose first byte says what it is.
constexpr std::size_t kFrameBytes = 8;
constexpr char kHeader = 'H';   // "H", the format's name, then the digest of the content followed
constexpr char kMarker = 'F';   // "F", then the digest of the content a fold is about to write
constexpr char kRecord = 'R';   // "R", then the store's own bytes
constexpr char kCounted = 'C';  // "C": the records before it are the file's own, not the log's growth
constexpr std::string_view kFormat = "trovalen-change-log/1";
// A length beyond this is no record: the end of the log was torn.
constexpr std::uint32_t kMaxRecordBytes = 256u << 20;

std::mutex& hook_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<bool(FoldStep)>& fold_hook() {
  static std::function<bool(FoldStep)> hook;
  return hook;
}

// Whether the fold goes on after `step` (a test may stop it there).
bool go_on_after(FoldStep step) {
  std::function<bool(FoldStep)> hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = fold_hook();
  }
  return !hook || hook(step);
}

std::uint32_t crc_of(std::string_view bytes) {
  boost::crc_32_type crc;
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

void frame(std::string& out, char kind, std::string_view body) {
  std::string payload;
  payload.reserve(1 + body.size());
  payload.push_back(kind);
  payload.append(body);
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  put_u32(out, crc_of(payload));
  out.append(payload);
}

std::string_view digest_text(const Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t get_u64(std::string_view bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

constexpr std::size_t kIdentityBytes = 32;

// "H", the format's name, the identity of the file the log follows, the digest of its bytes.
std::string header_bytes(const files::FileIdentity& file, const Digest& digest) {
  std::string body(kFormat);
  put_u64(body, file.size_bytes);
  put_u64(body, file.modified_ns);
  put_u64(body, file.file);
  put_u64(body, file.device);
  body.append(digest_text(digest));
  std::string out;
  frame(out, kHeader, body);
  return out;
}

std::optional<Digest> digest_in(std::string_view body) {
  if (body.size() != Digest{}.size()) return std::nullopt;
  Digest digest{};
  std::memcpy(digest.data(), body.data(), digest.size());
  return digest;
}

struct Header {
  files::FileIdentity file;
  Digest digest{};
};

std::optional<Header> header_in(std::string_view body) {
  if (!body.starts_with(kFormat) || body.size() != kFormat.size() + kIdentityBytes + Digest{}.size())
    return std::nullopt;
  const std::size_t at = kFormat.size();
  Header header;
  header.file =
      files::FileIdentity{get_u64(body, at), get_u64(body, at + 8), get_u64(body, at + 16), get_u64(body, at + 24)};
  header.digest = *digest_in(body.substr(at + kIdentityBytes));
  return header;
}

// A log's records as read: every whole one, and where the whole ones end.
struct Parsed {
  std::vector<std::string_view> payloads;
  std::size_t good_bytes = 0;
};

Parsed parse(std::string_view bytes) {
  Parsed parsed;
  std::size_t at = 0;
  while (bytes.size() - at >= kFrameBytes) {
    const std::uint32_t length = get_u32(bytes, at);
    const std::uint32_t crc = get_u32(bytes, at + 4);
    if (length == 0 || length > kMaxRecordBytes || bytes.size() - at - kFrameBytes < length) break;
    const std::string_view payload = bytes.substr(at + kFrameBytes, length);
    if (crc_of(payload) != crc) break;
    parsed.payloads.push_back(payload);
    at += kFrameBytes + length;
  }
  parsed.good_bytes = at;
  return parsed;
}

std::error_code code_of(const files::FileError& error) {
  return error.code ? error.code : std::make_error_code(std::errc::io_error);
}

// Writes a new log holding `bytes` in place of the old one (a temporary renamed over it: a crash
// leaves one or the other).
std::expected<void, std::error_code> replace_log(const fs::path& log_file, std::string_view bytes) {
  fs::path temporary = log_file;
  temporary += ".tmp";
  auto replaced = files::replace_file(log_file, temporary, bytes, {.durability = files::Durability::cached});
  if (!replaced) return std::unexpected(code_of(replaced.error()));
  return {};
}

}  // namespace

struct ChangeLog::Open {
  files::AppendFile file;
};

Digest digest_of(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> full{};
  unsigned int length = 0;
  Digest digest{};
  if (EVP_Digest(bytes.data(), bytes.size(), full.data(), &length, EVP_sha256(), nullptr) == 1 &&
      length >= digest.size()) {
    std::memcpy(digest.data(), full.data(), digest.size());
  }
  return digest;
}

fs::path log_path(const fs::path& store_file) {
  fs::path path = store_file;
  path += ".log";
  return path;
}

std::vector<std::chrono::year_month_day> days_with_logged_records(
    const fs::path& folder, const std::function<bool(std::string_view key)>& loaded) {
  // Listed by their logs: a day's log is what a stop must fold, and a folder of many days holds
  // few logs with records (each is read only until its first record).
  constexpr std::string_view kLogSuffix = ".json.log";
  std::vector<std::chrono::year_month_day> days;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(kLogSuffix)) continue;
    const std::string key = name.substr(0, name.size() - kLogSuffix.size());
    const std::optional<std::chrono::year_month_day> date = parse_day_key(key);
    if (!date || loaded(key) || !holds_logged_records(folder / (key + ".json"))) continue;
    days.push_back(*date);
  }
  return days;
}

std::size_t logged_records(const fs::path& store_file) {
  auto bytes = files::read_file(log_path(store_file));
  if (!bytes) return 0;
  const Parsed parsed = parse(*bytes);
  return static_cast<std::size_t>(std::count_if(parsed.payloads.begin(), parsed.payloads.end(),
                                                [](std::string_view payload) { return payload.front() == kRecord; }));
}

bool holds_logged_records(const fs::path& store_file) {
  const fs::path file = log_path(store_file);
  // The log's beginning, longer each time, until a whole record shows or nothing more can.
  for (std::size_t prefix = 64 * 1024;; prefix *= 4) {
    auto bytes = files::read_file_prefix(file, prefix);
    if (!bytes) return false;
    const Parsed parsed = parse(*bytes);
    if (std::any_of(parsed.payloads.begin(), parsed.payloads.end(),
                    [](std::string_view payload) { return payload.front() == kRecord; }))
      return true;
    if (bytes->size() < prefix) return false;  // the whole log was read
    // The parse stopped where the prefix ends, inside a frame, or at a torn end.
    const std::size_t left = bytes->size() - parsed.good_bytes;
    if (left < kFrameBytes) continue;
    const std::uint32_t length = get_u32(*bytes, parsed.good_bytes);
    if (length == 0 || length > kMaxRecordBytes || left - kFrameBytes >= length) return false;
  }
}

ChangeLog::ChangeLog(fs::path store_file) : store_file_(std::move(store_file)), log_file_(log_path(store_file_)) {}
ChangeLog::ChangeLog(ChangeLog&&) noexcept = default;
ChangeLog& ChangeLog::operator=(ChangeLog&&) noexcept = default;
ChangeLog::~ChangeLog() = default;

void ChangeLog::set_fold_hook_for_testing(std::function<bool(FoldStep)> hook) {
  std::lock_guard lock(hook_mutex());
  fold_hook() = std::move(hook);
}

bool ChangeLog::digest_needed(const std::optional<files::FileIdentity>& file, bool start) const {
  auto bytes = files::read_file_prefix(log_file_, kFrameBytes + 1 + kFormat.size() + kIdentityBytes + Digest{}.size());
  if (!bytes) return start || bytes.error().kind != files::FileErrorKind::not_found;
  const Parsed parsed = parse(*bytes);
  if (parsed.payloads.empty() || parsed.payloads.front().front() != kHeader) return true;
  const std::optional<Header> header = header_in(parsed.payloads.front().substr(1));
  return !header || !file || !(header->file == *file);
}

ChangeLog::Replay ChangeLog::open(std::optional<files::FileIdentity> file, std::optional<Digest> digest, bool start) {
  open_.reset();
  records_bytes_ = 0;
  holds_records_ = false;
  Replay replay;
  // Without the digest of the file's bytes, the log follows the file only when it names it.
  const Digest unknown{};
  const auto digest_of_text = [&]() -> const Digest& { return digest ? *digest : unknown; };
  const auto begin = [&] {
    if (!file || !digest) return;
    if (auto restarted = restart(*file, *digest); !restarted)
      change_log_log().warn("{} non commencé : {}", utf8_lossy(log_file_.native()), restarted.error().message());
  };
  auto bytes = files::read_file(log_file_);
  if (!bytes) {
    if (bytes.error().kind != files::FileErrorKind::not_found)
      change_log_log().warn("{} illisible, ignoré : {}", utf8_lossy(log_file_.native()), bytes.error().detail);
    if (start) begin();
    return replay;
  }
  const Parsed parsed = parse(*bytes);
  replay.torn = parsed.good_bytes < bytes->size();

  // The records that follow the file's content: every one when the file is the one the log
  // started on; else those after the last fold marked with the file's digest (a fold stopped
  // after writing the file), or every one when the file holds the log's content all the same.
  std::optional<Header> header;
  if (!parsed.payloads.empty() && parsed.payloads.front().front() == kHeader)
    header = header_in(parsed.payloads.front().substr(1));
  std::optional<std::size_t> first;
  bool same_file = false;
  if (header && file) {
    if (header->file == *file) {
      first = 1;
      same_file = true;
      digest = header->digest;
    } else {
      for (std::size_t i = 1; digest && i < parsed.payloads.size(); ++i) {
        const std::string_view payload = parsed.payloads[i];
        if (payload.front() == kMarker && digest_in(payload.substr(1)) == *digest) first = i + 1;
      }
      if (!first && digest && header->digest == *digest) first = 1;
    }
  }
  std::size_t records = 0;
  for (std::size_t i = 1; i < parsed.payloads.size(); ++i) records += parsed.payloads[i].front() == kRecord;
  if (!first) {
    // Records on another content than the file's: kept aside for whoever wants them back, out of
    // the store's way. A log that holds none is only removed.
    if (records > 0) {
      replay.left_out = true;
      (void)jsonfile::set_aside_unreadable_file(log_file_, "le journal ne suit pas le contenu du fichier");
    } else {
      std::error_code ignored;
      fs::remove(log_file_, ignored);
    }
    if (start) begin();
    return replay;
  }
  // The records before the last count mark are the file's own: a fold waits for what follows.
  std::size_t counted_from = 0;
  for (std::size_t i = *first; i < parsed.payloads.size(); ++i) {
    if (parsed.payloads[i].front() == kRecord) replay.records.emplace_back(parsed.payloads[i].substr(1));
    if (parsed.payloads[i].front() == kCounted) counted_from = replay.records.size();
  }
  const std::span<const std::string> own(replay.records.data(), counted_from);
  const std::span<const std::string> grown(replay.records.data() + counted_from, replay.records.size() - counted_from);
  // The log goes on from here. One that names another file, holds what is not to apply or ends
  // torn is written again clean: the header on the file, then the records that apply.
  if (!same_file || *first != 1 || replay.torn) {
    if (auto restarted = restart(*file, digest_of_text()); !restarted) {
      change_log_log().warn("{} non réécrit : {}", utf8_lossy(log_file_.native()), restarted.error().message());
      return replay;
    }
    auto appended = append(own);
    if (appended && !own.empty()) count_from_here();
    if (appended) appended = append(grown);
    if (!appended) {
      change_log_log().warn("{} non réécrit : {}", utf8_lossy(log_file_.native()), appended.error().message());
      open_.reset();
    }
    return replay;
  }
  auto opened = files::AppendFile::open(log_file_);
  if (!opened) {
    change_log_log().warn("{} non ouvert : {}", utf8_lossy(log_file_.native()), opened.error().detail);
    return replay;
  }
  open_ = std::make_unique<Open>(Open{std::move(*opened)});
  for (const std::string& record : grown) records_bytes_ += kFrameBytes + 1 + record.size();
  holds_records_ = !replay.records.empty();
  return replay;
}

std::expected<void, std::error_code> ChangeLog::restart(const files::FileIdentity& file, const Digest& digest) {
  open_.reset();
  records_bytes_ = 0;
  holds_records_ = false;
  if (auto written = replace_log(log_file_, header_bytes(file, digest)); !written) return written;
  auto opened = files::AppendFile::open(log_file_);
  if (!opened) return std::unexpected(code_of(opened.error()));
  open_ = std::make_unique<Open>(Open{std::move(*opened)});
  return {};
}

bool ChangeLog::active() const { return open_ != nullptr; }

void ChangeLog::count_from_here() {
  records_bytes_ = 0;
  if (!open_) return;
  std::string mark;
  frame(mark, kCounted, {});
  // Without the mark a start counts those records as growth: a fold comes sooner, nothing is lost.
  (void)open_->file.append(mark);
}

std::uint64_t ChangeLog::records_bytes() const { return records_bytes_; }

std::expected<void, std::error_code> ChangeLog::append(std::span<const std::string> records) {
  if (!open_) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  if (records.empty()) return {};
  std::string bytes;
  std::size_t size = 0;
  for (const std::string& record : records) size += kFrameBytes + 1 + record.size();
  bytes.reserve(size);
  for (const std::string& record : records) frame(bytes, kRecord, record);
  if (auto appended = open_->file.append(bytes); !appended) return std::unexpected(code_of(appended.error()));
  records_bytes_ += bytes.size();
  holds_records_ = true;
  return {};
}

std::expected<void, std::error_code> ChangeLog::mark(const Digest& next) {
  if (!open_) return {};
  // Marked first: once the file holds `next`, a load knows the records before the mark are in it.
  std::string marker;
  frame(marker, kMarker, digest_text(next));
  if (auto appended = open_->file.append(marker); !appended) {
    // Without the mark the file must not change: a load would apply the records again.
    return std::unexpected(code_of(appended.error()));
  }
  records_bytes_ += marker.size();
  return {};
}

std::expected<void, std::error_code> ChangeLog::fold(std::string_view text, bool keep_log) {
  const Digest next = digest_of(text);
  if (auto marked = mark(next); !marked) return marked;
  if (!go_on_after(FoldStep::marked)) return {};
  if (auto saved = jsonfile::save_json_file(store_file_, text); !saved) return std::unexpected(saved.error());
  return after_file_written(next, keep_log);
}

std::expected<std::uint64_t, std::error_code> ChangeLog::fold_laid_out(const jsonfile::LayOut& lay_out,
                                                                       std::uint64_t keep_log_from_bytes,
                                                                       json::Writer::Form form) {
  // The digest is taken as the text goes to the file's temporary, and the log marked once it is
  // all there, before the file changes.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  bool hashing = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::uint64_t size = 0;
  Digest next{};
  bool stopped = false;
  const jsonfile::LaidOutSteps steps{
      .each_piece =
          [&](std::string_view piece) {
            size += piece.size();
            if (hashing) hashing = EVP_DigestUpdate(context.get(), piece.data(), piece.size()) == 1;
          },
      .before_replacing = [&]() -> std::expected<void, std::error_code> {
        std::array<unsigned char, EVP_MAX_MD_SIZE> full{};
        unsigned int length = 0;
        if (hashing && EVP_DigestFinal_ex(context.get(), full.data(), &length) == 1 && length >= next.size())
          std::memcpy(next.data(), full.data(), next.size());
        if (auto marked = mark(next); !marked) return marked;
        if (go_on_after(FoldStep::marked)) return {};
        stopped = true;
        return std::unexpected(std::make_error_code(std::errc::interrupted));
      }};
  auto saved = jsonfile::save_json_file_laid_out(store_file_, form, lay_out, steps);
  if (stopped) return size;
  if (!saved) return std::unexpected(saved.error());
  if (auto after = after_file_written(next, size >= keep_log_from_bytes); !after) return std::unexpected(after.error());
  return size;
}

std::expected<void, std::error_code> ChangeLog::after_file_written(const Digest& next, bool keep_log) {
  open_.reset();
  records_bytes_ = 0;
  if (!go_on_after(FoldStep::file_written)) return {};
  if (keep_log) {
    // A file whose identity cannot be read is named by its digest alone.
    const files::FileIdentity file = files::file_identity(store_file_).value_or(files::FileIdentity{});
    if (auto restarted = restart(file, next); !restarted) {
      // The file is saved; the log is left where it stands (its mark names the new content) and
      // the next save is a whole one again.
      change_log_log().warn("{} non recommencé : {}", utf8_lossy(log_file_.native()), restarted.error().message());
      open_.reset();
    }
  } else {
    std::error_code ignored;
    fs::remove(log_file_, ignored);
    holds_records_ = false;
  }
  (void)go_on_after(FoldStep::log_restarted);
  return {};
}

bool whole_save_due(const FoldPolicy& policy, const ChangeLog& log, std::uint64_t file_bytes,
                    std::uint64_t last_fold_ms, std::uint64_t now_ms, bool force) {
  if (force || !log.active() || file_bytes < policy.log_above_bytes) return true;
  const std::uint64_t logged = log.records_bytes();
  if (logged >= file_bytes) return true;
  const bool old_enough = now_ms < last_fold_ms || now_ms - last_fold_ms >= policy.fold_every_ms;
  return old_enough && logged * std::max<std::uint64_t>(policy.fold_divisor, 1) >= file_bytes;
}

std::expected<void, std::error_code> LoggedFile::write_whole(std::string_view text, const FoldPolicy& policy,
                                                             std::uint64_t now_ms) {
  auto written = log.fold(text, text.size() >= policy.log_above_bytes);
  if (!written) {
    whole_next = true;
    return written;
  }
  file_bytes = text.size();
  last_fold_ms = now_ms;
  whole_next = false;
  return {};
}

std::expected<void, std::error_code> LoggedFile::write_whole_laid_out(const jsonfile::LayOut& lay_out,
                                                                      const FoldPolicy& policy, std::uint64_t now_ms,
                                                                      json::Writer::Form form) {
  auto written = log.fold_laid_out(lay_out, policy.log_above_bytes, form);
  if (!written) {
    whole_next = true;
    return std::unexpected(written.error());
  }
  file_bytes = *written;
  last_fold_ms = now_ms;
  whole_next = false;
  return {};
}

std::expected<void, std::error_code> LoggedFile::write_records(std::span<const std::string> records) {
  auto written = log.append(records);
  if (!written) whole_next = true;
  return written;
}

namespace detail {
void warn_unread_record(const fs::path& path, std::string_view error) {
  change_log_log().warn("{} : journal lu jusqu'à un enregistrement illisible ({})", utf8_lossy(path.native()), error);
}
}  // namespace detail

}  // namespace trovalen::change_log
