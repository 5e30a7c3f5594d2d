#include "auto_connect/auto_connect.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace trovalen {
namespace {

// A request that accepts everything and remembers what it was asked.
struct Recorder {
  std::vector<std::string> asked;
  AutoConnectRequest request() {
    return [this](const std::string& account) {
      asked.push_back(account);
      return true;
    };
  }
};

TEST(AutoConnect, NamesAndStatuses) {
  struct Case {
    bool on;
    std::optional<std::string> username;
    ZezaStatus status;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {true, "  @Streamer ", ZezaIdle{}, "Streamer"},
      // Only one "@" is removed: what is left, "@abc", is no TikTok @ and nothing is asked.
      {true, "@@abc", ZezaIdle{}, std::nullopt},
      {true, "@STREAMER", ZezaConnected{"streamer"}, std::nullopt},
      {true, "streamer", ZezaWaiting{"Streamer", 5000, false}, std::nullopt},
      {true, "streamer", ZezaReconnecting{"@streamer", 1000, std::nullopt}, std::nullopt},
      {true, "streamer", ZezaConnecting{"STREAMER", 2}, std::nullopt},
      {true, "bo", ZezaConnected{"al"}, "bo"},
      // Names an older version stored, which cannot be an account: kept, never asked for.
      {true, "Léa", ZezaIdle{}, std::nullopt},
      {true, "deux mots", ZezaIdle{}, std::nullopt},
      {true, "b", ZezaIdle{}, std::nullopt},
      {true, std::string("le\0a", 4), ZezaIdle{}, std::nullopt},
      {true, std::string(25, 'a'), ZezaIdle{}, std::nullopt},
      {true, "@", ZezaIdle{}, std::nullopt},
      {true, "   ", ZezaIdle{}, std::nullopt},
      {true, std::nullopt, ZezaIdle{}, std::nullopt},
      {false, "host", ZezaIdle{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.username.value_or("<none>"));
    AutoConnectGuard guard;
    Recorder recorder;
    EXPECT_EQ(auto_connect_target(guard, c.on, c.username, c.status, recorder.request()), c.expected);
    EXPECT_EQ(guard.last_target, c.expected);
    EXPECT_EQ(guard.requested_by_auto_connect, c.expected.has_value());
    EXPECT_EQ(recorder.asked, c.expected ? std::vector<std::string>{*c.expected} : std::vector<std::string>{});
  }
}

TEST(AutoConnect, AsksOnlyOnceAndStaysSilentAfterAManualDisconnect) {
  AutoConnectGuard guard;
  Recorder recorder;
  EXPECT_EQ(auto_connect_target(guard, true, "Host", ZezaIdle{}, recorder.request()), "Host");
  EXPECT_TRUE(guard.requested_by_auto_connect);
  EXPECT_EQ(auto_connect_target(guard, true, "host", ZezaIdle{}, recorder.request()), std::nullopt);
  EXPECT_EQ(auto_connect_target(guard, true, "@@HOST", ZezaIdle{}, recorder.request()), std::nullopt);

  // What the disconnect command leaves behind: nothing is asked, whatever the name, until a
  // connect by hand clears the flag.
  guard.manual_disconnect = true;
  guard.last_target.reset();
  EXPECT_EQ(auto_connect_target(guard, true, "other", ZezaIdle{}, recorder.request()), std::nullopt);
  EXPECT_EQ(auto_connect_target(guard, true, "Host", ZezaIdle{}, recorder.request()), std::nullopt);
  guard.manual_disconnect = false;
  EXPECT_EQ(auto_connect_target(guard, true, "other", ZezaIdle{}, recorder.request()), "other");
  EXPECT_EQ(recorder.asked, (std::vector<std::string>{"Host", "other"}));
}

TEST(AutoConnect, ARefusedRequestLeavesTheGuardAsItWas) {
  AutoConnectGuard guard;
  guard.last_target = "previous";
  auto refuse = [](const std::string&) { return false; };
  EXPECT_EQ(auto_connect_target(guard, true, "Streamer", ZezaIdle{}, refuse), std::nullopt);
  EXPECT_EQ(guard.last_target, "previous");
  EXPECT_FALSE(guard.requested_by_auto_connect);

  Recorder recorder;
  EXPECT_EQ(auto_connect_target(guard, true, "Streamer", ZezaIdle{}, recorder.request()), "Streamer");
  EXPECT_EQ(guard.last_target, "Streamer");
}

// A megabyte @, or one holding a NUL, was stored and answered back whole: only what can be a TikTok
// @ is taken, the rule the pages' fields hold.
TEST(AutoConnect, OnlyWhatCanBeATikTokHandleIsOne) {
  const struct {
    std::string name;
    bool handle;
  } cases[] = {
      {"ab", true},        {std::string(24, 'a'), true},
      {"Lea_22.fr", true}, {"a.b_c", true},
      {"a", false},        {std::string(25, 'a'), false},
      {"lea.", false},     {"léa", false},
      {"le a", false},     {"le-a", false},
      {"@lea", false},     {std::string("le\0a", 4), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_tiktok_handle(c.name), c.handle) << c.name;
  // The refusal repeats a short part of what was given, every character shown.
  EXPECT_EQ(not_a_handle_text(std::string("le\0a", 4)),
            "« le\\0a » n'est pas un @TikTok valable : un @TikTok compte 2 à 24 caractères, lettres sans accent, "
            "chiffres, « _ » et « . », sans point à la fin.");
  const std::string long_text = not_a_handle_text(std::string(1 << 20, 'x'));
  EXPECT_LT(long_text.size(), 300u);
  EXPECT_NE(long_text.find(std::string(80, 'x') + "…"), std::string::npos);
}

TEST(AutoConnect, SameAccountIgnoresBlanksAtSignsAndCase) {
  EXPECT_TRUE(same_account("  @@Streamer \t", "streamer"));
  EXPECT_FALSE(same_account("streamer", "streamér"));
  // Full case mapping: a capital sigma that ends a word becomes the final form.
  EXPECT_TRUE(same_account("\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"));
}

// The application's pieces that an attempt reads: settings on disk, the live status, the guard
// and the control channel.
struct AttemptFixture {
  testing::TempDir dir;
  std::shared_ptr<AutoConnectLink> state = std::make_shared<AutoConnectLink>();

  explicit AttemptFixture(std::optional<std::string> username, bool auto_connect = true) {
    state->settings = load_app_settings(dir.path(), nullptr).store;
    auto saved = state->settings->update([&](AppSettings& s) {
      s.tiktok_username = username;
      s.auto_connect = auto_connect;
    });
    EXPECT_TRUE(saved) << saved.error();
  }

  void attempt() {
    auto_connect_attempt(*state->settings, *state->auto_connect_memo, *state->zeza_state, state->zeza_control);
  }

  // Every request waiting in the channel, taken out.
  std::vector<ZezaControl> drain() {
    async::Runtime runtime;
    std::vector<ZezaControl> out;
    while (state->zeza_control.size() > 0) {
      auto item = runtime.run_blocking(state->zeza_control.receive());
      if (item) out.push_back(*item);
    }
    return out;
  }
};

ZezaControl connect(std::string account) { return ZezaControl{ZezaControl::Connect{std::move(account)}}; }

TEST(AutoConnect, AFullChannelDoesNotStopAutoConnectForGood) {
  AttemptFixture f("  @Streamer ");
  for (std::size_t i = 0; i < kZezaControlCapacity; ++i) {
    ASSERT_TRUE(send_zeza_control(f.state->zeza_control, ZezaControl{ZezaControl::Disconnect{}}));
  }
  testing::LogCapture logs;
  f.attempt();
  EXPECT_EQ(logs.find(spdlog::level::warn, "connexion automatique non envoyée : no available capacity").size(), 1u);
  EXPECT_EQ(f.state->auto_connect_memo->last_target, std::nullopt);

  // Once the live task has read its backlog, the next attempt asks, and only once.
  EXPECT_EQ(f.drain().size(), kZezaControlCapacity);
  f.attempt();
  f.attempt();
  EXPECT_EQ(f.drain(), std::vector<ZezaControl>{connect("Streamer")});
  EXPECT_EQ(f.state->auto_connect_memo->last_target, "Streamer");
  EXPECT_TRUE(f.state->auto_connect_memo->requested_by_auto_connect);
}

TEST(AutoConnect, AClosedChannelIsReportedAndNotRecorded) {
  AttemptFixture f("streamer");
  f.state->zeza_control.close();
  testing::LogCapture logs;
  send_auto_connect(*f.state);
  EXPECT_EQ(logs.find(spdlog::level::warn, "connexion automatique non envoyée : channel closed").size(), 1u);
  EXPECT_EQ(f.state->auto_connect_memo->last_target, std::nullopt);
}

// The settings of a version that took any text keep a name no account has: they stay readable,
// and the start asks TikTok nothing for it, saying why in the log.
TEST(AutoConnect, AStoredNameThatCannotBeAnAccountIsNeverAskedFor) {
  AttemptFixture f("Léa Dupont");
  testing::LogCapture logs;
  f.attempt();
  EXPECT_TRUE(f.drain().empty());
  EXPECT_EQ(logs.find(spdlog::level::warn, "« Léa Dupont » n'est pas un @TikTok valable").size(), 1u);
  EXPECT_EQ(f.state->settings->snapshot().tiktok_username, "Léa Dupont");
  EXPECT_EQ(f.state->auto_connect_memo->last_target, std::nullopt);
}

TEST(AutoConnect, SettingsDecideWhatIsAsked) {
  {
    AttemptFixture off("streamer", false);
    off.attempt();
    EXPECT_TRUE(off.drain().empty());
  }
  AttemptFixture f("al");
  f.state->zeza_state->replace(ZezaStatus{ZezaConnected{"al"}});
  f.attempt();
  EXPECT_TRUE(f.drain().empty()) << "already connected to that account";
  ASSERT_TRUE(f.state->settings->update([](AppSettings& s) { s.tiktok_username = "bo"; }));
  send_auto_connect(*f.state);
  EXPECT_EQ(f.drain(), std::vector<ZezaControl>{connect("bo")});
}

TEST(AutoConnect, SimultaneousAttemptsAskOnce) {
  AttemptFixture f("streamer");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { send_auto_connect(*f.state); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(f.drain(), std::vector<ZezaControl>{connect("streamer")});
}

TEST(AutoConnect, TheStartUpTaskMakesOneAttempt) {
  AttemptFixture f("streamer");
  async::Runtime runtime;
  runtime.run_blocking(
      auto_connect_task(f.state->settings, f.state->auto_connect_memo, f.state->zeza_state, f.state->zeza_control));
  EXPECT_EQ(f.drain(), std::vector<ZezaControl>{connect("streamer")});
}

}  // namespace
}  // namespace trovalen
