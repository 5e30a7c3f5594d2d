#include "overlay_store/word_boards.h"

#include "base/json.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint64_t kMaxTotal = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kAvatar = "https://p16-sign.tiktokcdn.com/avatar.jpeg";

const WordEntry* word_entry_of(const WordState& board, std::string_view id) {
  for (const auto& entry : board.entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// A board of `count` viewers "v<i>" with total `total` and at i + 1, its seq at `count`.
WordState full_word_board(std::size_t count, std::uint64_t total) {
  WordState board;
  for (std::size_t i = 0; i < count; ++i) {
    board.entries.push_back(WordEntry{.id = fmt::format("v{}", i), .nick = "n", .total = total, .at = i + 1});
  }
  board.seq = count;
  return board;
}

TEST(RecordWordHit, CountsTheViewerAndKeepsWhatAnEmptyHitLacks) {
  WordState board;
  record_word_hit(board, "u1", "  Lina\x01 ", kAvatar, 3);
  ASSERT_EQ(board.entries.size(), 1u);
  EXPECT_EQ(board.entries[0],
            (WordEntry{.id = "u1", .nick = "Lina", .avatar = std::string(kAvatar), .total = 3, .at = 1}));
  EXPECT_EQ(board.seq, 1u);

  record_word_hit(board, "u1", "", std::nullopt, 2);
  record_word_hit(board, "u1", "", "http://example.com/a.png", 1);  // off the image CDN: no avatar
  EXPECT_EQ(board.entries[0],
            (WordEntry{.id = "u1", .nick = "Lina", .avatar = std::string(kAvatar), .total = 6, .at = 3}));

  record_word_hit(board, "@max", std::string(80, 'm'), "ftp://x", kMaxTotal - 10);
  record_word_hit(board, "@max", "Max", std::nullopt, 10);
  const WordEntry* max = word_entry_of(board, "@max");
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max->total, kMaxTotal);
  EXPECT_EQ(max->nick, "Max");
  EXPECT_EQ(max->avatar, std::nullopt);
  EXPECT_EQ(board.seq, 5u);
}

TEST(RecordWordHit, AFullBoardEvictsTheWeakestAndKeepsItsIndexInStep) {
  // Totals of 1 everywhere but the first viewer; the last one (v9999) is the most recently hit.
  WordState board = full_word_board(kMaxWordEntries, 1);
  board.entries[0].total = 5;

  record_word_hit(board, "new1", "", std::nullopt, 1);
  EXPECT_EQ(board.entries.size(), kMaxWordEntries);
  EXPECT_EQ(word_entry_of(board, "new1"), nullptr) << "a newcomer not above the smallest total goes at once";
  EXPECT_EQ(board.seq, kMaxWordEntries + 1);

  record_word_hit(board, "new2", "", std::nullopt, 2);
  EXPECT_EQ(word_entry_of(board, "v9999"), nullptr) << "the most recently hit of the smallest totals gives way";
  ASSERT_NE(word_entry_of(board, "new2"), nullptr);
  EXPECT_EQ(board.index.size(), board.entries.size());
  for (std::size_t i = 0; i < board.entries.size(); ++i) ASSERT_EQ(board.index.at(board.entries[i].id), i);

  // A hit of a known viewer goes to its entry through the index, without a new one.
  record_word_hit(board, "v0", "", std::nullopt, 1);
  EXPECT_EQ(word_entry_of(board, "v0")->total, 6u);
  EXPECT_EQ(board.entries.size(), kMaxWordEntries);
}

TEST(WordsFile, IsWrittenInItsKeyOrderAndReadBack) {
  WordsFile file;
  WordState& board = file.boards["b1"];
  board.key = "bonjour|bonne annee";
  board.seq = 12;
  board.entries = {WordEntry{.id = "u1", .nick = "Lina", .avatar = std::string(kAvatar), .total = 7, .at = 12},
                   WordEntry{.id = "u2", .nick = "Max", .total = 7, .at = 9}};
  file.boards["b2"].ends_at = 1'700'000'000'000;
  EXPECT_EQ(write_words_file(file), R"({
  "boards": {
    "b1": {
      "key": "bonjour|bonne annee",
      "entries": [
        {
          "id": "u1",
          "nick": "Lina",
          "total": 7,
          "at": 12
        },
        {
          "id": "u2",
          "nick": "Max",
          "total": 7,
          "at": 9
        }
      ],
      "seq": 12
    },
    "b2": {
      "key": "",
      "entries": [],
      "seq": 0,
      "ends_at": 1700000000000
    }
  }
})");
  EXPECT_TRUE(ranks_before(board.entries[1], board.entries[0])) << "Max reached 7 first";

  auto read = parse_words_file(write_words_file(file));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->boards.at("b1").entries[0].avatar, std::nullopt);
  EXPECT_EQ(read->boards.at("b1").entries[1], board.entries[1]);
  EXPECT_EQ(read->boards.at("b2").ends_at, 1'700'000'000'000u);
}

