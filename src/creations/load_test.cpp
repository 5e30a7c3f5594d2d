#include "creations/load.h"

#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "creation_kit/image_names.h"
#include "fakes/temp_dir.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace trovalen::creations {
namespace load_test {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

NewShortId counting_ids(int start = 0xf0000000) {
  auto counter = std::make_shared<std::uint32_t>(static_cast<std::uint32_t>(start));
  return [counter] { return fmt::format("{:08x}", (*counter)++); };
}

std::string key_of(int i) { return fmt::format("{:08x}", 0x10000000 + i); }

// A creation of the file, as JSON text.
std::string creation_text(const std::string& key, std::string_view extra = {}) {
  return fmt::format(R"({{"key":"{}"{}{}}})", key, extra.empty() ? "" : ",", extra);
}

std::string file_of(const std::vector<std::string>& creations) {
  std::string text = R"({"creations":[)";
  for (std::size_t i = 0; i < creations.size(); ++i) text += (i ? "," : "") + creations[i];
  return text + "]}";
}

std::string image_element(std::string_view file) {
  return fmt::format(R"("elements":[{{"kind":{{"type":"image","file":"{}","fit":"remplir"}}}}])", file);
}

std::vector<std::string> keys(const CreationsStore& store) {
  std::vector<std::string> out;
  for (const Creation& c : *store.snapshot()) out.push_back(c.key);
  return out;
}

const Creation& by_key(const CreationsStore& store, std::string_view key) {
  for (const Creation& c : *store.snapshot()) {
    if (c.key == key) return c;
  }
  throw std::runtime_error("no creation " + std::string(key));
}

class CreationsLoadTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "creations.json"; }
  fs::path images() const { return dir_.path() / "creation-images"; }
  void picture(std::string_view key, std::string_view name) { write_file(images() / key / name, "picture"); }
  bool has_picture(std::string_view key, std::string_view name) const { return fs::exists(images() / key / name); }
  CreationsLoad load() { return load_creations(dir_.path(), counting_ids()); }
  // The start-up's order: load, then the sweep.
  CreationsLoad start(std::int64_t now = 1'700'000'000) {
    CreationsLoad loaded = load();
    sweep_creation_images(*loaded.store, now);
    return loaded;
  }

  TempDir dir_;
};

TEST_F(CreationsLoadTest, AMissingFileIsAnEmptyCleanStoreWhoseSweepRemovesNothing) {
  picture("aaaaaaaa", "f-0123456789abcdef.png");
  auto loaded = start();
  EXPECT_FALSE(loaded.warning);
  EXPECT_TRUE(loaded.store->loaded_cleanly());
  EXPECT_TRUE(loaded.store->snapshot()->empty());
  EXPECT_TRUE(has_picture("aaaaaaaa", "f-0123456789abcdef.png"))
      << "an empty store after a missing file keeps every picture folder";
}

TEST_F(CreationsLoadTest, ADamagedFileWithAGoodBackupLosesNoPicture) {
  const std::string good = file_of({creation_text("aaaaaaaa", image_element("f-0123456789abcdef.png"))});
  write_file(file(), "{ damaged");
  write_file(file().string() + ".bak", good);
  picture("aaaaaaaa", "f-0123456789abcdef.png");
  picture("aaaaaaaa", "f-ffffffffffffffff.png");  // named by no element
  picture("bbbbbbbb", "f-0123456789abcdef.png");  // of no creation
  auto loaded = start();
  ASSERT_TRUE(loaded.warning);
  EXPECT_NE(loaded.warning->find("creations.json"), std::string::npos) << *loaded.warning;
  EXPECT_NE(loaded.warning->find("version précédente"), std::string::npos) << *loaded.warning;
  EXPECT_FALSE(loaded.store->loaded_cleanly());
  EXPECT_EQ(keys(*loaded.store), std::vector<std::string>{"aaaaaaaa"});
  EXPECT_TRUE(has_picture("aaaaaaaa", "f-ffffffffffffffff.png"));
  EXPECT_TRUE(has_picture("bbbbbbbb", "f-0123456789abcdef.png"));
  // The backup's creations are in the file again for the next start.
  EXPECT_EQ(read_creations_file(read_file(file())).value().creations.size(), 1u);
}

TEST_F(CreationsLoadTest, ADamagedFileWithoutBackupStartsEmptyWithTheSetAsideNotice) {
  write_file(file(), "{ damaged");
  picture("aaaaaaaa", "f-0123456789abcdef.png");
  auto loaded = start();
  ASSERT_TRUE(loaded.warning);
  EXPECT_NE(loaded.warning->find("mis de côté"), std::string::npos) << *loaded.warning;
  EXPECT_FALSE(loaded.store->loaded_cleanly());
  EXPECT_TRUE(loaded.store->snapshot()->empty());
  EXPECT_TRUE(has_picture("aaaaaaaa", "f-0123456789abcdef.png"));
}

