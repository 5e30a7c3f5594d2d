#include "bridges/command_sequence.h"

#include "async/runtime.h"
#include "bridges/fixtures_test.h"

#include <gtest/gtest.h>

#include <mutex>

namespace trovalen::bridges {
namespace {

using namespace std::chrono_literals;
using test::call;

// A sender that records each command and answers as the script says.
class ScriptedSender final : public CommandSender {
 public:
  std::function<std::expected<std::string, SendError>(const std::string&)> answer = [](const std::string&) {
    return std::expected<std::string, SendError>("ok");
  };
  boost::asio::awaitable<std::expected<std::string, SendError>> send(std::string command) override {
    std::function<std::expected<std::string, SendError>(const std::string&)> script;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(command);
      script = answer;
    }
    co_return script(command);
  }
  std::vector<std::string> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
};

struct SequenceFixture : ::testing::Test {
  async::Runtime runtime;
  async::CancellationToken app;
  test::Results results;
  std::shared_ptr<SequenceHost> host =
      new_sequence_host(SequenceHostConfig{"jeu", "trop d'actions RCON en cours pour ce jeu, réessayez", "serveur RCON",
                                           "action annulée (jeu personnalisé supprimé)",
                                           [](const std::string& reply) -> std::optional<std::string> {
                                             if (reply.starts_with("NO")) return reply;
                                             return std::nullopt;
                                           }},
                        app);
  std::shared_ptr<ScriptedSender> sender = std::make_shared<ScriptedSender>();
  std::shared_ptr<ServerBackoff> backoff = std::make_shared<ServerBackoff>();

  SequenceFixture() { host->set_emitter(results.emitter); }

