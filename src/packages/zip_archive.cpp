#include "packages/zip_archive.h"

#include "base/files.h"
#include "base/saturating.h"
#include "base/text.h"

#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace trovalen::packages {
namespace {

namespace fs = std::filesystem;

// Decodes one UTF-8 sequence at `at`; nothing for an invalid one.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) {
    ++at;
    return first;
  }
  std::size_t need = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    need = 1;
    value = first & 0x1F;
    minimum = 0x80;
  } else if (first >= 0xE0 && first <= 0xEF) {
    need = 2;
    value = first & 0x0F;
    minimum = 0x800;
  } else if (first >= 0xF0 && first <= 0xF4) {
    need = 3;
    value = first & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + need >= text.size()) return std::nullopt;
  for (std::size_t k = 1; k <= need; ++k) {
    const unsigned char next = byte(at + k);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = value << 6 | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  at += need + 1;
  return value;
}

bool forbidden_character(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case U'"':
    case U'*':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|': return true;
    default: return false;
  }
}

// Whether a component names one of the devices that Windows opens whatever the extension ("nul",
// "NUL.txt", "com1.tar.gz").
bool names_device(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  const std::string lower = ascii_lower(stem);
  static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (std::string_view device : kPlain) {
    if (lower == device) return true;
  }
  if (lower.size() < 4 || (!lower.starts_with("com") && !lower.starts_with("lpt"))) return false;
  const std::string_view number = std::string_view(lower).substr(3);
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  // The superscript digits one, two and three count as digits there.
  return number == "\u00b9" || number == "\u00b2" || number == "\u00b3";
}

bool safe_component(std::string_view component, const ExtractLimits& limits) {
  if (component.empty() || component.size() > limits.max_component_bytes) return false;
  if (component == "." || component == "..") return false;
  if (component.ends_with(' ') || component.ends_with('.')) return false;
  std::size_t at = 0;
  while (at < component.size()) {
    const auto c = next_code_point(component, at);
    if (!c || forbidden_character(*c)) return false;
  }
  return !names_device(component);
}

// The components of a name without its trailing slashes.
std::vector<std::string_view> components_of(std::string_view name) {
  while (name.ends_with('/')) name.remove_suffix(1);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

ExtractFailure fail(ExtractFailureKind kind, std::string name = {}, std::string detail = {}) {
  return ExtractFailure{kind, std::move(name), std::move(detail)};
}

struct EntryPlan {
  zip_uint64_t index = 0;
  std::string name;
  std::uint64_t size = 0;
  bool folder = false;
};

bool is_symbolic_link(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  if (system != ZIP_OPSYS_UNIX) return false;
  const auto mode = static_cast<mode_t>(attributes >> 16);
  return S_ISLNK(mode);
}

fs::path target_of(const fs::path& root, std::string_view name) {
  fs::path path = root;
  for (std::string_view part : components_of(name)) path /= fs::path(std::string(part));
  return path;
}

}  // namespace

