#include "giftboards/boards.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/shared_helpers.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace trovalen::giftboards {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;

// The registry's viewers by the time they were seen, from one sort of their keys copied side by
// side: a tree filled one viewer at a time would compare keys scattered over the heap at every
// step (all of them, when a live's viewers share one time).
void fill_by_seen(TallyState& tallies) {
  struct Seen {
    std::uint64_t at = 0;
    std::string_view key;
    const SharedText* text = nullptr;
  };
  std::size_t bytes = 0;
  for (const auto& [key, info] : tallies.viewers) bytes += key.view().size();
  std::string keys;
  keys.reserve(bytes);
  std::vector<Seen> order;
  order.reserve(tallies.viewers.size());
  for (const auto& [key, info] : tallies.viewers) {
    const std::string_view text = key.view();
    order.push_back(Seen{info.seen_ms, std::string_view(keys.data() + keys.size(), text.size()), &key});
    keys.append(text);
  }
  std::sort(order.begin(), order.end(), [](const Seen& a, const Seen& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.key < b.key;
  });
  for (const Seen& seen : order) tallies.by_seen.emplace_hint(tallies.by_seen.end(), seen.at, *seen.text);
}

constexpr std::array<std::string_view, 2> kSortNames{"pieces", "combo"};
constexpr std::array<std::string_view, 2> kPeriodNames{"perso", "toujours"};
constexpr std::array<std::string_view, 10> kLookNames{"podium",  "verre",   "neon",   "bandeau", "cartes",
                                                      "tableau", "cartoon", "arcade", "bonbon",  "or"};
constexpr auto boards_log = logging::logger<"trovalen_app::giftboards">;
constexpr std::string_view kDefaultAccent = "#f5c542";

using Fields = std::vector<const bj::value*>;

// The record's members by name, from an object or an array of its values in order.
std::expected<Fields, json::MapError> fields_of(const bj::value& value, std::initializer_list<std::string_view> names) {
  Fields out;
  if (const auto* object = value.if_object()) {
    for (std::string_view name : names) out.push_back(object->if_contains(name));
    return out;
  }
  if (const auto* array = value.if_array()) {
    if (array->size() > names.size()) {
      return std::unexpected(json::MapError{
          fmt::format("liste trop longue : {} valeurs au plus, pas {}", names.size(), array->size()), {}});
    }
    for (std::size_t i = 0; i < names.size(); ++i) out.push_back(i < array->size() ? &(*array)[i] : nullptr);
    return out;
  }
  return std::unexpected(json::kind_mismatch("un objet ou une liste", value));
}

template <class T>
std::expected<void, json::MapError> read_uint(const bj::value* value, std::string_view name, T& into) {
  if (!value) return {};
  std::uint64_t n = 0;
  if (value->is_uint64()) {
    n = value->get_uint64();
  } else if (value->is_int64() && value->get_int64() >= 0) {
    n = static_cast<std::uint64_t>(value->get_int64());
  } else {
    return std::unexpected(std::move(json::kind_mismatch("un nombre entier positif ou nul", *value).in_key(name)));
  }
  if (n > std::numeric_limits<T>::max()) {
    return std::unexpected(json::MapError{
        fmt::format("il faut un nombre entier entre 0 et {}, pas {}", std::uint64_t{std::numeric_limits<T>::max()}, n),
        std::string(name)});
  }
  into = static_cast<T>(n);
  return {};
}

std::expected<void, json::MapError> read_text(const bj::value* value, std::string_view name, std::string& into) {
  if (!value) return {};
  if (!value->is_string()) return std::unexpected(std::move(json::kind_mismatch("un texte", *value).in_key(name)));
  into = std::string(value->get_string());
  return {};
}

std::expected<void, json::MapError> read_bool(const bj::value* value, std::string_view name, bool& into) {
  if (!value) return {};
  if (!value->is_bool()) return std::unexpected(std::move(json::kind_mismatch("vrai ou faux", *value).in_key(name)));
  into = value->get_bool();
  return {};
}

