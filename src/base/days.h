// Calendar helpers of the day-based stores (statistics, points, taps, gift boards): the week of
// a date, the day key written "%Y-%m-%d" read back, and the pruning of old day files.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

// The seven dates of the week that holds `date`, Monday first (weeks run Monday to Sunday).
[[nodiscard]] std::array<std::chrono::year_month_day, 7> week_dates(std::chrono::year_month_day date) noexcept;

// The date a day key names: exactly four digits, "-", two digits, "-", two digits, a valid
// calendar date ("2024-02-30" and "2024-2-03" give none).
[[nodiscard]] std::optional<std::chrono::year_month_day> parse_day_key(std::string_view key) noexcept;

// "%Y-%m-%d" of a date.
[[nodiscard]] std::string day_key(std::chrono::year_month_day date);

// How many days a store keeps its day files.
inline constexpr int kDayFilesKept = 35;

// Deletes the day files of `store_folder`/days older than `today` minus 35 days: the files named
// "<day key>.json" whose date is earlier, their backups "<day key>.json.bak" and their change logs
// "<day key>.json.log" (a crash's records of a day that is dropped); every other name is left
// alone. Nothing happens when the folder cannot be listed; a file that cannot be deleted is logged
// and the walk goes on.
void prune_stats_days(const std::filesystem::path& store_folder, std::chrono::year_month_day today);

}  // namespace trovalen