TEST(WordsFile, ReadsMissingKeysAsDefaultsAndRefusesBrokenFilesWithThePlace) {
  auto lenient = parse_words_file(R"({"boards": {"a": {"ends_at": null, "autre": 1}, "b": {"seq": 1},
                                      "b": {"key": "k"}}, "version": 3}  )");
  ASSERT_TRUE(lenient) << lenient.error();
  EXPECT_EQ(lenient->boards.at("a").ends_at, std::nullopt);
  EXPECT_EQ(lenient->boards.at("b").key, "k") << "the later value of an overlay id wins";
  EXPECT_EQ(lenient->boards.at("b").seq, 0u);

  const std::pair<const char*, const char*> refused[] = {
      {R"({"boards": {"a": {"entries": [{"id": "u", "nick": "", "total": 1}]}}})", "at line 1 column 31"},
      {R"({"boards": {"a": {"seq": 1, "seq": 2}}})", "clé en double"},
      {R"({"boards": {"a": {"seq": -1}}})", "boards.a.seq"},
      {R"({"boards": {"a": {"key": 4}}})", "boards.a.key"},
      {R"({"boards": {}} x)", "line 1 column 16"},
  };
  for (const auto& [text, place] : refused) {
    auto read = parse_words_file(text);
    ASSERT_FALSE(read) << text;
    EXPECT_NE(read.error().find(place), std::string::npos) << read.error();
  }
}

TEST(LoadWordBoard, KeepsTheTenThousandBestAndRaisesSeqToTheLatestHit) {
  WordState board;
  for (std::uint64_t i = 0; i < 12'000; ++i) {
    // Totals 0 to 4 in turn, 2,400 of each; the later entries were hit earlier.
    board.entries.push_back(WordEntry{.id = fmt::format("v{}", i), .total = i % 5, .at = 20'000 - i});
  }
  board.seq = 3;
  load_word_board(board);
  ASSERT_EQ(board.entries.size(), kMaxWordEntries);
  EXPECT_TRUE(std::is_sorted(board.entries.begin(), board.entries.end(), ranks_before));
  // Totals 4 to 1 fill 9,600 places; of the zeros, the 400 hit earliest stay.
  EXPECT_EQ(board.entries.back().total, 0u);
  EXPECT_EQ(board.entries.back().at, 10'000u);
  EXPECT_EQ(board.seq, 19'999u) << "the latest kept hit; v0 (at 20,000) was dropped";
  EXPECT_EQ(board.index.size(), kMaxWordEntries);
}

// A repeated entry id loaded as two entries: the index (one position per id) never matched the
// entries, so it was rebuilt on every hit, and evicting one twin unmapped the other.
TEST(LoadWordBoard, ARepeatedEntryIdIsMergedWithTotalsAddedAndTheLatestHit) {
  auto file = parse_words_file(R"({"boards": {"b": {"seq": 9, "entries": [
      {"id": "u1", "nick": "Ancien", "total": 4, "at": 3},
      {"id": "u2", "nick": "Max", "total": 1, "at": 5},
      {"id": "u1", "nick": "Lina", "total": 18446744073709551610, "at": 8},
      {"id": "u1", "nick": "", "total": 2, "at": 9}]}}})");
  ASSERT_TRUE(file) << file.error();
  WordState board = std::move(file->boards.at("b"));
  load_word_board(board);
  ASSERT_EQ(board.entries.size(), 2u);
  EXPECT_EQ(board.entries[0], (WordEntry{.id = "u1", .nick = "Lina", .total = kMaxTotal, .at = 9}));
  EXPECT_EQ(board.index.size(), board.entries.size());
  record_word_hit(board, "u1", "", std::nullopt, 1);
  EXPECT_EQ(board.entries.size(), 2u);
  EXPECT_EQ(board.entries[0].at, 10u);
}