// An enumeration word, or an object {"word": null}; an unknown word gives the fallback.
template <class E, std::size_t N>
std::expected<void, json::MapError> read_enum(const bj::value* value, std::string_view name,
                                              const std::array<std::string_view, N>& names, E fallback, E& into) {
  if (!value) return {};
  std::string_view word;
  if (value->is_string()) {
    word = value->get_string();
  } else if (const auto* object = value->if_object();
             object && object->size() == 1 && object->begin()->value().is_null()) {
    word = object->begin()->key();
  } else {
    return std::unexpected(std::move(json::kind_mismatch("un texte", *value).in_key(name)));
  }
  into = fallback;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == word) into = static_cast<E>(i);
  }
  return {};
}

#define GB_TRY(expr) \
  if (auto ok_ = (expr); !ok_) return std::unexpected(ok_.error())

bool hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool valid_key(std::string_view key) {
  if (key.size() != 8) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string new_short_id() { return fmt::format("{:08x}", static_cast<std::uint32_t>(commands::random_u64())); }

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    if (trim_white_space(text.substr(i, len)).empty()) return true;
    i += len;
  }
  return false;
}

}  // namespace

std::string_view sort_name(BoardSort sort) { return kSortNames[static_cast<std::size_t>(sort)]; }
std::string_view period_name(BoardPeriod period) { return kPeriodNames[static_cast<std::size_t>(period)]; }
std::string_view look_name(BoardLook look) { return kLookNames[static_cast<std::size_t>(look)]; }

bool is_day_key(std::string_view text) noexcept {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::expected<Settings, json::MapError> read_settings(const bj::value& value) {
  auto f = fields_of(
      value, {"top", "sort", "periode", "from", "to", "look", "accent", "title", "duration_s", "viewer_cooldown_s"});
  if (!f) return std::unexpected(f.error());
  Settings s;
  GB_TRY(read_uint((*f)[0], "top", s.top));
  GB_TRY(read_enum((*f)[1], "sort", kSortNames, BoardSort::combo, s.sort));
  GB_TRY(read_enum((*f)[2], "periode", kPeriodNames, BoardPeriod::toujours, s.periode));
  GB_TRY(read_text((*f)[3], "from", s.from));
  GB_TRY(read_text((*f)[4], "to", s.to));
  GB_TRY(read_enum((*f)[5], "look", kLookNames, BoardLook::gold, s.look));
  GB_TRY(read_text((*f)[6], "accent", s.accent));
  GB_TRY(read_bool((*f)[7], "title", s.title));
  GB_TRY(read_uint((*f)[8], "duration_s", s.duration_s));
  GB_TRY(read_uint((*f)[9], "viewer_cooldown_s", s.viewer_cooldown_s));
  return s;
}

std::expected<Board, json::MapError> read_board(const bj::value& value) {
  auto f = fields_of(value, {"key", "gift_id", "gift_name", "command", "always"});
  if (!f) return std::unexpected(f.error());
  Board b;
  GB_TRY(read_text((*f)[0], "key", b.key));
  GB_TRY(read_uint((*f)[1], "gift_id", b.gift_id));
  GB_TRY(read_text((*f)[2], "gift_name", b.gift_name));
  GB_TRY(read_text((*f)[3], "command", b.command));
  GB_TRY(read_bool((*f)[4], "always", b.always));
  return b;
}

std::expected<BoardsFile, std::string> parse_boards_file(std::string_view text) {
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!value) return std::unexpected(value.error().to_string());
  auto f = fields_of(*value, {"settings", "boards"});
  if (!f) return std::unexpected(f.error().to_string());
  BoardsFile file;
  if ((*f)[0]) {
    auto settings = read_settings(*(*f)[0]);
    if (!settings) return std::unexpected(settings.error().in_key("settings").to_string());
    file.settings = std::move(*settings);
  }
  if (const bj::value* boards = (*f)[1]) {
    const auto* array = boards->if_array();
    if (!array) return std::unexpected(json::kind_mismatch("une liste", *boards).in_key("boards").to_string());
    for (std::size_t i = 0; i < array->size(); ++i) {
      auto board = read_board((*array)[i]);
      if (!board) return std::unexpected(board.error().in_index(i).in_key("boards").to_string());
      file.boards.push_back(std::move(*board));
    }
  }
  return file;
}

