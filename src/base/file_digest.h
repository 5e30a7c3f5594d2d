// The SHA-256 digest of a file's content, read piece by piece (files of hundreds of megabytes are
// never held whole): from its path, or from a descriptor already open on it, so that what was
// hashed is what the caller then uses even if the path is swapped meanwhile.
#pragma once

#include "base/files.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>

namespace trovalen {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of the file at `path`, read in pieces of 8 KiB.
[[nodiscard]] std::expected<Sha256Digest, files::FileError> file_sha256(const std::filesystem::path& path);

// The digest of what remains to read from an open descriptor (from its offset to its end); the
// descriptor stays open, its offset at the end.
[[nodiscard]] std::expected<Sha256Digest, files::FileError> descriptor_sha256(int descriptor);

}  // namespace trovalen