// Regression: creations dropped at load left the load "clean", so the sweep deleted their
// pictures and the next save dropped them from the file for good.
TEST_F(CreationsLoadTest, DroppedCreationsWarnKeepTheirPicturesAndGoAsideBeforeTheFirstSave) {
  std::vector<std::string> creations;
  for (int i = 0; i < 60; ++i) {
    creations.push_back(creation_text(key_of(i), image_element("f-0123456789abcdef.png")));
    picture(key_of(i), "f-0123456789abcdef.png");
  }
  creations.push_back(creation_text("ABCDEF12"));
  const std::string original = file_of(creations);
  write_file(file(), original);

  auto loaded = start();
  ASSERT_TRUE(loaded.warning);
  EXPECT_NE(loaded.warning->find("1 création à la clé invalide retirée"), std::string::npos) << *loaded.warning;
  EXPECT_NE(loaded.warning->find("10 créations au-delà des 50 pages retirées"), std::string::npos) << *loaded.warning;
  EXPECT_FALSE(loaded.store->loaded_cleanly());
  EXPECT_EQ(loaded.store->snapshot()->size(), 50u);
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(has_picture(key_of(i), "f-0123456789abcdef.png")) << i;

  auto saved = loaded.store->edit([](CreationList& list) -> std::expected<int, std::string> {
    list.pop_back();
    return 0;
  });
  ASSERT_TRUE(saved) << saved.error();
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (jsonfile::is_set_aside_name("creations.json", entry.path().filename().string())) {
      kept = kept || read_file(entry.path()) == original;
    }
  }
  EXPECT_TRUE(kept) << "the file as it was, with the 11 creations the load dropped, is set aside";
  // Only once: the next save writes over the repaired file alone.
  auto again = loaded.store->edit([](CreationList&) -> std::expected<int, std::string> { return 0; });
  ASSERT_TRUE(again);
  int asides = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    asides += jsonfile::is_set_aside_name("creations.json", entry.path().filename().string()) ? 1 : 0;
  }
  EXPECT_EQ(asides, 1);
}

TEST_F(CreationsLoadTest, SixtyPagesKeepTheFirstFiftyWithTheirWinPages) {
  std::vector<std::string> creations;
  for (int i = 0; i < 60; ++i) creations.push_back(creation_text(key_of(i)));
  creations.push_back(creation_text("eeeeeee1", R"("win_of":")" + key_of(9) + "\""));
  creations.push_back(creation_text("eeeeeee2", R"("win_of":")" + key_of(54) + "\""));
  write_file(file(), file_of(creations));
  auto loaded = load();
  const auto list = keys(*loaded.store);
  ASSERT_EQ(list.size(), 51u);
  EXPECT_EQ(list[49], key_of(49));
  EXPECT_EQ(list[50], "eeeeeee1");
}

TEST_F(CreationsLoadTest, LinksBetweenPagesAreRepairedInListOrder) {
  write_file(file(), file_of({
                         creation_text("aaaaaaaa"), creation_text("bbbbbbbb", R"("tile_of":"aaaaaaaa")"),
                         creation_text("cccccccc", R"("win_of":"aaaaaaaa","tile_of":"aaaaaaaa")"),
                         creation_text("dddddddd", R"("win_of":"aaaaaaaa")"),   // a second WIN page
                         creation_text("eeeeeeee", R"("win_of":"bbbbbbbb")"),   // WIN page of a tile's page
                         creation_text("ffffffff", R"("tile_of":"bbbbbbbb")"),  // names a page of a tile
                         creation_text("11111111", R"("tile_of":"cccccccc")"),  // names a WIN page
                         creation_text("22222222", R"("win_of":"cccccccc")"),   // WIN page of a WIN page
                         creation_text("33333333", R"("tile_of":"99999999")"),  // names nothing
                     }));
  auto loaded = load();
  ASSERT_TRUE(loaded.warning);
  const CreationsStore& store = *loaded.store;
  EXPECT_EQ(by_key(store, "bbbbbbbb").tile_of, "aaaaaaaa");
  EXPECT_EQ(by_key(store, "cccccccc").win_of, "aaaaaaaa");
  EXPECT_EQ(by_key(store, "cccccccc").tile_of, "");
  EXPECT_EQ(by_key(store, "dddddddd").win_of, "") << "the second WIN page of one page becomes a page";
  EXPECT_EQ(by_key(store, "eeeeeeee").win_of, "bbbbbbbb");
  EXPECT_EQ(by_key(store, "ffffffff").tile_of, "");
  EXPECT_EQ(by_key(store, "11111111").tile_of, "");
  EXPECT_EQ(by_key(store, "22222222").win_of, "");
  EXPECT_EQ(by_key(store, "33333333").tile_of, "");
}

