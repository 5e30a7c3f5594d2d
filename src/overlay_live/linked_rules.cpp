#include "overlay_live/linked_rules.h"

#include "base/logging.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "orchestrator/dispatch_records.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/games_store.h"
#include "presets/checks.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::overlay_live {
namespace {

constexpr auto linked_rules_log = logging::logger<"trovalen_app::overlays_v2::linked">;

// Scene and rule ids of a link: 1 to 64 ASCII letters, digits, "-" and "_".
bool is_link_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string overlay_name(const OverlaysState& state, std::string_view overlay_id) {
  auto overlay = state.stores->instances->find(overlay_id);
  return overlay ? overlay->name : std::string();
}

DispatchReport overlay_report(std::expected<std::string, std::string> answer, DispatchStatus success,
                              std::string action) {
  DispatchReport report;
  report.dispatch_id = orchestrator::new_dispatch_id();
  report.ok = answer.has_value();
  report.status = answer ? success : DispatchStatus::Rejected;
  report.message = answer ? std::move(*answer) : std::move(answer.error());
  report.game = "overlay";
  report.action = std::move(action);
  return report;
}

DispatchReport run_timer_job(OverlaysState& state, const DispatchJob& job) {
  auto target = presets::check_overlay_action(job.action);
  std::expected<std::string, std::string> answer = std::unexpected(target ? std::string() : target.error());
  if (target) {
    answer = apply_overlay_timer_action(state, std::string(*target), job.action,
                                        Viewer{"", job.context.nick, job.context.avatar});
  }
  return overlay_report(std::move(answer), DispatchStatus::Applied, job.action.action_id);
}

DispatchReport run_launch_job(OverlaysState& state, const LinkedRuleContext& context, const LinkedRun& run,
                              const DispatchJob& job) {
  std::vector<std::string> chain = run.chain;
  chain.push_back(run.overlay_id);
  auto target = presets::check_overlay_action(job.action);
  if (!target) return overlay_report(std::unexpected(target.error()), DispatchStatus::Applied, "launch");
  const std::string target_id(*target);
  // A show launched by hand launches by hand in turn, as a test does.
  LaunchRequest request{target_id, LaunchViewer{run.who, run.avatar, run.viewer_id}, std::move(chain),
                        run.test || run.manual};
  std::expected<LaunchOutcome, std::string> launched =
      context.launch ? context.launch(request) : std::unexpected(launch_refusal_text(LaunchRefusal::not_found));
  if (!launched) return overlay_report(std::unexpected(launched.error()), DispatchStatus::Applied, "launch");
  if (launched->kind == LaunchOutcome::Kind::queued) {
    return overlay_report(fmt::format("En attente ({})", launched->pending), DispatchStatus::Queued, "launch");
  }
  return overlay_report("Lancé : " + overlay_name(state, target_id), DispatchStatus::Applied, "launch");
}

}  // namespace

bool reset_word_board_state(overlay_store::WordBoardStore& store, const std::string& overlay_id) {
  return store.with([&](overlay_store::WordBoards& boards) {
    auto found = boards.boards.find(overlay_id);
    if (found == boards.boards.end()) return false;
    const bool played = found->second.ends_at.has_value() || !found->second.entries.empty();
    boards.boards.erase(found);
    if (played) boards.dirty = true;
    return played;
  });
}

bool word_board_has_entries(overlay_store::WordBoardStore& store, const std::string& overlay_id, std::string_view key) {
  return store.with([&](overlay_store::WordBoards& boards) {
    auto found = boards.boards.find(overlay_id);
    return found != boards.boards.end() && found->second.key == key && !found->second.entries.empty();
  });
}

std::optional<std::uint64_t> word_board_ends_at(overlay_store::WordBoardStore& store, const std::string& overlay_id) {
  return store.with([&](overlay_store::WordBoards& boards) -> std::optional<std::uint64_t> {
    auto found = boards.boards.find(overlay_id);
    return found == boards.boards.end() ? std::nullopt : found->second.ends_at;
  });
}

bool has_action_feed_overlay(const OverlaysState& state) {
  const auto list = state.instances();
  return std::any_of(list->begin(), list->end(), [](const OverlayInstance& overlay) {
    return overlay.kind() == overlay_store::OverlayKind::action_feed;
  });
}

void run_linked_actions(OverlaysState& state, std::span<const LinkedRun> runs) {
  if (runs.empty()) return;
  auto hook = state.linked_hook.get();
  if (!hook) return;
  for (const auto& run : runs) (*hook)(run);
}

