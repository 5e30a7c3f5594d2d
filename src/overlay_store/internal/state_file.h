// The state files that the live keeps changing (goals, word boards): a store marks itself dirty
// under its own lock, and a save copies the content under that lock, then writes without it, so
// the live is never held up by the disk. One save of a file runs at a time.
#pragma once

#include "base/json.h"
#include "base/json_mapping.h"
#include "base/jsonfile.h"
#include "base/locked.h"
#include "base/text.h"

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::overlay_store::internal {

// A state file's reading error with its place: the syntax error as the parser writes it, a value
// that does not read as "{path} : {message} at line {} column {}".
inline std::string read_error_text(const json::ReadError& error) {
  if (error.syntax) return error.to_string();
  return error.to_string() + " at line " + std::to_string(error.position.line) + " column " +
         std::to_string(error.position.column);
}

// Writes the content's file when `dirty` is set: the flag is cleared and the file part copied
// (`copy`) under the store's lock, the text made (`to_text`) and written outside it; a failure
// sets the flag again so the next save retries. `Content` has a member `bool dirty`.
template <class Content, class Copy, class ToText>
std::expected<void, std::string> save_when_dirty(std::mutex& save_mutex, Locked<Content>& store,
                                                 const std::filesystem::path& path, Copy&& copy, ToText&& to_text) {
  std::lock_guard saving(save_mutex);
  auto file = store.with([&](Content& content) -> std::optional<decltype(copy(content))> {
    if (!std::exchange(content.dirty, false)) return std::nullopt;
    return copy(content);
  });
  if (!file) return {};
  auto saved = jsonfile::save_json_file(path, to_text(*file));
  if (saved) return {};
  store.with([](Content& content) { content.dirty = true; });
  return std::unexpected(saved.error().message());
}

// Reads a state file with the stores' contract (a damaged file set aside, its ".bak" taken
// back, one notice); a byte-order mark before the text is read over. `parse` gives the file's
// record or the reason it is unreadable. Nothing when there is no usable file.
template <class File, class Parse>
jsonfile::StoreLoad<File> load_state_file(const std::filesystem::path& path, Parse&& parse) {
  return jsonfile::load_store_value<File>(path, {}, [&](std::string_view text) -> std::expected<File, std::string> {
    return parse(without_byte_order_mark(text));
  });
}

}  // namespace trovalen::overlay_store::internal
