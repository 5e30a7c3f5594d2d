#include "zeza/live_rules.h"

#include "engine/rules_engine.h"
#include "gifts/catalogue.h"
#include "orchestrator/dispatch_records.h"
#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator.h"
#include "presets/scene_store.h"

#include <utility>

namespace trovalen::zeza {
namespace {

class SceneRules final : public ZezaRulesEngine {
 public:
  SceneRules(std::shared_ptr<const presets::SceneStore> scenes, std::shared_ptr<const Clock> clock,
             engine::GiftIdentityLookup gift_identity, engine::GiftIdsLookup gift_ids)
      : scenes_(std::move(scenes)), engine_(std::move(clock), std::move(gift_identity), std::move(gift_ids)) {}

  void reload_rules() override {
    engine_.reload_rules(scenes_ ? scenes_->active_rules() : std::vector<presets::Rule>{});
  }

  RulesVerdict evaluate_rules(RulesZezaState& state, const ZezaEvent& event, std::uint64_t combo_key) override {
    if (state.resets != seen_resets_) {
      seen_resets_ = state.resets;
      engine_.reset_zeza_state(state.live_key.value_or(std::string()));
    }
    RulesVerdict verdict;
    verdict.matches = engine_.evaluate_rules(event, combo_key);
    for (engine::PendingSound& pending : engine_.take_pending_sounds()) {
      RuleSound sound;
      sound.file = std::move(pending.sound.file);
      sound.start_ms = pending.sound.start_ms;
      sound.end_ms = pending.sound.end_ms;
      sound.volume = static_cast<double>(pending.sound.volume) / 100.0;
      verdict.sounds.push_back(FiredRuleSound{std::move(sound), pending.first, pending.end});
    }
    return verdict;
  }

 private:
  std::shared_ptr<const presets::SceneStore> scenes_;
  engine::RulesEngine engine_;
  std::uint64_t seen_resets_ = 0;
};

class GameOrchestrator final : public ZezaOrchestrator {
 public:
  GameOrchestrator(boost::asio::any_io_executor executor, std::shared_ptr<orchestrator::GameRouter> router,
                   DispatchReporter reporter)
      : orchestrator_(std::move(executor), std::move(router), std::move(reporter)) {}

  void submit_dispatch(DispatchJob job) override { orchestrator_.submit_dispatch(std::move(job)); }
  void stop_zeza_dispatches() override { orchestrator_.advance_zeza_generation(); }
  void record_last_dispatch(const std::string& game, const DispatchReport& report) override {
    orchestrator::record_last_dispatch(
        orchestrator_.router()->last_dispatches(), game,
        orchestrator::DispatchOutcome{report.dispatch_id, report.message, report.ok, report.status});
  }

 private:
  orchestrator::Orchestrator orchestrator_;
};

}  // namespace

std::shared_ptr<ZezaRulesEngine> scene_rules_engine(std::shared_ptr<const presets::SceneStore> scenes,
                                                    std::shared_ptr<const Clock> clock,
                                                    std::shared_ptr<const gifts::GiftCatalogue> gifts) {
  engine::GiftIdentityLookup gift_identity;
  engine::GiftIdsLookup gift_ids;
  if (gifts) {
    gift_ids = [weak = std::weak_ptr(gifts)](const engine::GiftIdentity& identity) -> std::vector<std::uint64_t> {
      const auto catalogue = weak.lock();
      if (!catalogue) return {};
      return catalogue->aliases.ids_of(gifts::GiftAlias{identity.name, identity.diamonds});
    };
    gift_identity = [weak = std::weak_ptr(gifts)](std::uint64_t gift_id) -> std::optional<engine::GiftIdentity> {
      const auto catalogue = weak.lock();
      if (!catalogue) return std::nullopt;
      auto alias = catalogue->aliases.find(gift_id);
      if (!alias) return std::nullopt;
      return engine::GiftIdentity{std::move(alias->name_key), alias->diamonds};
    };
  }
  return std::make_shared<SceneRules>(std::move(scenes), std::move(clock), std::move(gift_identity),
                                      std::move(gift_ids));
}

OrchestratorFactory game_orchestrator(boost::asio::any_io_executor executor,
                                      std::shared_ptr<orchestrator::GameRouter> router) {
  return [executor = std::move(executor), router = std::move(router)](DispatchReporter reporter) {
    return std::make_shared<GameOrchestrator>(executor, router, std::move(reporter));
  };
}

}  // namespace trovalen::zeza
