// The extraction of a downloaded zip archive into a fresh folder. The archive comes from the
// network, so a first pass looks at every entry and refuses the whole archive before anything is
// written when one entry could leave the folder, names a device, is a link, uses a compression
// other than stored and deflate, collides with another entry (letter case ignored) or when the
// archive is too large once unpacked; the second pass writes the entries, each checked against
// its declared size and its CRC-32, and stops promptly when asked to.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace trovalen::packages {

struct ExtractLimits {
  std::uint64_t max_entries = 60'000;
  std::uint64_t max_total_bytes = 8'589'934'592;  // the sum of the declared sizes
  std::size_t max_name_bytes = 400;
  std::size_t max_component_bytes = 200;
  std::size_t copy_buffer_bytes = 262'144;
};

// Whether an entry name (UTF-8 bytes) may be extracted: one trailing "/" ignored, 1 to
// `max_name_bytes` bytes, "/"-separated components that are neither empty, "." nor "..", at most
// `max_component_bytes` each, not ending with a space or a dot, without control characters or any
// of " * : < > ? \ |, and that do not name a device ("con", "nul", "com1"... whatever follows a
// dot), which Windows would open instead of a file.
[[nodiscard]] bool is_safe_entry_name(std::string_view name, const ExtractLimits& limits = {});

enum class ExtractFailureKind {
  open_failed,       // the archive file cannot be opened (`detail`)
  not_zip,           // not a readable zip archive
  entry_count,       // no entry, or more than the limit
  entry_unreadable,  // an entry's record or data cannot be opened
  unsafe_name,       // `name` fails the name rule, or is a symbolic link
  method,            // `name` uses a compression other than stored and deflate
  duplicate,         // `name` equals an earlier name once trailing slashes go and letters are lower-cased
  too_large,         // the declared sizes sum above the limit
  staging,           // the target folder cannot be created (`detail`)
  write,             // a folder cannot be created or a block written (`detail`)
  create_file,       // the file of `name` cannot be created (`detail`)
  damaged,           // the data of `name` cannot be read, fails its CRC-32, or is not its declared size
  cancelled,
};

struct ExtractFailure {
  ExtractFailureKind kind = ExtractFailureKind::not_zip;
  std::string name;
  std::string detail;
};

// Told the bytes written so far and the declared total, after every block.
using ExtractProgress = std::function<void(std::uint64_t done_bytes, std::uint64_t total_bytes)>;

// Extracts `archive` into `target`, which is created here (its parent must exist, it must not):
// the number of bytes written. `cancel`, when given, is looked at before each entry and after each
// block. On failure nothing is removed; a refusal of the first pass leaves nothing on disk.
[[nodiscard]] std::expected<std::uint64_t, ExtractFailure> extract_zip(const std::filesystem::path& archive,
                                                                       const std::filesystem::path& target,
                                                                       const std::atomic<bool>* cancel,
                                                                       const ExtractProgress& progress,
                                                                       const ExtractLimits& limits = {});

}  // namespace trovalen::packages
