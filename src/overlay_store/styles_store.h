// The saved styles: looks the streamer keeps under a name (up to 50) to give to overlays again,
// in overlay-styles.json. The list is an immutable snapshot that readers take by reference; a
// change copies it, saves the copy and only then puts it in place, so memory never runs ahead of
// the file. The writers' lock orders whole changes and is held across the file write; the list
// lock is held only to take or replace the snapshot.
#pragma once

#include "overlay_store/style.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

class OverlayInstanceStore;

inline constexpr std::string_view kStylesFileName = "overlay-styles.json";
inline constexpr std::size_t kMaxSavedStyles = 50;
inline constexpr std::size_t kStyleNameLimitChars = 40;

struct SavedStyle {
  std::string id;
  std::string name;  // cleaned, never empty, unique ignoring case
  std::uint8_t design = 1;
  OverlayStyle style;
  std::uint64_t created_ms = 0;
  std::uint8_t dv = 2;
  friend bool operator==(const SavedStyle&, const SavedStyle&) = default;
};

using SavedStyleList = std::vector<SavedStyle>;
using SavedStyleSnapshot = std::shared_ptr<const SavedStyleList>;

// The entry's stored and exchanged form: id, name, design, style, created_ms, dv.
[[nodiscard]] Json write_saved_style(const SavedStyle& style);
[[nodiscard]] Json write_saved_styles(const SavedStyleList& styles);

// The name with every run of white space made one space, cleaned, cut to 40 characters and
// trimmed at the end; empty means no name.
[[nodiscard]] std::string clean_style_name(std::string_view text);

// Writes the list to overlay-styles.json (two-space pretty form); the error is the writer's text.
[[nodiscard]] std::expected<void, std::string> save_saved_styles(const std::filesystem::path& path,
                                                                 const SavedStyleList& styles);

class SavedStyleStore {
 public:
  SavedStyleStore(std::filesystem::path path, SavedStyleList styles);

  const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] SavedStyleSnapshot snapshot() const;
  [[nodiscard]] std::optional<SavedStyle> find(std::string_view id) const;

  // Saves the look under the cleaned name: the entry of the same name (ignoring case) is
  // overwritten in place, keeping its id and creation time; otherwise a new entry is added,
  // refused at 50. A design outside 1 to 78 is saved as 1.
  [[nodiscard]] std::expected<SavedStyle, std::string> save(std::string_view name, std::uint8_t design,
                                                            OverlayStyle style, std::uint64_t now_ms);
  // Gives the entry a new cleaned name that no other entry has (ignoring case).
  [[nodiscard]] std::expected<SavedStyle, std::string> rename(std::string_view id, std::string_view name);
  [[nodiscard]] std::expected<void, std::string> remove(std::string_view id);

 private:
  template <class T, class Edit>
  std::expected<T, std::string> change(Edit&& edit);

  std::filesystem::path path_;
  std::mutex writer_mutex_;
  mutable std::mutex list_mutex_;
  SavedStyleSnapshot list_;
};

struct LoadedStyles {
  std::shared_ptr<SavedStyleStore> store;
  std::optional<std::string> notice;
};

// Reads overlay-styles.json from the data folder: entries that do not read, clash with an earlier
// one or go beyond 50 are skipped, old design numbers renumbered. A damaged file gives way to its
// ".bak", which is then written back. Never fails.
[[nodiscard]] LoadedStyles load_saved_styles(const std::filesystem::path& data_folder);

// Gives the saved style's design and look to every overlay; the number of overlays changed.
[[nodiscard]] std::expected<std::size_t, std::string> apply_style_to_all(const SavedStyleStore& styles,
                                                                         OverlayInstanceStore& instances,
                                                                         std::string_view id);

}  // namespace trovalen::overlay_store