  DispatchOutcome run(std::vector<std::string> commands, BridgeCall job, Duration pause = 0ms,
                      bool uses_quantity = false) {
    CommandSequenceInput in{
        pause, host, job, cancel_token_for_job(*host, job), sender, backoff, std::move(commands), uses_quantity};
    return runtime.run_blocking(run_command_sequence(std::move(in)));
  }
};

TEST(StepQueueTest, ExpandsRepetitionsWithoutCopies) {
  auto texts = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "b"});
  std::vector<StepQueue::Line> first{{false, {}, 0}, {true, 1s, 0}, {false, {}, 1}};
  std::vector<StepQueue::Line> rest{{true, 1s, 0}, {false, {}, 0}, {true, 1s, 0}, {false, {}, 1}};
  StepQueue queue(texts, first, rest, 100000);
  EXPECT_EQ(queue.size(), 4u + 99999u * 5u);
  EXPECT_EQ(queue.commands_left(), 200000u);
  EXPECT_EQ(queue.front().kind, StepQueue::Kind::RepetitionStart);
  queue.pop_front();
  EXPECT_EQ(queue.front().text, "a");
  for (int i = 0; i < 3; ++i) queue.pop_front();
  EXPECT_EQ(queue.front().kind, StepQueue::Kind::RepetitionStart);
  EXPECT_EQ(queue.front().index, 1u);
  EXPECT_EQ(queue.commands_left(), 199998u);
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(SequenceFixture, RepeatsByQuantityCappedAndOnceWithTheQuantityPlaceholder) {
  EXPECT_EQ(run({"say"}, call("a", 0)), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  EXPECT_EQ(run({"say"}, call("a", 5), 0ms, true).message, "");
  EXPECT_EQ(sender->sent().size(), 2u);
  EXPECT_EQ(run({"x"}, call("a", 250000)).message, "limité à 100000 répétitions");
  EXPECT_EQ(sender->sent().size(), 100002u);
  // One command with a pause has no pause step: all in the foreground, no slot.
  EXPECT_EQ(run({"x"}, call("a", 1), 500ms), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
}

TEST_F(SequenceFixture, PausesMoveTheRestToTheBackground) {
  auto outcome = run({"a", "b"}, call("act"), 200ms);
  EXPECT_EQ(outcome,
            (DispatchOutcome{"d-1", "séquence en cours (1 commande(s) restante(s))", true, DispatchStatus::Queued}));
  auto result = results.result(0);
  EXPECT_EQ(result.at("message").as_string(), "séquence terminée");
  EXPECT_EQ(result.at("ok").as_bool(), true);
  EXPECT_EQ(results.events()[0].at("game").as_string(), "jeu");
  EXPECT_EQ(sender->sent(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(results.last->find("jeu")->status, DispatchStatus::Applied);
}

TEST_F(SequenceFixture, SlotsBoundLiveSequencesButNotTests) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(run({"a", "b"}, call("act"), 5s).status, DispatchStatus::Queued);
  EXPECT_EQ(
      run({"a", "b"}, call("act"), 5s),
      (DispatchOutcome{"d-1", "trop d'actions RCON en cours pour ce jeu, réessayez", false, DispatchStatus::Rejected}));
  EXPECT_EQ(run({"a", "b"}, call("act", 1, "test"), 5s).status, DispatchStatus::Queued);
  // A live stop ends the live's tails and reports them; the test's goes on.
  reset_zeza_cancellation(*host, 1);
  ASSERT_TRUE(test::wait_until([&] { return results.events().size() == 4; }));
  for (auto& e : results.events()) {
    EXPECT_EQ(e.at("result").at("message").as_string(), "séquence annulée (live arrêté)");
  }
  EXPECT_EQ(host->slots.available(), 4u);
  // Removal ends the rest silently and refuses new jobs.
  host->close();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(results.events().size(), 4u);
  EXPECT_EQ(run({"a"}, call("act", 1, "test")).message, "action annulée (jeu personnalisé supprimé)");
}

TEST_F(SequenceFixture, RefusalsAndUnreachableServer) {
  sender->answer = [](const std::string& c) -> std::expected<std::string, SendError> {
    if (c == "c") return "NO such thing";
    return "ok";
  };
  EXPECT_EQ(run({"a", "b", "c"}, call("act")),
            (DispatchOutcome{"d-1", "commande refusée par le serveur : NO such thing (après 3 commande(s) envoyée(s))",
                             false, DispatchStatus::Rejected}));
  sender->answer = [](const std::string&) -> std::expected<std::string, SendError> {
    return std::unexpected(SendError{"serveur RCON injoignable (connexion refusée)", false});
  };
  EXPECT_EQ(run({"a"}, call("act")),
            (DispatchOutcome{"d-1", "serveur RCON injoignable (connexion refusée)", false, DispatchStatus::NotReady}));
  EXPECT_EQ(run({"a"}, call("act")), (DispatchOutcome{"d-1", "serveur RCON injoignable (nouvel essai dans 5 s)", false,
                                                      DispatchStatus::NotReady}));
  EXPECT_EQ(backoff->reachable(), false);
  // An older live's job is refused without sending.
  reset_zeza_cancellation(*host, 3);
  auto before = sender->sent().size();
  backoff->clear();
  EXPECT_EQ(run({"a"}, call("act", 1, "gift", 2)).message, "séquence annulée (live arrêté)");
  EXPECT_EQ(sender->sent().size(), before);
}

TEST_F(SequenceFixture, TailFailureIsReportedAndTripsTheBackOff) {
  sender->answer = [](const std::string& c) -> std::expected<std::string, SendError> {
    if (c == "b") return std::unexpected(SendError{"serveur RCON injoignable (délai dépassé)", false});
    return "ok";
  };
  EXPECT_EQ(run({"a", "b", "c"}, call("act"), 50ms).status, DispatchStatus::Queued);
  auto result = results.result(0);
  EXPECT_EQ(result.at("status").as_string(), "not_ready");
  EXPECT_EQ(result.at("message").as_string(), "séquence interrompue : serveur RCON injoignable (délai dépassé)");
  EXPECT_TRUE(backoff->check().has_value());
  EXPECT_EQ(sender->sent(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace trovalen::bridges
