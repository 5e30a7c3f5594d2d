// What the exit sequence runs, registered by each feature at start-up: the wait for the live
// task, the saves of the stores that keep changes in memory, the stop of the game servers and of
// the processes the application started. The exit's order lives here, in the passes, the
// positions and the lanes below, so a feature only says where its entries go.
//
// The stores' saves of a pass run side by side, each store on a lane of its own (a big live's
// statistics alone take a second or two to write): the entries of one lane run one after another
// in the order of their positions, and those of different lanes at once. An entry without a lane
// runs alone: everything before it has ended when it begins, and what comes after waits for it.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {

// The outcome of one store save: nothing, or the error written with its chain of causes (the
// message, then each cause, joined by ": ").
using SaveResult = std::expected<void, std::string>;
using SaveHook = std::function<SaveResult()>;

// The passes of the exit, in the order they run. Between the first and the final save pass the
// mods' processes are stopped (`set_mods_shutdown`).
enum class ExitPass {
  first_save,    // once the live task has ended: every store written with the live's last events
  stop_servers,  // the per-game server tasks asked to stop, without waiting for them
  final_save,    // after the processes stopped: the stores written a second time
  last,          // the live-fest data, after everything else
};

// A store's place in the first and in the final save pass, with the warnings its failed saves
// are logged with (a store that logs its own failures has none), and the lane its saves run on:
// the entries that touch the same files, or depend on one another, share a lane.
struct ExitSlot {
  int first = 0;
  int final = 0;
  std::string_view first_warning;
  std::string_view final_warning;
  std::string_view lane;
};

// Where each store's entries run. The live in progress is closed once, in the first pass, just
// before the history is written; the final pass saves it as it is.
namespace exit_slots {
// First of all, the backup in progress is stopped and awaited (first pass only), so that it no
// longer reads the stores being saved.
inline constexpr int backup_run = 0;
inline constexpr ExitSlot stats{10, 10, "enregistrement des statistiques impossible : ",
                                "enregistrement final des statistiques impossible : ", "stats"};
inline constexpr ExitSlot points{
    20, 30, "enregistrement des points impossible : ", "enregistrement final des points impossible : ", "points"};
inline constexpr ExitSlot taps{
    30, 40, "enregistrement des tapotages impossible : ", "enregistrement final des tapotages impossible : ", "taps"};
inline constexpr ExitSlot viewer_profiles{
    40, 50, "enregistrement des visites des spectateurs impossible : ",
    "enregistrement final des visites des spectateurs impossible : ", "viewer_profiles"};
inline constexpr ExitSlot overlay_goals{50, 60, "enregistrement des objectifs impossible : ",
                                        "enregistrement final des objectifs impossible : ", "overlay_state"};
// The other overlay state files, written with the goals and logged as they are.
inline constexpr ExitSlot overlay_jars = overlay_goals;
inline constexpr ExitSlot overlay_games = overlay_goals;
// The overlay list, written at exit only when a write at start-up failed (every change is saved
// when it is made).
inline constexpr ExitSlot overlay_instances{50, 60, "enregistrement des overlays impossible : ",
                                            "enregistrement final des overlays impossible : ", "overlay_instances"};
// First pass only, on the history's lane: the live ends before the history is written.
inline constexpr int close_live_in_history = 60;
inline constexpr ExitSlot history{70, 20, "enregistrement de l'historique des lives impossible : ",
                                  "enregistrement final de l'historique des lives impossible : ", "history"};
inline constexpr ExitSlot gift_tallies{80, 70, {}, {}, "gift_tallies"};
// The start's warnings no window showed, kept for the next start.
inline constexpr ExitSlot startup_warnings{
    90, 80, "enregistrement des messages du démarrage impossible : ",
    "enregistrement final des messages du démarrage impossible : ", "startup_warnings"};
}  // namespace exit_slots

// The entries of the exit sequence. Filled during start-up, before the state is shared; read
// once by the exit. Function objects are kept alive until the operation they started has ended,
// even past a time limit.
class ExitEntries {
 public:
  struct Entry {
    int position = 0;
    std::string warning_prefix;  // for saves: the warning logged before the error
    SaveHook save;               // a save, whose failure is logged as a warning
    std::function<void()> step;  // or a step that logs its own failures
    std::string lane;            // empty: the entry runs alone
  };

  // Completes once the live task has ended (it holds a handle of the shared token).
  void set_live_task_ended(std::function<boost::asio::awaitable<void>()> ended);
  // Stops the companions and servers the application started; the number stopped.
  void set_mods_shutdown(std::function<boost::asio::awaitable<std::size_t>()> shutdown);
  // A save at `position` of `pass`, on `lane`; a failure is logged as "<warning_prefix><error>".
  void add_save(ExitPass pass, int position, std::string warning_prefix, SaveHook save, std::string_view lane = {});
  // A step at `position` of `pass`, on `lane` (none: it runs alone).
  void add_step(ExitPass pass, int position, std::function<void()> step, std::string_view lane = {});
  // A store written in both save passes at its slot, on its lane, with the slot's warnings.
  void add_store_save(const ExitSlot& slot, SaveHook save);
  // A store that logs its own failures, written in both save passes at its slot, on its lane.
  void add_store_step(const ExitSlot& slot, std::function<void()> step);

  const std::function<boost::asio::awaitable<void>()>& live_task_ended() const { return live_task_ended_; }
  const std::function<boost::asio::awaitable<std::size_t>()>& mods_shutdown() const { return mods_shutdown_; }
  // The entries of a pass by position; entries at one position in the order they were added.
  [[nodiscard]] std::vector<const Entry*> pass(ExitPass pass) const;

 private:
  std::function<boost::asio::awaitable<void>()> live_task_ended_;
  std::function<boost::asio::awaitable<std::size_t>()> mods_shutdown_;
  std::vector<std::pair<ExitPass, Entry>> entries_;
};

}  // namespace trovalen