struct WordBoardsAt {
  TempDir dir;
  fs::path path() const { return dir.path() / kWordBoardsFileName; }
};

TEST(WordBoardStore, WritesOnlyAfterAChangeAndRetriesAFailedWrite) {
  WordBoardsAt at;
  auto loaded = load_word_boards(at.dir.path());
  EXPECT_FALSE(loaded.notice);
  auto& store = *loaded.store;
  ASSERT_TRUE(store.save_if_changed());
  EXPECT_FALSE(fs::exists(at.path())) << "nothing changed";

  store.with([](WordBoards& boards) {
    record_word_hit(word_board_entry(boards, "b1"), "u1", "Lina", kAvatar, 2);
    boards.dirty = true;
  });
  ASSERT_TRUE(store.save_if_changed());
  auto again = load_word_boards(at.dir.path());
  again.store->with([](WordBoards& boards) {
    const WordState& board = boards.boards.at("b1");
    EXPECT_EQ(board.entries, (std::vector<WordEntry>{{.id = "u1", .nick = "Lina", .total = 2, .at = 1}}));
    EXPECT_EQ(board.index.size(), 1u);
    EXPECT_FALSE(boards.dirty);
  });

  // A folder where the file should be: the write fails and the change stays marked.
  WordBoardStore blocked(at.dir.path(), {});
  blocked.with([](WordBoards& boards) { boards.dirty = true; });
  EXPECT_FALSE(blocked.save_if_changed());
  EXPECT_TRUE(blocked.with([](WordBoards& boards) { return boards.dirty; }));
}

TEST(WordBoardStore, AByteOrderMarkBeforeTheFileIsReadOver) {
  WordBoardsAt at;
  write_file(at.path(), "\xEF\xBB\xBF{\"boards\": {\"b\": {\"key\": \"k\"}}}");
  auto loaded = load_word_boards(at.dir.path());
  EXPECT_FALSE(loaded.notice);
  EXPECT_EQ(loaded.store->with([](WordBoards& boards) { return boards.boards.at("b").key; }), "k");
}

struct WordBoardsStoreFile {
  using Store = LoadedWordBoards;
  static fs::path file_name() { return std::string(kWordBoardsFileName); }
  static std::string sample_text() {
    return R"({"boards": {"b": {"entries": [{"id": "u", "nick": "Échantillon", "total": 2, "at": 1}]}}})";
  }
  static Store load(const fs::path& folder) { return load_word_boards(folder); }
  static bool holds_defaults(const Store& store) {
    return store.store->with([](WordBoards& boards) { return boards.boards.empty(); });
  }
  static bool holds_sample(const Store& store) {
    return store.store->with([](WordBoards& boards) {
      return boards.boards.size() == 1 && boards.boards.at("b").entries.size() == 1 &&
             boards.boards.at("b").entries[0].nick == "Échantillon" && boards.boards.at("b").seq == 1;
    });
  }
  static void change_and_save(Store& store) {
    store.store->with([](WordBoards& boards) {
      word_board_entry(boards, "autre").ends_at = 5;
      boards.dirty = true;
    });
    (void)store.store->save_if_changed();
  }
};

}  // namespace
}  // namespace trovalen::overlay_store

TROVALEN_STORE_FILE_CONTRACT(WordBoards, trovalen::overlay_store::WordBoardsStoreFile);