// Regression: two creations with one key both stayed; every lookup found the first, and the
// sweep kept only the pictures that the first named, deleting the second's.
TEST_F(CreationsLoadTest, ALaterTwinGetsAKeyOfItsOwnWithItsPictures) {
  write_file(file(), file_of({creation_text("aaaaaaaa", image_element("f-1111111111111111.png")),
                              creation_text("aaaaaaaa", image_element("f-2222222222222222.png"))}));
  picture("aaaaaaaa", "f-1111111111111111.png");
  picture("aaaaaaaa", "f-2222222222222222.png");
  auto loaded = start();
  ASSERT_TRUE(loaded.warning);
  EXPECT_NE(loaded.warning->find("1 création en double renommée"), std::string::npos) << *loaded.warning;
  const auto list = keys(*loaded.store);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], "aaaaaaaa");
  EXPECT_NE(list[1], "aaaaaaaa");
  EXPECT_TRUE(is_short_id(list[1]));
  EXPECT_TRUE(has_picture(list[1], "f-2222222222222222.png"));
  EXPECT_TRUE(has_picture("aaaaaaaa", "f-2222222222222222.png")) << "no sweep after a repair";
}

TEST_F(CreationsLoadTest, TheSweepOfACleanLoadKeepsNamedFilesAndMovesUnknownFoldersToTheTrash) {
  write_file(file(),
             file_of({creation_text("aaaaaaaa", image_element("f-0123456789abcdef.png")), creation_text("cccccccc")}));
  picture("aaaaaaaa", "f-0123456789abcdef.png");
  picture("aaaaaaaa", "f-ffffffffffffffff.png");
  fs::create_directories(images() / "aaaaaaaa" / "sub");
  picture("cccccccc", "f-0123456789abcdef.png");
  picture("bbbbbbbb", "f-0123456789abcdef.png");
  picture("Other", "f-0123456789abcdef.png");
  // A link named like a creation's picture folder is never followed.
  TempDir outside;
  write_file(outside.path() / "f-ffffffffffffffff.png", "elsewhere");
  fs::create_directory_symlink(outside.path(), images() / "dddddddd");

  const std::int64_t now = 1'700'000'000;
  auto loaded = start(now);
  EXPECT_FALSE(loaded.warning);
  EXPECT_TRUE(has_picture("aaaaaaaa", "f-0123456789abcdef.png"));
  EXPECT_FALSE(has_picture("aaaaaaaa", "f-ffffffffffffffff.png"));
  EXPECT_TRUE(fs::is_directory(images() / "aaaaaaaa" / "sub"));
  EXPECT_FALSE(has_picture("cccccccc", "f-0123456789abcdef.png"));
  EXPECT_TRUE(has_picture("Other", "f-0123456789abcdef.png"));
  EXPECT_FALSE(fs::exists(images() / "bbbbbbbb"));
  const fs::path trash = images() / ".corbeille";
  EXPECT_TRUE(fs::exists(trash / fmt::format("bbbbbbbb-{}", now) / "f-0123456789abcdef.png"));
  EXPECT_TRUE(fs::exists(outside.path() / "f-ffffffffffffffff.png")) << "what a link names stays";

  // Thirty days on, the trash entry goes for good.
  sweep_creation_images(*loaded.store, now + 29LL * 24 * 3600);
  EXPECT_TRUE(fs::exists(trash / fmt::format("bbbbbbbb-{}", now)));
  sweep_creation_images(*loaded.store, now + 30LL * 24 * 3600);
  EXPECT_FALSE(fs::exists(trash / fmt::format("bbbbbbbb-{}", now)));
  EXPECT_TRUE(fs::exists(outside.path() / "f-ffffffffffffffff.png"));
}

// ---- The store ------------------------------------------------------------------------------

