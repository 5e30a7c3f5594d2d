#include "points/viewers_csv.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>

namespace trovalen::points {

std::string csv_field(std::string_view text) {
  // A nick comes from the chat: a formula would run in the streamer's spreadsheet.
  const bool formula = !text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                                         text.front() == '@' || text.front() == '\t' || text.front() == '\r');
  const bool quoted = formula || text.find_first_of(";\"\r\n") != std::string_view::npos;
  if (!quoted) return std::string(text);
  std::string out;
  out.reserve(text.size() + 4);
  out.push_back('"');
  if (formula) out.push_back('\'');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string format_local_minute(std::uint64_t unix_ms) {
  const auto seconds = static_cast<std::time_t>(unix_ms / 1000);
  if (seconds < 0 || static_cast<std::uint64_t>(seconds) != unix_ms / 1000) return {};
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min);
}

std::vector<CsvViewer> merge_csv_viewers(const std::vector<BoardRow>& points, const std::vector<BoardRow>& taps) {
  std::vector<CsvViewer> viewers;
  viewers.reserve(points.size() + taps.size());
  std::unordered_map<std::string_view, std::size_t> index;
  for (const BoardRow& row : points) {
    index.emplace(row.viewer.id, viewers.size());
    viewers.push_back(CsvViewer{row.viewer, row.points, 0, std::nullopt});
  }
  for (const BoardRow& row : taps) {
    if (const auto found = index.find(row.viewer.id); found != index.end()) {
      viewers[found->second].taps = row.points;
    } else {
      viewers.push_back(CsvViewer{row.viewer, 0, row.points, std::nullopt});
    }
  }
  std::sort(viewers.begin(), viewers.end(), [](const CsvViewer& a, const CsvViewer& b) {
    if (a.points != b.points) return a.points > b.points;
    if (a.taps != b.taps) return a.taps > b.taps;
    if (const int c = a.viewer.nick.compare(b.viewer.nick); c != 0) return c < 0;
    return a.viewer.id < b.viewer.id;
  });
  return viewers;
}

std::string viewers_csv_text(const std::vector<CsvViewer>& viewers) {
  std::string text;
  text.reserve(64 + 48 * viewers.size());
  text += "\xEF\xBB\xBFRang;Pseudo;Identifiant TikTok;Points;Tapotages;Lives;Première visite;Dernière visite\r\n";
  std::size_t rank = 0;
  for (const CsvViewer& v : viewers) {
    fmt::format_to(std::back_inserter(text), "{};{};{};{};{};", ++rank, csv_field(v.viewer.nick),
                   csv_field(v.viewer.id), v.points, v.taps);
    if (v.profile) {
      fmt::format_to(std::back_inserter(text), "{};{};{}", v.profile->lives,
                     format_local_minute(v.profile->first_seen_ms), format_local_minute(v.profile->last_seen_ms));
    } else {
      text += ";;";
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace trovalen::points
