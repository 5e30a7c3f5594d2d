// The cache file of a backup root: what the runs read of each kept backup's manifest (its
// summary), keyed by the folder's name and the manifest's size and time, so that the first run
// after a start need not read and parse every manifest again.
//
// Layout (integers little-endian): the 8 bytes "TZMCACH1", the payload's length (8 bytes), the
// SHA-256 of the payload (32 bytes), then the payload:
//   the media pool: a count (4), then each content's digest (32) and size (8), each once;
//   the media lists: a count (4), then for each list its runs of consecutive pool places: a count
//     (4), then each run's first place (4) and length (4);
//   the entries: a count (4), then for each: the folder's name, the manifest's size (8) and time
//     in nanoseconds (8), whether it is well formed (1), the version, the reason, created_ms (8),
//     the file count (8), the total bytes (8), its media list (4), its own files: a count (4) and
//     for each its path and size (8).
// Texts are a length (4) and their bytes. A file that does not read whole by these rules, or
// whose digest differs, is ignored.
#include "backup/manifest.h"
#include "base/files.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace trovalen::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCacheMagic = "TZMCACH1";
constexpr std::size_t kCacheHeaderBytes = 8 + 8 + 32;
// A run of a media list: `length` consecutive places of the pool from `first`.
constexpr std::size_t kRunBytes = 8;
constexpr std::size_t kMediaRefBytes = 32 + 8;

std::array<std::uint8_t, 32> cache_digest(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) digest.fill(0);
  return digest;
}

class CacheWriter {
 public:
  void u8(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void u32(std::uint32_t value) { little(value, 4); }
  void u64(std::uint64_t value) { little(value, 8); }
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    out_.append(value);
  }
  void bytes(const std::uint8_t* data, std::size_t size) { out_.append(reinterpret_cast<const char*>(data), size); }
  std::string take() { return std::move(out_); }

 private:
  void little(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
  std::string out_;
};

// Reads the payload; every read fails once one went past the end.
class CacheReader {
 public:
  explicit CacheReader(std::string_view bytes) : rest_(bytes) {}
  bool ok() const { return ok_; }
  bool done() const { return ok_ && rest_.empty(); }
  std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
  std::uint64_t u64() { return little(8); }
  std::string text() {
    const std::uint32_t size = u32();
    if (!ok_ || size > rest_.size()) return fail<std::string>();
    std::string value(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return value;
  }
  void bytes(std::uint8_t* data, std::size_t size) {
    if (!ok_ || size > rest_.size()) return (void)fail<int>();
    std::memcpy(data, rest_.data(), size);
    rest_.remove_prefix(size);
  }
  // A count of items of at least `item_bytes` each: refused when the rest cannot hold them.
  std::uint32_t count(std::size_t item_bytes) {
    const std::uint32_t n = u32();
    if (!ok_ || (item_bytes != 0 && n > rest_.size() / item_bytes)) return fail<std::uint32_t>();
    return n;
  }

 private:
  std::uint64_t little(int size) {
    if (!ok_ || rest_.size() < static_cast<std::size_t>(size)) return fail<std::uint64_t>();
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(rest_[i])} << (8 * i);
    rest_.remove_prefix(static_cast<std::size_t>(size));
    return value;
  }
  template <class T>
  T fail() {
    ok_ = false;
    rest_ = {};
    return T{};
  }

  std::string_view rest_;
  bool ok_ = true;
};

struct MediaRefHash {
  std::size_t operator()(const ManifestSummary::MediaRef& ref) const {
    std::size_t part = 0;
    std::memcpy(&part, ref.digest.data(), sizeof(part));
    return part ^ (ref.size * 0x9e3779b97f4a7c15ULL);
  }
};

// One kept manifest as the file holds it.
struct CacheItem {
  std::string name;  // the backup folder's
  std::uint64_t size = 0;
  std::uint64_t modified_ns = 0;
  const ManifestSummary* summary = nullptr;
};

// The payload of the items given, their media lists written once each, as runs of places in one
// pool of the contents they name.
std::string cache_payload(const std::vector<CacheItem>& items) {
  std::vector<ManifestSummary::MediaRef> pool;
  std::unordered_map<ManifestSummary::MediaRef, std::uint32_t, MediaRefHash> places;
  std::unordered_map<const ManifestSummary::MediaList*, std::uint32_t> list_numbers;
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> list_runs;
  for (const CacheItem& item : items) {
    const ManifestSummary::MediaList* list = item.summary->media.get();
    if (list == nullptr || list_numbers.contains(list)) continue;
    list_numbers.emplace(list, static_cast<std::uint32_t>(list_runs.size()));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (const auto& ref : *list) {
      auto [found, added] = places.try_emplace(ref, static_cast<std::uint32_t>(pool.size()));
      if (added) pool.push_back(ref);
      const std::uint32_t place = found->second;
      if (!runs.empty() && runs.back().first + runs.back().second == place) {
        ++runs.back().second;
      } else {
        runs.emplace_back(place, 1);
      }
    }
    list_runs.push_back(std::move(runs));
  }

  CacheWriter out;
  out.u32(static_cast<std::uint32_t>(pool.size()));
  for (const auto& ref : pool) {
    out.bytes(ref.digest.data(), ref.digest.size());
    out.u64(ref.size);
  }
  out.u32(static_cast<std::uint32_t>(list_runs.size()));
  for (const auto& runs : list_runs) {
    out.u32(static_cast<std::uint32_t>(runs.size()));
    for (const auto& [first, length] : runs) {
      out.u32(first);
      out.u32(length);
    }
  }
  out.u32(static_cast<std::uint32_t>(items.size()));
  for (const CacheItem& item : items) {
    const ManifestSummary& summary = *item.summary;
    out.text(item.name);
    out.u64(item.size);
    out.u64(item.modified_ns);
    out.u8(summary.well_formed ? 1 : 0);
    out.text(summary.app_version);
    out.text(summary.reason);
    out.u64(static_cast<std::uint64_t>(summary.created_ms));
    out.u64(summary.file_count);
    out.u64(summary.total_bytes);
    out.u32(summary.media ? list_numbers.at(summary.media.get()) : std::numeric_limits<std::uint32_t>::max());
    out.u32(static_cast<std::uint32_t>(summary.own_files.size()));
    for (const auto& own : summary.own_files) {
      out.text(own.path);
      out.u64(own.size);
    }
  }
  return out.take();
}

}  // namespace

