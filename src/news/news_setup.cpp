#include "news/news_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "news/build_settings.h"
#include "news/cockpit.h"
#include "news/news_feed.h"
#include "news/news_log.h"
#include "startup/startup_context.h"

#include <boost/json/object.hpp>

#include <cstdlib>

namespace trovalen::news {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;

}  // namespace

bj::value news_not_configured_answer() { return bj::object{{"unavailable", "not_configured"}}; }

std::shared_ptr<NewsStore> setup_news(StartupContext& ctx) {
  NewsSetupOptions options{.url = std::string(build_settings::kNewsUrl), .client = news_client_options()};
  // A test that names the news' host wants it downloaded, in a start-up otherwise offline.
  const auto given = ctx.test_overrides.find<const NewsSetupOptions>(kNewsService);
  if (given) options = *given;

  if (options.url.empty()) {
    news_log().info("nouveautés : indisponibles dans cette version (aucune adresse configurée)");
    ctx.commands.add("get_news", [](commands::CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
      co_return news_not_configured_answer();
    });
    return std::make_shared<NewsStore>(ctx.data_folder / "news.json", std::make_shared<DisabledNewsSource>(),
                                       NewsStore::Emitter{}, std::vector<NewsItem>{});
  }

  std::shared_ptr<NewsSource> source;
  if (ctx.runtime) {
    auto client = net::HttpClient::create(options.client);
    if (client) {
      source = std::make_shared<NewsClient>(std::move(*client), options.url, ctx.runtime->blocking_pool());
    } else {
      news_log().error("nouveautés : téléchargement désactivé : {}", client.error().message);
    }
  }
  if (!source) source = std::make_shared<DisabledNewsSource>();

  NewsStore::Emitter emitter;
  if (ctx.ui)
    emitter = [ui = ctx.ui](const std::vector<NewsItem>& items) { emit_or_log(*ui, "news_updated", news_json(items)); };
  auto store = std::make_shared<NewsStore>(ctx.data_folder / "news.json", std::move(source), std::move(emitter),
                                           load_news_cache(ctx.data_folder / "news.json"));

  if (ctx.runtime && (ctx.network || given)) {
    ctx.runtime->spawn(news_task(store, ctx.runtime->blocking_pool(), options.pause, ctx.token));
  }
  ctx.commands.add("get_news", [store](commands::CommandContext&, const bj::object&) -> asio::awaitable<bj::value> {
    co_return news_json(store->items());
  });
  return store;
}

void start_cockpit(StartupContext& ctx) {
  constexpr auto cockpit_log = logging::logger<"trovalen_app::cockpit">;
  const auto given = ctx.test_overrides.find<const CockpitSetupOptions>(kCockpitService);
  std::optional<CockpitTarget> target =
      given ? std::optional(CockpitTarget{given->url, given->token})
            : cockpit_target(build_settings::kCockpitDefaultUrl, std::getenv("TROVALEN_COCKPIT_URL"),
                             std::getenv("TROVALEN_COCKPIT_TOKEN"));
  if (!target) {
    cockpit_log().info("cockpit : envoi des stats désactivé (pas d'URL/jeton configuré)");
    return;
  }
  if (auto refused = cockpit_target_refusal(*target)) {
    cockpit_log().warn("cockpit : envoi des stats désactivé ({})", *refused);
    return;
  }
  if (!ctx.runtime || !(ctx.network || given)) return;
  auto identity = install_identity(ctx.data_folder);
  if (!identity) {
    cockpit_log().warn("cockpit : identité machine illisible, envoi désactivé ({})", identity.error());
    return;
  }
  CockpitRun run{.target = *target,
                 .lives = ctx.data_folder / "history" / "lives",
                 .identity = std::move(*identity),
                 .client = given ? given->client : cockpit_client_options(*target)};
  if (given) run.pause = given->pause;
  ctx.runtime->spawn(cockpit_upload_task(std::move(run), ctx.runtime->blocking_pool(), ctx.token));
}

}  // namespace trovalen::news
