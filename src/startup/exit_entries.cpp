#include "startup/exit_entries.h"

#include <algorithm>

namespace trovalen {

void ExitEntries::set_live_task_ended(std::function<boost::asio::awaitable<void>()> ended) {
  live_task_ended_ = std::move(ended);
}

void ExitEntries::set_mods_shutdown(std::function<boost::asio::awaitable<std::size_t>()> shutdown) {
  mods_shutdown_ = std::move(shutdown);
}

void ExitEntries::add_save(ExitPass pass, int position, std::string warning_prefix, SaveHook save,
                           std::string_view lane) {
  if (!save) return;
  entries_.emplace_back(pass, Entry{position, std::move(warning_prefix), std::move(save), nullptr, std::string(lane)});
}

void ExitEntries::add_step(ExitPass pass, int position, std::function<void()> step, std::string_view lane) {
  if (!step) return;
  entries_.emplace_back(pass, Entry{position, {}, nullptr, std::move(step), std::string(lane)});
}

void ExitEntries::add_store_save(const ExitSlot& slot, SaveHook save) {
  add_save(ExitPass::first_save, slot.first, std::string(slot.first_warning), save, slot.lane);
  add_save(ExitPass::final_save, slot.final, std::string(slot.final_warning), std::move(save), slot.lane);
}

void ExitEntries::add_store_step(const ExitSlot& slot, std::function<void()> step) {
  add_step(ExitPass::first_save, slot.first, step, slot.lane);
  add_step(ExitPass::final_save, slot.final, std::move(step), slot.lane);
}

std::vector<const ExitEntries::Entry*> ExitEntries::pass(ExitPass pass) const {
  std::vector<const Entry*> out;
  for (const auto& [p, entry] : entries_) {
    if (p == pass) out.push_back(&entry);
  }
  std::stable_sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->position < b->position; });
  return out;
}

}  // namespace trovalen
