// A small file system of a test's own, for what the program does on a full disk or a read-only
// one: a tmpfs mounted in a mount namespace that only a child process of the test sees (with a
// user namespace around it when the test does not run as root), so that it never shows on the
// machine and goes with that process whatever the test's end.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace trovalen::testing {

// In a child process just forked (single-threaded, as after fork): enters a mount namespace of its
// own and mounts there, at the existing folder `where`, a tmpfs of `size_bytes`. Why it could not
// (a system or a container that refuses namespaces or mounts), if it could not.
[[nodiscard]] std::optional<std::string> enter_small_file_system(const std::filesystem::path& where,
                                                                 std::uintmax_t size_bytes);

// Makes the file system mounted at `where` read-only (what it holds stays); why it could not.
[[nodiscard]] std::optional<std::string> make_read_only(const std::filesystem::path& where);

// Writes `file` until the file system that holds it has no room left, not one byte more.
void fill_up(const std::filesystem::path& file);

// Runs `body` in a child process on a file system of `size_bytes` at `where` (an existing folder,
// empty: the test's side sees nothing of what the child puts there) and gives what `body` returned
// (followed by how the child ended, when it crashed), or why no such file system could be made
// here. `body` runs after fork: it reports in its result rather than through the test's checks,
// which would not reach the test.
[[nodiscard]] std::expected<std::string, std::string> run_on_small_file_system(
    const std::filesystem::path& where, std::uintmax_t size_bytes, const std::function<std::string()>& body);

}  // namespace trovalen::testing