boost::json::object overlay_result_json(const OverlayResult& result) {
  boost::json::object json;
  json["overlay"] = result.overlay;
  json["who"] = result.who;
  json["result"] = result.result;
  json["scene"] = result.scene ? boost::json::value(*result.scene) : boost::json::value(nullptr);
  json["rule"] = result.rule ? boost::json::value(*result.rule) : boost::json::value(nullptr);
  json["missing"] = result.missing;
  json["not_sent"] = result.not_sent;
  return json;
}

std::optional<LinkedRule> find_linked_rule(const presets::PresetsFile& scenes, std::string_view scene_id,
                                           std::string_view rule_id) {
  auto scene = std::find_if(scenes.presets.begin(), scenes.presets.end(),
                            [&](const presets::Preset& preset) { return preset.id == scene_id; });
  if (scene == scenes.presets.end()) return std::nullopt;
  auto rule = std::find_if(scene->rules.begin(), scene->rules.end(),
                           [&](const presets::Rule& candidate) { return candidate.id == rule_id; });
  if (rule == scene->rules.end()) return std::nullopt;
  return LinkedRule{scene->name, *rule};
}

std::vector<DispatchJob> linked_rule_jobs(const std::vector<ActionRef>& actions, const std::string& who,
                                          const std::optional<std::string>& avatar,
                                          const std::optional<std::string>& viewer_id, bool test) {
  std::vector<DispatchJob> jobs;
  jobs.reserve(actions.size());
  for (const auto& action : actions) {
    DispatchJob job;
    job.context.nick = who;
    job.context.source = test ? std::string(kJobSourceManual) : std::string("overlay");
    job.context.avatar = avatar;
    job.context.user_id = viewer_id;
    job.action = action;
    job.count = 1;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void run_linked_overlay_actions(const LinkedRuleContext& context, const LinkedRun& run) {
  if (!run.outcome) return;
  auto state = context.state.lock();
  if (!state) return;
  const std::string name = overlay_name(*state, run.overlay_id);
  OverlayResult result{name, run.who, run.outcome->result, std::nullopt, std::nullopt, false, false};
  const auto emit = [&] {
    if (context.emit_overlay_result) context.emit_overlay_result(result);
  };
  const auto& link = run.outcome->link;
  if (!link || !is_link_id(link->scene_id) || !is_link_id(link->rule_id)) return emit();
  auto found = context.find_rule ? context.find_rule(link->scene_id, link->rule_id) : std::nullopt;
  if (!found) {
    result.missing = true;
    linked_rules_log().info("overlay « {} » : scène liée introuvable, résultat seulement visuel", name);
    return emit();
  }
  result.scene = found->scene_name;
  result.rule = found->rule.name;

  std::vector<DispatchJob> batch;
  const std::uint64_t now_s = state->now_ms() / 1000;
  for (auto& job : linked_rule_jobs(found->rule.actions, run.who, run.avatar, run.viewer_id, run.test)) {
    if (job.action.game != "overlay") {
      job.dispatch_id = orchestrator::new_dispatch_id();
      job.created_at = now_s;
      batch.push_back(std::move(job));
      continue;
    }
    const bool timer = job.action.action_id == "timer_add" || job.action.action_id == "timer_reset";
    DispatchReport report = timer ? run_timer_job(*state, job) : run_launch_job(*state, context, run, job);
    if (context.report_dispatch) context.report_dispatch(std::move(report));
  }
  linked_rules_log().info("overlay « {} » : règle liée « {} » de la scène « {} », {} action(s) de jeu envoyée(s)", name,
                          found->rule.name, found->scene_name, batch.size());
  if (!batch.empty()) {
    const bool accepted = context.submit_linked_jobs && context.submit_linked_jobs(std::move(batch));
    if (!accepted) {
      linked_rules_log().warn("overlay « {} » : actions de la scène liée non envoyées (application occupée)", name);
      result.not_sent = true;
    }
  }
  emit();
}

void install_linked_hook(OverlaysState& state, LinkedRuleContext context) {
  state.linked_hook.set(
      [context = std::move(context)](const LinkedRun& run) { run_linked_overlay_actions(context, run); });
}

std::expected<std::string, std::string> apply_overlay_timer_action(OverlaysState& state, const std::string& overlay_id,
                                                                   const ActionRef& action, const Viewer& viewer) {
  auto overlay = state.stores->instances->find(overlay_id);
  if (!overlay) return std::unexpected(is_timer_removal(action) ? kOverlayNotFoundText : kTimerNotFoundText);
  const auto* settings = overlay->settings.get_if<TimerSettings>();
  if (settings == nullptr) return std::unexpected(kNotATimerText);
  TimerActionResult result;
  state.stores->state.games->change_if([&](overlay_store::GameStates& games) {
    const GameState* stored = games.find(overlay_id);
    TimerState timer =
        stored != nullptr && std::holds_alternative<TimerState>(*stored) ? std::get<TimerState>(*stored) : TimerState{};
    result = run_overlay_timer_action(timer, *settings, action, viewer, state.now_ms());
    if (result.changed) games.insert_or_assign(overlay_id, GameState{std::move(timer)});
    return result.changed;
  });
  if (result.publish) {
    state.changed.notify();
    state.statuses.publish();
  }
  return result.answer;
}

LaunchViewer launch_viewer_from_job(const MatchContext& context) {
  const bool manual = context.source == kJobSourceTest || context.source == kJobSourceManual;
  LaunchViewer viewer;
  viewer.nick = sanitize_text(context.nick, 64);
  if (viewer.nick.empty()) {
    viewer.nick = manual ? "Le streamer" : "Un viewer";
    return viewer;
  }
  if (!manual && context.user_id) {
    const std::string_view id = trim_white_space(*context.user_id);
    if (!id.empty() && id.size() <= 64) viewer.id = std::string(id);
  }
  if (context.avatar) viewer.avatar = gifts::tiktok_cdn_image_url(*context.avatar);
  return viewer;
}

namespace {

class OverlayGame final : public orchestrator::GameBridge {
 public:
  OverlayGame(std::weak_ptr<OverlaysState> state, OverlayGameDeps deps)
      : state_(std::move(state)), deps_(std::move(deps)) {}

  boost::asio::awaitable<orchestrator::DispatchOutcome> dispatch(const orchestrator::BridgeCall& call) override {
    co_return answer(call);
  }
  std::string game_id() const override { return std::string(kOverlayGameId); }
  orchestrator::Reachability reachable() const override { return orchestrator::Reachability::Unknown; }
  void on_zeza_generation(std::uint64_t) override {}
  void shutdown() override {}

 private:
  orchestrator::DispatchOutcome answer(const orchestrator::BridgeCall& call) const {
    const auto outcome = [&](bool ok, DispatchStatus status, std::string message) {
      return orchestrator::DispatchOutcome{call.dispatch_id, std::move(message), ok, status};
    };
    auto state = state_.lock();
    if (!state) return outcome(false, DispatchStatus::NotReady, kOverlaysGoneText);
    const ActionRef action{std::string(kOverlayGameId), call.action_id, call.params};
    auto target = presets::check_overlay_action(action);
    if (!target) return outcome(false, DispatchStatus::Rejected, target.error());
    const std::string target_id(*target);
    const LaunchViewer viewer = launch_viewer_from_job(call.event_context);
    if (call.action_id == "timer_add" || call.action_id == "timer_reset") {
      auto done = apply_overlay_timer_action(*state, target_id, action, Viewer{"", viewer.nick, viewer.avatar});
      if (!done) return outcome(false, DispatchStatus::Rejected, done.error());
      return outcome(true, DispatchStatus::Applied, *done);
    }
    if (target_id.starts_with("ecran-")) {
      auto shown = deps_.launch_screen ? deps_.launch_screen(target_id, viewer.nick)
                                       : std::unexpected(std::string(kScreensGoneText));
      if (!shown) return outcome(false, DispatchStatus::Rejected, shown.error());
      return outcome(true, DispatchStatus::Applied, "Affiché : " + *shown);
    }
    const bool manual = call.event_context.source == kJobSourceTest || call.event_context.source == kJobSourceManual;
    LaunchRequest request{target_id, viewer, {}, manual};
    auto launched =
        deps_.launch ? deps_.launch(request) : std::unexpected(launch_refusal_text(LaunchRefusal::not_found));
    if (!launched) return outcome(false, DispatchStatus::Rejected, launched.error());
    if (launched->kind == LaunchOutcome::Kind::queued) {
      return outcome(true, DispatchStatus::Queued, fmt::format("En attente ({})", launched->pending));
    }
    return outcome(true, DispatchStatus::Applied, "Lancé : " + overlay_name(*state, target_id));
  }

  std::weak_ptr<OverlaysState> state_;
  OverlayGameDeps deps_;
};

}  // namespace

std::shared_ptr<orchestrator::GameBridge> make_overlay_game(std::weak_ptr<OverlaysState> state, OverlayGameDeps deps) {
  return std::make_shared<OverlayGame>(std::move(state), std::move(deps));
}

bool register_overlay_game(orchestrator::GameRouter& router, std::weak_ptr<OverlaysState> state, OverlayGameDeps deps) {
  return router.register_game_transport(std::string(kOverlayGameId),
                                        make_overlay_game(std::move(state), std::move(deps)), false);
}

}  // namespace trovalen::overlay_live