bj::value boards_file_json(const BoardsFile& file) { return json::to_json(file); }

Settings normalize_settings(Settings s) {
  s.top = std::clamp<std::uint8_t>(s.top, 1, 50);
  if (hex_colour(s.accent)) {
    s.accent = ascii_lower(s.accent);
  } else {
    s.accent = std::string(kDefaultAccent);
  }
  s.duration_s = std::clamp<std::uint32_t>(s.duration_s, 3, 60);
  s.viewer_cooldown_s = std::min<std::uint32_t>(s.viewer_cooldown_s, 600);
  if (s.periode == BoardPeriod::perso) {
    if (!is_day_key(s.from) || !is_day_key(s.to)) {
      s.periode = BoardPeriod::toujours;
    } else if (s.from > s.to) {
      std::swap(s.from, s.to);
    }
  }
  if (!is_day_key(s.from)) s.from.clear();
  if (!is_day_key(s.to)) s.to.clear();
  return s;
}

std::string default_command(std::string_view gift_name) {
  const std::string plain = to_nfkc(fold_text(gift_name));
  std::string command = "!";
  for (char c : plain) {
    if (command.size() == 20) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) command.push_back(c);
  }
  return command.size() == 1 ? std::string("!cadeau") : command;
}

std::string normalize_chat_command(std::string_view text, std::string_view fallback) {
  std::string command(trim_white_space(text));
  if (command.empty()) return std::string(fallback);
  if (command.starts_with("\xEF\xBC\x81")) command.replace(0, 3, "!");
  if (has_white_space(command) || char_count(command) > 20) return std::string(fallback);
  return command;
}

Board normalize_board(Board b) {
  if (!valid_key(b.key)) b.key = new_short_id();
  b.gift_name = sanitize_text(b.gift_name, 40);
  if (b.gift_name.empty()) b.gift_name = fmt::format("Cadeau n° {}", b.gift_id);
  b.command = normalize_chat_command(b.command, default_command(b.gift_name));
  return b;
}

BoardsFile gift_boards_snapshot(const GiftBoardsState& state) { return state.boards.snapshot(); }

std::optional<Board> gift_board_by_key(const GiftBoardsState& state, std::string_view key) {
  return state.boards.with([&](const BoardsFile& file) -> std::optional<Board> {
    for (const Board& board : file.boards) {
      if (board.key == key) return board;
    }
    return std::nullopt;
  });
}

std::expected<BoardsFile, std::string> save_gift_boards(GiftBoardsState& state, BoardsFile file) {
  // One save at a time, so that the file on disk and the boards in memory are the same save's.
  std::lock_guard save(state.save_lock);
  if (auto saved = jsonfile::save_json_file(state.path, json::to_pretty(boards_file_json(file))); !saved) {
    // The page shows the answer alone: the log keeps which file refused the change.
    const std::string cause = files::cause_text(saved.error());
    boards_log().warn("classement des cadeaux non enregistré dans {} : {}", state.path.string(), cause);
    return std::unexpected(fmt::format("Classement des cadeaux non enregistré : {}", cause));
  }
  state.boards.replace(file);
  state.on_saved.call(file);
  bump_gift_boards_revision(state);
  return file;
}

