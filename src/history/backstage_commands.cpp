#include "history/backstage_commands.h"

#include "async/spawn_blocking.h"
#include "base/json_mapping.h"
#include "commands/args.h"
#include "commands/named_file.h"
#include "history/backstage_pairing.h"
#include "history/history_store.h"

#include <boost/describe/class.hpp>

namespace trovalen::history {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

// The `mapping` argument: none when absent or null, else a mapping (the argument error otherwise).
std::optional<Mapping> mapping_arg(const boost::json::object& args) {
  const Json* value = args.if_contains("mapping");
  if (!value || value->is_null()) return std::nullopt;
  auto mapping = parse_mapping(*value);
  if (!mapping) throw commands::ArgumentError("mapping", mapping.error());
  return *mapping;
}

BackstagePreview analysed(const HistoryStore& history, const std::string& path, const std::optional<Mapping>& mapping) {
  auto bytes = read_backstage_file(path);
  if (!bytes) throw CommandError(bytes.error());
  auto preview = analyse_backstage(*bytes, mapping, history.lives_snapshot(), history.clock().zone());
  if (!preview) throw CommandError(preview.error());
  return std::move(*preview);
}

struct ApplyCounts {
  std::uint32_t lives = 0;
  std::uint32_t impressions = 0;
  std::uint32_t views = 0;
  std::uint32_t kept = 0;
  std::uint32_t unmatched = 0;  // the preview's rows paired with no live
};
BOOST_DESCRIBE_STRUCT(ApplyCounts, (), (lives, impressions, views, kept, unmatched))

}  // namespace

void register_backstage_commands(commands::CommandTable& table, std::shared_ptr<HistoryStore> history) {
  commands::restrict_file_reading(table, "backstage_preview");
  commands::restrict_file_reading(table, "backstage_apply");
  table.add("backstage_preview",
            [history](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              std::string path = commands::arg<std::string>(args, "path");
              std::optional<Mapping> mapping = mapping_arg(args);
              auto work = [history, path = std::move(path), mapping]() -> Json {
                return preview_json(analysed(*history, path, mapping));
              };
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
            });

  table.add("backstage_apply",
            [history](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
              std::string path = commands::arg<std::string>(args, "path");
              if (const Json* value = args.if_contains("mapping"); !value || value->is_null()) {
                throw commands::ArgumentError::missing_key("mapping");
              }
              std::optional<Mapping> mapping = mapping_arg(args);
              const bool overwrite = commands::arg<bool>(args, "overwrite");
              auto work = [history, path = std::move(path), mapping, overwrite]() -> Json {
                const BackstagePreview preview = analysed(*history, path, mapping);
                if (preview.missing) throw CommandError(*preview.missing);
                ApplyCounts counts;
                for (const PreviewRow& row : preview.rows) {
                  if (!row.zeza_id) continue;
                  bool wrote_impressions = false;
                  bool wrote_views = false;
                  bool kept = false;
                  // One value into the live: taken when the live has none, replaced when asked, else kept.
                  const auto apply = [&](std::optional<std::uint64_t> value, std::optional<std::uint64_t>& stored,
                                         bool& wrote) {
                    if (!value) return;
                    if (!stored || (*stored != *value && overwrite)) {
                      wrote = true;
                      stored = value;
                    } else if (*stored != *value) {
                      kept = true;
                    }
                  };
                  // The lock is taken for each row: the live may have changed since the analysis.
                  const auto done = history->edit_zeza(*row.zeza_id, [&](ZezaRecord& live) {
                    apply(row.impressions, live.impressions, wrote_impressions);
                    apply(row.views, live.backstage_views, wrote_views);
                    return true;  // queued for writing even when nothing changed
                  });
                  if (done == HistoryStore::Edit::missing) continue;
                  counts.lives += wrote_impressions || wrote_views;
                  counts.impressions += wrote_impressions;
                  counts.views += wrote_views;
                  counts.kept += kept;
                }
                counts.unmatched = preview.unmatched;
                return json::to_json(counts);
              };
              co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
            });
}

}  // namespace trovalen::history