bool is_safe_entry_name(std::string_view name, const ExtractLimits& limits) {
  if (name.empty()) return false;
  if (name.ends_with('/')) name.remove_suffix(1);
  if (name.empty() || name.size() > limits.max_name_bytes) return false;
  std::size_t start = 0;
  for (;;) {
    const auto slash = name.find('/', start);
    const std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!safe_component(part, limits)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::expected<std::uint64_t, ExtractFailure> extract_zip(const fs::path& archive_path, const fs::path& target,
                                                         const std::atomic<bool>* cancel,
                                                         const ExtractProgress& progress, const ExtractLimits& limits) {
  auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_acquire); };
  std::FILE* file = std::fopen(archive_path.c_str(), "rb");
  if (file == nullptr) {
    return std::unexpected(
        fail(ExtractFailureKind::open_failed, {}, files::cause_text(std::error_code(errno, std::generic_category()))));
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (source == nullptr) {
    std::fclose(file);
    zip_error_fini(&error);
    return std::unexpected(fail(ExtractFailureKind::not_zip));
  }
  Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return std::unexpected(fail(ExtractFailureKind::not_zip));
  }

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count <= 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
    return std::unexpected(fail(ExtractFailureKind::entry_count));
  }

  // First pass: every entry is looked at before anything is written.
  std::vector<EntryPlan> plan;
  plan.reserve(static_cast<std::size_t>(count));
  std::set<std::string, std::less<>> seen;
  std::uint64_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_COMP_METHOD) == 0) {
      return std::unexpected(fail(ExtractFailureKind::entry_unreadable));
    }
    std::string name = stat.name;
    if (!is_safe_entry_name(name, limits) || is_symbolic_link(archive.get(), index)) {
      return std::unexpected(fail(ExtractFailureKind::unsafe_name, std::move(name)));
    }
    if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
      return std::unexpected(fail(ExtractFailureKind::method, std::move(name)));
    }
    std::string_view bare = name;
    while (bare.ends_with('/')) bare.remove_suffix(1);
    if (!seen.insert(to_lower_unicode(bare)).second) {
      return std::unexpected(fail(ExtractFailureKind::duplicate, std::move(name)));
    }
    total = add_saturating(total, static_cast<std::uint64_t>(stat.size));
    const bool folder = name.ends_with('/');
    plan.push_back(EntryPlan{index, std::move(name), static_cast<std::uint64_t>(stat.size), folder});
  }
  if (total > limits.max_total_bytes) return std::unexpected(fail(ExtractFailureKind::too_large));

  std::error_code ec;
  if (!files::make_folders(target, ec) || ec) {
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    return std::unexpected(fail(ExtractFailureKind::staging, {}, files::cause_text(ec)));
  }
  if (progress) progress(0, total);

  // Second pass: the writing.
  std::vector<char> buffer(limits.copy_buffer_bytes);
  std::uint64_t done = 0;
  for (const EntryPlan& entry : plan) {
    if (cancelled()) return std::unexpected(fail(ExtractFailureKind::cancelled));
    Entry data(zip_fopen_index(archive.get(), entry.index, 0));
    if (!data) return std::unexpected(fail(ExtractFailureKind::entry_unreadable, entry.name));
    const fs::path path = target_of(target, entry.name);
    if (entry.folder) {
      files::make_folders(path, ec);
      if (ec) return std::unexpected(fail(ExtractFailureKind::write, entry.name, files::cause_text(ec)));
      continue;
    }
    files::make_folders(path.parent_path(), ec);
    if (ec) return std::unexpected(fail(ExtractFailureKind::write, entry.name, files::cause_text(ec)));
    auto writer = files::FileWriter::create(path, {.durability = files::Durability::cached});
    if (!writer) return std::unexpected(fail(ExtractFailureKind::create_file, entry.name, writer.error().detail));
    std::uint64_t read_bytes = 0;
    for (;;) {
      const zip_int64_t read = zip_fread(data.get(), buffer.data(), buffer.size());
      if (read < 0) return std::unexpected(fail(ExtractFailureKind::damaged, entry.name));
      if (read == 0) break;
      if (read_bytes + static_cast<std::uint64_t>(read) > entry.size) {
        return std::unexpected(fail(ExtractFailureKind::damaged, entry.name));
      }
      read_bytes += static_cast<std::uint64_t>(read);
      if (auto written = writer->append(std::string_view(buffer.data(), static_cast<std::size_t>(read))); !written) {
        return std::unexpected(fail(ExtractFailureKind::write, entry.name, written.error().detail));
      }
      done += static_cast<std::uint64_t>(read);
      if (progress) progress(done, total);
      if (cancelled()) return std::unexpected(fail(ExtractFailureKind::cancelled));
    }
    if (read_bytes != entry.size) return std::unexpected(fail(ExtractFailureKind::damaged, entry.name));
    if (auto finished = writer->finish(); !finished) {
      return std::unexpected(fail(ExtractFailureKind::write, entry.name, finished.error().detail));
    }
  }
  if (progress) progress(total, total);
  return done;
}

}  // namespace trovalen::packages