LoadedGiftBoards load_gift_boards(const fs::path& data_folder, std::shared_ptr<const Clock> clock,
                                  std::shared_ptr<const DayClock> dates) {
  LoadedGiftBoards loaded;
  auto state = std::make_shared<GiftBoardsState>(data_folder / "gift-boards.json", std::move(clock), std::move(dates));
  BoardsFile file;
  auto outcome = jsonfile::load_store(state->path, {.label = gift_file_label(data_folder, state->path)},
                                      [&](std::string_view text) -> std::expected<void, std::string> {
                                        auto parsed = parse_boards_file(text);
                                        if (!parsed) return std::unexpected(std::move(parsed.error()));
                                        file = std::move(*parsed);
                                        return {};
                                      });
  if (!outcome.loaded) file = BoardsFile{};
  if (outcome.notice) loaded.warnings.push_back(std::move(*outcome.notice));
  file.settings = normalize_settings(file.settings);
  if (file.boards.size() > kMaxBoards) file.boards.resize(kMaxBoards);
  for (Board& board : file.boards) board = normalize_board(std::move(board));
  const bool write_back = outcome.from_backup;

  TallyState tallies;
  tallies.base = data_folder / "gift-tallies";
  tallies.days =
      load_day_folder(data_folder, tallies.base / "days", loaded.warnings, &tallies.dirty_days, &tallies.day_logs);
  std::set<std::string> restored_tik360_days;
  // A stop between the two renames of a history import's swap leaves only the previous folder,
  // under its set-aside name: it is put back.
  if (std::error_code ignored;
      !fs::exists(tallies.base / "tik360-days", ignored) && fs::exists(tallies.base / "tik360-days.old", ignored)) {
    fs::rename(tallies.base / "tik360-days.old", tallies.base / "tik360-days", ignored);
  }
  tallies.tik360_days =
      load_day_folder(data_folder, tallies.base / "tik360-days", loaded.warnings, &restored_tik360_days);
  TallyRead imported = load_tally_file(data_folder, tallies.base / "imported.json");
  if (imported.warning) loaded.warnings.push_back(std::move(*imported.warning));
  tallies.imported = std::move(imported.tally);
  // What was taken back from a ".bak" has no file of its own any more (the damaged one was set
  // aside): it is written back now, or the next start would find nothing. The imported tallies
  // are written nowhere else; the counted days and the viewers go with the first pass below.
  const auto write_back_tally = [&](const fs::path& path, const Tally& tally) {
    if (auto saved = jsonfile::save_json_file(path, tally_to_json(tally)); !saved)
      boards_log().warn("{} non réécrit : {}", path.string(), saved.error().message());
  };
  if (imported.from_backup) write_back_tally(tallies.base / "imported.json", tallies.imported);
  for (const std::string& key : restored_tik360_days)
    write_back_tally(tallies.base / "tik360-days" / (key + ".json"), tallies.tik360_days.at(key));

  auto viewers = change_log::read_logged<ViewerRegistry>(
      tallies.base / "viewers.json", {.label = gift_file_label(data_folder, tallies.base / "viewers.json")},
      [](std::string_view text) { return parse_viewers_file(text); },
      [](ViewerRegistry& registry, std::string_view record) { return apply_viewers_record(registry, record); },
      tallies.fold_policy, state->clock->now_ms());
  tallies.viewers = std::move(viewers.value);
  if (viewers.notice) loaded.warnings.push_back(std::move(*viewers.notice));
  tallies.viewers_dirty = viewers.from_backup || viewers.file.whole_next;
  tallies.viewers_log.emplace(std::move(viewers.file));
  fill_by_seen(tallies);

  const bool write_back_tallies = !tallies.dirty_days.empty() || tallies.viewers_dirty;
  state->boards.replace(std::move(file));
  state->tallies.replace(std::move(tallies));
  if (write_back_tallies) {
    const std::uint64_t now = state->clock->now_ms();
    PendingCopies copies = state->tallies.with([&](TallyState& t) { return take_pending_copies(t, now); });
    const auto [base, policy] =
        state->tallies.with([](const TallyState& t) { return std::pair(t.base, t.fold_policy); });
    FailedWrites failed = write_pending(base, copies, policy, now);
    state->tallies.with([&](TallyState& t) { mark_failed(t, std::move(copies), std::move(failed)); });
  }
  // A board file taken back from its ".bak" is written in place of the one set aside.
  // A failure is logged by the save.
  if (write_back) (void)save_gift_boards(*state, gift_boards_snapshot(*state));
  loaded.state = std::move(state);
  return loaded;
}

#undef GB_TRY

}  // namespace trovalen::giftboards