TEST_F(CreationsLoadTest, ASaveThatFailsChangesNothingAndOneThatSucceedsIsAnnouncedOnce) {
  write_file(file(), file_of({creation_text("aaaaaaaa")}));
  auto store = load().store;
  std::vector<CreationList> heard;
  std::vector<std::string> texts;
  std::vector<std::string> order;
  store->set_change_hook([&](const CreationList& list) {
    heard.push_back(list);
    order.emplace_back("hook");
  });
  // The interface's text, laid out beside the save, arrives after the hook and only for a save
  // that succeeded.
  store->set_change_text([](const CreationList& list) { return write_creations_compact(list); },
                         [&](std::string text) {
                           texts.push_back(std::move(text));
                           order.emplace_back("text");
                         });
  {
    jsonfile::SaveStopForTesting stop(file(), jsonfile::SaveStep::staged);
    auto failed = store->edit([](CreationList& list) -> std::expected<int, std::string> {
      list.clear();
      return 1;
    });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Créations non enregistrées : ")) << failed.error();
  }
  EXPECT_EQ(store->snapshot()->size(), 1u);
  EXPECT_EQ(store->change_count(), 0u);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(texts.empty());
  auto refused =
      store->edit([](CreationList&) -> std::expected<int, std::string> { return std::unexpected(std::string("non")); });
  EXPECT_EQ(refused.error(), "non");
  auto saved = store->edit([](CreationList& list) -> std::expected<int, std::string> {
    list.push_back(Creation{.key = "bbbbbbbb"});
    return 2;
  });
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, 2);
  EXPECT_EQ(store->change_count(), 1u);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].size(), 2u);
  EXPECT_EQ(read_creations_file(read_file(file())).value().creations.size(), 2u);
  // The file is laid out into the disk piece by piece: the same bytes as its text made whole.
  EXPECT_EQ(read_file(file()), write_creations_file(*store->snapshot()));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], write_creations_compact(*store->snapshot()));
  EXPECT_EQ(order, (std::vector<std::string>{"hook", "text"}));
}

TEST_F(CreationsLoadTest, EightConcurrentEditsLoseNone) {
  auto store = load().store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 5; ++i) {
        auto saved = store->edit([&](CreationList& list) -> std::expected<int, std::string> {
          list.push_back(Creation{.key = key_of(t * 5 + i)});
          return 0;
        });
        ASSERT_TRUE(saved) << saved.error();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store->snapshot()->size(), 40u);
  EXPECT_EQ(store->change_count(), 40u);
  EXPECT_EQ(read_creations_file(read_file(file())).value().creations.size(), 40u);
}

TEST_F(CreationsLoadTest, FindGivesTheFirstOfAKeyAndTheLiveFeedCarriesOnlyItsFourKindsToListeners) {
  auto store = load().store;
  ASSERT_TRUE(store->edit([](CreationList& list) -> std::expected<int, std::string> {
    list.push_back(Creation{.key = "aaaaaaaa", .name = "first"});
    return 0;
  }));
  EXPECT_EQ(store->find_creation("aaaaaaaa")->name, "first");
  EXPECT_FALSE(store->find_creation("AAAAAAAA"));
  ZezaEvent chat;
  chat.kind = ZezaEventKind::Chat{"salut"};
  ZezaEvent follow;
  follow.kind = ZezaEventKind::Follow{};
  store->offer_zeza_event(follow);  // nobody listens: dropped
  auto subscription = store->subscribe_zeza();
  store->offer_zeza_event(chat);
  store->offer_zeza_event(follow);
  // The receiver sees exactly the follow sent while it listened.
  boost::asio::io_context io;
  std::optional<async::Received<SharedZezaEvent>> got;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { got = co_await subscription.receiver.receive(); },
      boost::asio::detached);
  io.run();
  ASSERT_TRUE(got && got->item);
  EXPECT_TRUE((*got->item)->kind.is<ZezaEventKind::Follow>());
  EXPECT_EQ(got->missed, 0u);
}

}  // namespace load_test

namespace load_contract_test {

struct CreationsStoreFile {
  using Store = std::shared_ptr<CreationsStore>;
  static std::filesystem::path file_name() { return "creations.json"; }
  static std::string sample_text() { return R"({"creations": [{"key": "a1b2c3d4", "name": "Échantillon"}]})"; }
  static Store load(const std::filesystem::path& folder) {
    return load_creations(folder, [] { return std::string("00000001"); }).store;
  }
  static bool holds_defaults(const Store& store) { return store->snapshot()->empty(); }
  static bool holds_sample(const Store& store) {
    return store->snapshot()->size() == 1 && store->snapshot()->at(0).name == "Échantillon";
  }
  static void change_and_save(Store& store) {
    (void)store->edit([](CreationList& list) -> std::expected<int, std::string> {
      list.push_back(Creation{.key = "ffffffff"});
      return 0;
    });
  }
};

}  // namespace load_contract_test
}  // namespace trovalen::creations

TROVALEN_STORE_FILE_CONTRACT(Creations, trovalen::creations::load_contract_test::CreationsStoreFile);
