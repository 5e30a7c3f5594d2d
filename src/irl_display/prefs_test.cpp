#include "irl_display/prefs.h"

#include "base/files.h"
#include "base/store_contract_test.h"
#include "desktop_kit/fake_window_port_for_test.h"
#include "fakes/temp_dir.h"
#include "irl_display/irl_display.h"

#include <gtest/gtest.h>

namespace trovalen::irl_display {
namespace {

using desktop_kit::Monitor;
using desktop_kit::testing::FakeWindowPort;

TEST(IrlPrefsFile, ReadsEachKeyAloneAndRefusesWrongValues) {
  struct Case {
    std::string_view text;
    std::optional<IrlPrefs> prefs;  // none: unreadable
  };
  const Case cases[] = {
      {"{}", IrlPrefs{}},
      {R"({"monitor": 2})", IrlPrefs{.on = false, .monitor = 2, .monitor_name = ""}},
      {R"({"on": true, "monitor": 1, "monitor_name": "DP-2", "other": [1]})", IrlPrefs{true, 1, "DP-2"}},
      {R"({"monitor": 18446744073709551615})", IrlPrefs{.monitor = 18446744073709551615ULL}},
      {R"({"monitor": -1})", std::nullopt},
      {R"({"monitor": null})", std::nullopt},
      {R"({"monitor": 1.5})", std::nullopt},
      {R"({"on": 1})", std::nullopt},
      {R"({"on": null})", std::nullopt},
      {R"({"monitor_name": null})", std::nullopt},
      {R"({"monitor_name": 3})", std::nullopt},
      {R"({"on": true, "on": false})", std::nullopt},
      {R"({"on": true} x)", std::nullopt},
      {R"([true, 1])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = load_irl_prefs(c.text);
    ASSERT_EQ(read.has_value(), c.prefs.has_value()) << c.text;
    if (read) {
      EXPECT_EQ(*read, *c.prefs) << c.text;
    }
  }
}

TEST(IrlPrefsFile, IsWrittenWithItsKeysInOrder) {
  EXPECT_EQ(irl_prefs_text(IrlPrefs{true, 3, "HDMI-1"}),
            "{\n  \"on\": true,\n  \"monitor\": 3,\n  \"monitor_name\": \"HDMI-1\"\n}");
}

TEST(IrlPrefsFile, MissingFileGivesTheDefaultsWithoutNotice) {
  trovalen::testing::TempDir dir;
  LoadedIrlPrefs loaded = load_irl_prefs_file(dir.path() / kPrefsFileName);
  EXPECT_EQ(loaded.prefs, IrlPrefs{});
  EXPECT_FALSE(loaded.notice);
}

MonitorInfo monitor(std::uint64_t index, std::string name, bool primary = false) {
  return {.index = index,
          .name = std::move(name),
          .width = 1920,
          .height = 1080,
          .x = static_cast<std::int32_t>(index) * 1920,
          .y = 0,
          .primary = primary};
}

TEST(IrlMonitorChoice, NameThenIndexThenPrimaryThenFirst) {
  const std::vector<MonitorInfo> three = {monitor(0, "HDMI-1"), monitor(1, "DP-1", true), monitor(2, "DP-2")};
  const std::vector<MonitorInfo> no_primary = {monitor(0, "A"), monitor(1, "B")};
  const std::vector<MonitorInfo> twins = {monitor(0, "X"), monitor(1, "SAME"), monitor(2, "SAME")};
  struct Case {
    std::string_view what;
    IrlPrefs prefs;
    const std::vector<MonitorInfo>* list;
    std::uint64_t chosen;
  };
  const Case cases[] = {
      {"the saved name at another index wins", {false, 0, "DP-2"}, &three, 2},
      {"a vanished name falls back to the saved index", {false, 2, "VGA-9"}, &three, 2},
      {"a vanished name and index: the primary", {false, 7, "VGA-9"}, &three, 1},
      {"a vanished name and index, no primary: the first", {false, 7, "VGA-9"}, &no_primary, 0},
      {"never chosen: index 0, not the primary", {}, &three, 0},
      {"two of the same name: the first", {false, 0, "SAME"}, &twins, 1},
  };
  for (const Case& c : cases) {
    auto chosen = choose_irl_monitor(c.prefs, *c.list);
    ASSERT_TRUE(chosen) << c.what;
    EXPECT_EQ(chosen->index, c.chosen) << c.what;
  }
  EXPECT_EQ(choose_irl_monitor({}, {}).error(), "Aucun écran détecté.");
}

TEST(IrlMonitorList, PrimaryByPositionAndEmptyWhenTheQueryFails) {
  FakeWindowPort port;
  port.screens = {Monitor{.name = "DP-1", .bounds = {0, 0, 2560, 1440}},
                  Monitor{.name = "", .bounds = {2560, -200, 1080, 1920}, .primary = true}};
  const std::vector<MonitorInfo> listed = list_monitors(&port);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (MonitorInfo{0, "DP-1", 2560, 1440, 0, 0, false}));
  EXPECT_EQ(listed[1], (MonitorInfo{1, "", 1080, 1920, 2560, -200, true}));
  EXPECT_EQ(json::to_compact(monitor_to_json(listed[1])),
            R"({"index":1,"name":"","width":1080,"height":1920,"x":2560,"y":-200,"primary":true})");
  port.monitors_fail = true;
  EXPECT_TRUE(list_monitors(&port).empty());
  EXPECT_TRUE(list_monitors(nullptr).empty());
}

}  // namespace

namespace store_contract_test {

// The preferences under the store-file contract, loaded as the start-up loads them.
struct IrlPrefsFileTraits {
  struct Store {
    std::filesystem::path folder;
    std::shared_ptr<IrlDisplay> irl;
  };
  static std::filesystem::path file_name() { return std::string(kPrefsFileName); }
  static std::string sample_text() { return R"({"monitor": 2, "monitor_name": "DP-1"})"; }
  static Store load(const std::filesystem::path& folder) {
    const auto path = folder / file_name();
    return {folder,
            std::make_shared<IrlDisplay>(IrlDisplayOptions{.path = path, .prefs = load_irl_prefs_file(path).prefs})};
  }
  static bool holds_defaults(const Store& store) { return store.irl->prefs_snapshot() == IrlPrefs{}; }
  static bool holds_sample(const Store& store) { return store.irl->prefs_snapshot() == IrlPrefs{false, 2, "DP-1"}; }
  static void change_and_save(Store& store) {
    auto port = std::make_shared<FakeWindowPort>();
    port->screens = {Monitor{.name = "A"}, Monitor{.name = "B"}};
    store.irl->attach_port(port);
    const std::uint64_t next = store.irl->prefs_snapshot().monitor == 1 ? 0 : 1;
    (void)store.irl->set_monitor(next);
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::irl_display

TROVALEN_STORE_FILE_CONTRACT(IrlPrefs, trovalen::irl_display::store_contract_test::IrlPrefsFileTraits);
