#include "sharing/scene_codes.h"

#include "base/json.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/args.h"
#include "presets/scene_commands.h"
#include "presets/scene_file.h"
#include "sharing/codes.h"

#include <boost/json/object.hpp>

namespace trovalen::sharing {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;
using commands::opt_arg;

}  // namespace

void register_scene_code_commands(commands::CommandTable& table, std::shared_ptr<ShareServer> server,
                                  std::shared_ptr<const presets::SceneTransfer> scenes) {
  table.add("scene_share_code", [server, scenes](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    const auto id = arg<std::string>(args, "id");
    const auto creation = opt_arg<std::string>(args, "creation");
    // The notes (pictures left behind, the hosts a carried game's web hooks call) go back with the
    // code: the page shows them, as it does after a file export.
    auto exported = scenes->export_with_notes(id, creation ? std::optional<std::string_view>(*creation) : std::nullopt);
    if (!exported) throw CommandError(with_full_stop(exported.error()));
    auto bundle = json::parse_strict(exported->text);
    if (!bundle) throw CommandError(bundle.error().to_string());
    bj::object body;
    body["scene"] = std::move(*bundle);
    const std::string sent = json::to_compact(body);
    auto reply = co_await server->post_url(scenes_url(server->base(), "partager"), sent);
    if (!reply) throw CommandError(std::string(kScenesUnreachable));
    if (!reply->ok()) throw CommandError(share_server_error(*reply));
    if (!reply->complete) throw CommandError(std::string(kScenesUnreadable));
    auto parsed = json::parse_strict(reply->body, {.max_depth = kServerJsonDepth});
    const bj::value* code = parsed && parsed->is_object() ? parsed->as_object().if_contains("code") : nullptr;
    if (!code || !code->is_string() || !is_share_code(code->as_string())) {
      throw CommandError(std::string(kScenesUnreadable));
    }
    bj::object answer{{"code", *code}};
    if (!exported->notes.empty()) {
      bj::array notes;
      for (const std::string& note : exported->notes) notes.emplace_back(note);
      answer["notes"] = std::move(notes);
    }
    co_return answer;
  });
  table.add(
      "scene_import_code", [server, scenes](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
        const auto typed = arg<std::string>(args, "code");
        // The same consent as a scene file's import: a custom game whose actions press keys or
        // send console commands is asked about them too.
        const presets::ImportConsent consent{
            .hosts = opt_arg<std::vector<std::string>>(args, "acceptedHosts").value_or(std::vector<std::string>{}),
            .actions = opt_arg<std::vector<std::string>>(args, "acceptedActions").value_or(std::vector<std::string>{})};
        const auto code = normalize_share_code(typed);
        if (!code) throw CommandError(std::string(kNotASceneCode));
        auto reply = co_await server->get_url(scenes_url(server->base(), *code), {.max_bytes = kMaxSceneBytes});
        if (!reply) throw CommandError(std::string(kScenesUnreachable));
        if (!reply->ok() && !reply->too_large) throw CommandError(share_server_error(*reply));
        if (reply->too_large) throw CommandError(std::string(kScenesTooLarge));
        if (!reply->complete) throw CommandError(std::string(kScenesUnreachable));
        // The bundle sits one level below the reply's root: a scene file as deep as it may be fits.
        auto parsed = json::parse_strict(reply->body, {.max_depth = presets::kMaxSceneFileDepth + 1});
        const bj::value* scene = parsed && parsed->is_object() ? parsed->as_object().if_contains("scene") : nullptr;
        if (!scene || !scene->is_object()) throw CommandError(std::string(kScenesUnreadable));
        auto imported = co_await scenes->import_text(json::to_compact(*scene), consent, ctx.ui);
        if (!imported) throw CommandError(imported.error());
        co_return json::to_json(*imported);
      });
}

}  // namespace trovalen::sharing
