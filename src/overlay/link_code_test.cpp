#include "overlay/link_code.h"

#include "async/runtime.h"
#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "overlay/link_names.h"

#include <gtest/gtest.h>

#include <thread>

namespace trovalen::overlay {
namespace {

using trovalen::testing::LogCapture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

TEST(LinkCode, CreatesSavesAndLogsOnlyTheFingerprint) {
  TempDir dir;
  LogCapture logs;
  LinkCode code;
  code.set_paths(dir.path());
  std::string first = code.load();
  EXPECT_TRUE(is_link_code(first));
  EXPECT_EQ(read_file(dir / "overlay-key.json"), "{\n  \"key\": \"" + first + "\"\n}");
  EXPECT_EQ(code.load(), first);
  auto created = logs.find(spdlog::level::info, "code secret des liens d'overlay : créé (");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_NE(created[0].message.find(link_code_fingerprint(first)), std::string::npos);
  for (const auto& line : logs.lines()) EXPECT_EQ(line.message.find(first), std::string::npos);

  // The next run reads the same code back.
  LinkCode next;
  next.set_paths(dir.path());
  EXPECT_EQ(next.load(), first);
  EXPECT_EQ(logs.find(spdlog::level::info, "code secret des liens d'overlay : lu (").size(), 1u);
}

TEST(LinkCode, ReplacesMalformedCodesAndKeepsValidOnesWithOtherMembers) {
  TempDir dir;
  std::string valid(40, 'a');
  struct Case {
    std::string file;
    bool kept;
  };
  std::vector<Case> cases = {
      {R"({"key": ")" + std::string(40, 'A') + R"("})", false},
      {R"({"key": ")" + std::string(39, 'a') + R"("})", false},
      {R"({"key": ")" + std::string(41, 'a') + R"("})", false},
      {R"({"key": ")" + valid + R"(", "other": 1})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(dir / "overlay-key.json", c.file);
    LinkCode code;
    code.set_paths(dir.path());
    std::string loaded = code.load();
    EXPECT_TRUE(is_link_code(loaded));
    EXPECT_EQ(loaded == valid, c.kept);
    EXPECT_EQ(read_file(dir / "overlay-key.json") == c.file, c.kept);
  }
}

TEST(LinkCode, ConcurrentFirstReadersShareOneCode) {
  TempDir dir;
  LinkCode code;
  code.set_paths(dir.path());
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = code.load(); });
  for (auto& thread : threads) thread.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(LinkCode, RenewSavesAFreshCodeAndRedactsIt) {
  TempDir dir;
  LinkCode code;
  EXPECT_TRUE(is_link_code(code.load()));  // before the paths: kept in memory only
  EXPECT_FALSE(std::filesystem::exists(dir / "overlay-key.json"));
  code.set_paths(dir.path());
  std::string first = code.load();
  ASSERT_TRUE(code.renew());
  std::string second = code.load();
  EXPECT_NE(first, second);
  EXPECT_NE(read_file(dir / "overlay-key.json").find(second), std::string::npos);
  EXPECT_FALSE(code.matches(first));
  EXPECT_TRUE(code.matches(second));
  EXPECT_FALSE(code.matches(second.substr(0, 39)));
  EXPECT_EQ(code.redact("a" + second + "/" + second), "a…/…");
  EXPECT_EQ(link_code_fingerprint("x").size(), 6u);
}

TEST(LinkCode, AFailedRenewKeepsTheCodeInForce) {
  TempDir dir;
  LinkCode code;
  write_file(dir / "not-a-folder", "x");
  code.set_paths(dir / "not-a-folder");
  std::string first = code.load();
  EXPECT_FALSE(code.renew());
  EXPECT_EQ(code.load(), first);
}

}  // namespace

namespace store_contract_test {

namespace fs = std::filesystem;

// The link code's file under the store-file contract: the code in force once read; a change is a
// new code.
struct LinkCodeFile {
  struct Store {
    std::unique_ptr<LinkCode> code = std::make_unique<LinkCode>();
    std::string in_force;
  };
  static fs::path file_name() { return "overlay-key.json"; }
  static std::string sample_text() { return R"({"key": ")" + std::string(40, 'a') + R"("})"; }
  static Store load(const fs::path& folder) {
    Store store;
    store.code->set_paths(folder);
    store.in_force = store.code->load();
    return store;
  }
  static bool holds_defaults(const Store& store) {
    return is_link_code(store.in_force) && store.in_force != std::string(40, 'a');
  }
  static bool holds_sample(const Store& store) { return store.in_force == std::string(40, 'a'); }
  static void change_and_save(Store& store) { (void)store.code->renew(); }
};

// The remembered link name under the same contract: the check finds every name working, so it
// keeps the remembered one; a change is a check where only the last name works.
struct LinkNameFile {
  struct Store {
    fs::path folder;
    std::optional<std::string> chosen;
  };
  static fs::path file_name() { return "overlay-link.json"; }
  static std::string sample_text() { return R"({"host": "lvh.me"})"; }
  static std::optional<std::string> choose(const fs::path& folder, std::optional<std::string_view> only) {
    ResolveName resolve = [only](std::string name,
                                 std::uint16_t) -> boost::asio::awaitable<std::optional<std::vector<std::string>>> {
      if (only && name != *only) co_return std::nullopt;
      co_return std::vector<std::string>{"127.0.0.1"};
    };
    async::Runtime runtime;
    LinkHostChoice choice;
    return runtime.run_blocking(choose_link_host(choice, folder / file_name(), resolve));
  }
  static Store load(const fs::path& folder) { return {folder, choose(folder, std::nullopt)}; }
  static bool holds_defaults(const Store& store) { return store.chosen == "localtest.me"; }
  static bool holds_sample(const Store& store) { return store.chosen == "lvh.me"; }
  static void change_and_save(Store& store) { store.chosen = choose(store.folder, "127.0.0.1.nip.io"); }
};

}  // namespace store_contract_test
}  // namespace trovalen::overlay

TROVALEN_STORE_FILE_CONTRACT(LinkCode, trovalen::overlay::store_contract_test::LinkCodeFile);
TROVALEN_STORE_FILE_CONTRACT(LinkName, trovalen::overlay::store_contract_test::LinkNameFile);