void ManifestCache::use_root(const fs::path& root) {
  if (root_ == root) return;
  root_ = root;
  loaded_ = 0;
  load_file(root);
  changed_ = false;
}

void ManifestCache::load_file(const fs::path& root) {
  auto file = files::read_file(root / kManifestCacheName);
  if (!file || file->size() < kCacheHeaderBytes) return;
  std::string_view bytes = *file;
  if (bytes.substr(0, kCacheMagic.size()) != kCacheMagic) return;
  CacheReader header(bytes.substr(kCacheMagic.size(), 8));
  const std::uint64_t payload_size = header.u64();
  if (payload_size != bytes.size() - kCacheHeaderBytes) return;
  const std::string_view payload = bytes.substr(kCacheHeaderBytes);
  const auto digest = cache_digest(payload);
  if (std::memcmp(digest.data(), bytes.data() + 16, digest.size()) != 0) return;

  CacheReader in(payload);
  std::vector<ManifestSummary::MediaRef> pool(in.count(kMediaRefBytes));
  for (auto& ref : pool) {
    in.bytes(ref.digest.data(), ref.digest.size());
    ref.size = in.u64();
  }
  std::vector<std::shared_ptr<const ManifestSummary::MediaList>> lists(in.count(4));
  for (auto& list : lists) {
    ManifestSummary::MediaList refs;
    const std::uint32_t runs = in.count(kRunBytes);
    for (std::uint32_t r = 0; r < runs && in.ok(); ++r) {
      const std::uint64_t first = in.u32();
      const std::uint64_t length = in.u32();
      if (first + length > pool.size()) return;
      refs.insert(refs.end(), pool.begin() + static_cast<std::ptrdiff_t>(first),
                  pool.begin() + static_cast<std::ptrdiff_t>(first + length));
    }
    list = shared_list(std::move(refs));
  }
  struct Taken {
    std::string key;
    Entry entry;
  };
  std::vector<Taken> taken;
  const std::uint32_t count = in.count(4 + 8 + 8);
  for (std::uint32_t e = 0; e < count && in.ok(); ++e) {
    const std::string name = in.text();
    const std::uint64_t size = in.u64();
    const std::uint64_t modified_ns = in.u64();
    ManifestSummary summary;
    summary.well_formed = in.u8() == 1;
    summary.app_version = in.text();
    summary.reason = in.text();
    summary.created_ms = static_cast<std::int64_t>(in.u64());
    summary.file_count = in.u64();
    summary.total_bytes = in.u64();
    const std::uint32_t list = in.u32();
    if (list != std::numeric_limits<std::uint32_t>::max()) {
      if (list >= lists.size()) return;
      summary.media = lists[list];
    }
    summary.own_files.resize(in.count(4 + 8));
    for (auto& own : summary.own_files) {
      own.path = in.text();
      own.size = in.u64();
    }
    // Only the folders a root can hold: a name that is not one is a damaged file.
    if (!in.ok() || !is_backup_folder_name(name)) return;
    taken.push_back(Taken{(root / name).native(),
                          Entry{size, modified_ns, std::make_shared<const ManifestSummary>(std::move(summary))}});
  }
  if (!in.done()) return;
  for (Taken& item : taken) {
    // What this process read itself is newer than what the file says.
    if (entries_.try_emplace(std::move(item.key), std::move(item.entry)).second) ++loaded_;
  }
}

std::expected<void, std::string> ManifestCache::save() {
  if (!root_ || !changed_) return {};
  std::vector<CacheItem> items;
  for (const auto& [key, entry] : entries_) {
    const fs::path folder(key);
    if (folder.parent_path() != *root_ || !entry.summary) continue;
    items.push_back(CacheItem{folder.filename().string(), entry.size, entry.modified_ns, entry.summary.get()});
  }
  // By name: dated names put the backups with the most alike media lists side by side.
  std::sort(items.begin(), items.end(), [](const CacheItem& a, const CacheItem& b) { return a.name < b.name; });
  const std::string payload = cache_payload(items);
  const auto digest = cache_digest(payload);
  CacheWriter header;
  header.u64(payload.size());
  std::string text(kCacheMagic);
  text += header.take();
  text.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  text += payload;
  const fs::path target = *root_ / kManifestCacheName;
  fs::path temporary = target;
  temporary += ".tmp";
  auto written = files::replace_file(target, temporary, text, {.durability = files::Durability::cached});
  if (!written) return std::unexpected(written.error().detail);
  changed_ = false;
  return {};
}

}  // namespace trovalen::backup
