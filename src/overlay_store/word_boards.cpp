#include "overlay_store/word_boards.h"

#include "base/json.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "overlay_store/internal/state_file.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;

constexpr auto word_boards_log = logging::logger<"trovalen_app::overlays_v2::word_boards">;

constexpr std::array<std::string_view, 4> kEntryKeys = {"id", "nick", "total", "at"};
constexpr std::array<std::string_view, 1> kBoardOptionalKeys = {"ends_at"};

// Entries given twice under one id (a file edited by hand, or written by an older version) are
// made one: otherwise the index, which keeps one position per id, would never match the entries
// and be rebuilt on every hit, and evicting one twin would unmap the other.
void merge_repeated_ids(std::vector<WordEntry>& entries) {
  std::unordered_map<std::string_view, std::size_t> first;
  first.reserve(entries.size());
  std::vector<WordEntry> merged;
  merged.reserve(entries.size());
  for (auto& entry : entries) {
    auto at = first.find(entry.id);
    if (at == first.end()) {
      merged.push_back(std::move(entry));
      // Reserved: the growth of `merged` never moves the id the key views.
      first.emplace(merged.back().id, merged.size() - 1);
      continue;
    }
    WordEntry& kept = merged[at->second];
    kept.total = add_saturating(kept.total, entry.total);
    if (entry.at > kept.at) {
      kept.at = entry.at;
      if (!entry.nick.empty()) kept.nick = std::move(entry.nick);
    }
  }
  entries = std::move(merged);
}

// The position of the entry to evict: the smallest total, then the largest `at`, then the first.
std::size_t weakest_entry(const std::vector<WordEntry>& entries) {
  std::size_t weakest = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const auto& a = entries[i];
    const auto& w = entries[weakest];
    if (a.total < w.total || (a.total == w.total && a.at > w.at)) weakest = i;
  }
  return weakest;
}

}  // namespace

json::RecordForm json_record_form(json::MapTag, const WordEntry*) { return {.required = kEntryKeys}; }
json::RecordForm json_record_form(json::MapTag, const WordState*) { return {.omitted_when_empty = kBoardOptionalKeys}; }

std::expected<WordsFile, std::string> parse_words_file(std::string_view text) {
  auto file = json::read_document<WordsFile>(text);
  if (!file) return std::unexpected(internal::read_error_text(file.error()));
  return std::move(*file);
}

std::string write_words_file(const WordsFile& file) { return json::to_pretty_json(file); }

bool ranks_before(const WordEntry& a, const WordEntry& b) noexcept {
  return a.total != b.total ? a.total > b.total : a.at < b.at;
}

void rebuild_word_index(WordState& board) {
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(board.entries.size());
  for (std::size_t i = 0; i < board.entries.size(); ++i) index.insert_or_assign(board.entries[i].id, i);
  board.index = std::move(index);
}

void load_word_board(WordState& board) {
  merge_repeated_ids(board.entries);
  if (board.entries.size() > kMaxWordEntries) {
    std::stable_sort(board.entries.begin(), board.entries.end(), ranks_before);
    board.entries.resize(kMaxWordEntries);
  }
  for (const auto& entry : board.entries) board.seq = std::max(board.seq, entry.at);
  rebuild_word_index(board);
}

void record_word_hit(WordState& board, std::string_view viewer_key, std::string_view nick,
                     std::optional<std::string_view> avatar, std::uint64_t count) {
  if (board.index.size() != board.entries.size()) rebuild_word_index(board);
  board.seq = add_saturating(board.seq, 1);
  std::string clean_nick = sanitize_text(nick, kWordNickChars);
  std::optional<std::string> picture = avatar ? gifts::tiktok_cdn_image_url(*avatar) : std::nullopt;

  if (auto found = board.index.find(std::string(viewer_key)); found != board.index.end()) {
    WordEntry& entry = board.entries[found->second];
    if (!clean_nick.empty()) entry.nick = std::move(clean_nick);
    if (picture) entry.avatar = std::move(picture);
    entry.total = add_saturating(entry.total, count);
    entry.at = board.seq;
    return;
  }
  board.entries.push_back(WordEntry{.id = std::string(viewer_key),
                                    .nick = std::move(clean_nick),
                                    .avatar = std::move(picture),
                                    .total = count,
                                    .at = board.seq});
  board.index.insert_or_assign(board.entries.back().id, board.entries.size() - 1);

  while (board.entries.size() > kMaxWordEntries) {
    const std::size_t evicted = weakest_entry(board.entries);
    board.index.erase(board.entries[evicted].id);
    if (evicted + 1 != board.entries.size()) {
      board.entries[evicted] = std::move(board.entries.back());
      board.index.insert_or_assign(board.entries[evicted].id, evicted);
    }
    board.entries.pop_back();
  }
}

WordState& word_board_entry(WordBoards& boards, const std::string& overlay_id) { return boards.boards[overlay_id]; }

WordBoardStore::WordBoardStore(fs::path path, WordBoards boards, async::ChangeSignal changes)
    : path_(std::move(path)), boards_(std::move(boards)), changes_(std::move(changes)) {}

void WordBoardStore::notify_if_marked() {
  if (boards_.with([](const WordBoards& boards) { return boards.dirty; })) changes_.notify();
}

bool WordBoardStore::forget_word_board(std::string_view overlay_id) {
  return with([&](WordBoards& boards) {
    const auto found = boards.boards.find(std::string(overlay_id));
    if (found == boards.boards.end()) return false;
    boards.boards.erase(found);
    boards.dirty = true;
    return true;
  });
}

void WordBoardStore::stop_word_board_round(std::string_view overlay_id) {
  with([&](WordBoards& boards) {
    const auto found = boards.boards.find(std::string(overlay_id));
    if (found == boards.boards.end() || !found->second.ends_at) return;
    found->second.ends_at.reset();
    boards.dirty = true;
  });
}

std::expected<void, std::string> WordBoardStore::save_if_changed() {
  return internal::save_when_dirty(
      save_mutex_, boards_, path_,
      [](const WordBoards& content) {
        WordsFile file;
        for (const auto& [id, board] : content.boards) {
          WordState copy{.key = board.key, .entries = board.entries, .seq = board.seq, .ends_at = board.ends_at};
          file.boards.emplace(id, std::move(copy));
        }
        return file;
      },
      [](const WordsFile& file) { return write_words_file(file); });
}

LoadedWordBoards load_word_boards(const fs::path& data_folder, async::ChangeSignal changes) {
  const fs::path path = data_folder / kWordBoardsFileName;
  auto loaded = internal::load_state_file<WordsFile>(path, parse_words_file);
  WordBoards boards;
  if (loaded.value) {
    boards.boards = std::move(loaded.value->boards);
    for (auto& [id, board] : boards.boards) load_word_board(board);
  }
  LoadedWordBoards result{std::make_shared<WordBoardStore>(path, std::move(boards), std::move(changes)),
                          std::move(loaded.notice)};
  // The damaged file was set aside: without a write the next start would find no file at all.
  if (loaded.value && loaded.from_backup) {
    result.store->with([](WordBoards& content) { content.dirty = true; });
    if (auto saved = result.store->save_if_changed(); !saved) {
      word_boards_log().warn("{}: tableaux de mots repris non enregistrés : {}", path.string(), saved.error());
    }
  }
  return result;
}

}  // namespace trovalen::overlay_store
