#include "sharing/sharing_commands.h"

#include "async/spawn_blocking.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/args.h"
#include "creation_kit/image_names.h"
#include "creation_kit/normalize.h"
#include "creations/images.h"
#include "sharing/codes.h"
#include "sharing/share_checks.h"
#include "sharing/share_copy.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace trovalen::sharing {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;
using commands::opt_arg;

constexpr std::uint32_t kMaxPage = 200;
constexpr std::string_view kWinPageRefused =
    "Une page WIN ne se partage pas : partage la création, sa page principale est partagée.";

template <class T>
T or_throw(std::expected<T, std::string> result) {
  if (!result) throw CommandError(result.error());
  return std::move(*result);
}

void check_share_id(std::string_view id) {
  if (!is_share_id(id)) throw CommandError(std::string(kUnknownShare));
}

// A GET's 2xx body read as a record; any failure as the French text.
template <class T>
asio::awaitable<T> get_record(ShareServer& server, std::string path) {
  ShareReply reply = or_throw(co_await server.request(std::move(path)));
  if (!reply.ok()) throw CommandError(share_server_error(reply));
  if (!reply.complete) throw CommandError(std::string(kUnreadable));
  auto record = read_server_record<T>(reply.body);
  if (!record) throw CommandError(std::string(kUnreadable));
  co_return std::move(*record);
}

// A scene code the server sent: normalised, or dropped when it is none.
void normalize_scene(ShareInfo& info) {
  if (info.scene) info.scene = normalize_share_code(*info.scene);
}

// The stored creation and its share copy, or the French refusal.
// The text of a document to post: `document`'s members, then the share copy of creation `key` as
// "creation" and its pictures as "images". The pictures go straight into the text, one at a time:
// they make most of it, and the HTTP client sends this one text.
std::expected<std::string, std::string> document_text(bj::object document, const creations::CreationsStore& store,
                                                      std::string_view key,
                                                      const std::map<std::string, std::string>& smaller,
                                                      bool refuse_win_page) {
  auto creation = store.find_creation(key);
  if (!creation) return std::unexpected(std::string(creations::kNotFound));
  if (refuse_win_page && !creation->win_of.empty()) return std::unexpected(std::string(kWinPageRefused));
  const creations::Creation copy = prepare_share_copy(std::move(*creation));
  document["creation"] = json::to_json(copy);
  std::string text = json::to_compact(document);
  document = {};
  text.pop_back();  // the closing brace: the pictures come last
  text += R"(,"images":)";
  auto images = append_share_images(text, store, key, copy.elements, smaller);
  if (!images) return std::unexpected(std::move(images.error()));
  text += '}';
  return text;
}

// The title of an adopted overlay.
std::string adopted_title(const bj::value& document) {
  std::string title(kDefaultSharedTitle);
  if (const auto* object = document.if_object()) {
    if (const auto* given = object->if_contains("title"); given && given->is_string()) {
      const std::string_view text(given->as_string());
      if (!trim_white_space(text).empty()) title = std::string(text);
    }
  }
  return std::string(first_chars(title, kMaxTitleChars));
}

std::string_view picture_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

class SharingCommands {
 public:
  explicit SharingCommands(SharingDeps deps) : deps_(std::move(deps)) {}

  asio::awaitable<Json> shares_list(CommandContext&, const bj::object& args) {
    const auto jeu = arg<std::string>(args, "jeu");
    const auto q = arg<std::string>(args, "q");
    const auto page = arg<std::uint32_t>(args, "page");
    ShareList list = co_await get_record<ShareList>(*deps_.server, listing_path(jeu, q, page));
    for (ShareInfo& info : list.items) normalize_scene(info);
    co_return json::to_json(list);
  }

  asio::awaitable<Json> shares_mine(CommandContext&, const bj::object&) {
    ShareList list = co_await get_record<ShareList>(*deps_.server, "mes");
    for (ShareInfo& info : list.items) normalize_scene(info);
    const auto shared = deps_.store->shared_entries();
    std::set<std::string, std::less<>> listed;
    for (ShareInfo& info : list.items) {
      listed.insert(info.id);
      info.creation.reset();
      for (const auto& [key, id] : shared) {
        if (id == info.id) {
          info.creation = key;
          break;
        }
      }
    }
    // A share the server leaves out of an answer is not forgotten on that alone (an empty or cut
    // listing would forget them all): only once its own address says it is gone.
    std::vector<std::string> unlisted;
    for (const auto& [key, id] : shared) {
      if (!listed.contains(id) && std::find(unlisted.begin(), unlisted.end(), id) == unlisted.end()) {
        unlisted.push_back(id);
      }
    }
    for (const std::string& id : unlisted) {
      if (!is_share_id(id)) continue;
      auto reply = co_await deps_.server->request("o/" + id);
      if (reply && reply->status == 404) deps_.store->set_shared(std::nullopt, id);
    }
    bj::array items;
    for (const ShareInfo& info : list.items) items.push_back(json::to_json(info));
    co_return items;
  }

  asio::awaitable<Json> share_unshare(CommandContext&, const bj::object& args) {
    const auto id = arg<std::string>(args, "id");
    check_share_id(id);
    bj::object body;
    body["id"] = id;
    or_throw(co_await deps_.server->post("retirer", body));
    deps_.store->set_shared(std::nullopt, id);
    co_return nullptr;
  }

  asio::awaitable<Json> share_report(CommandContext&, const bj::object& args) {
    const auto id = arg<std::string>(args, "id");
    const auto motif = arg<std::string>(args, "motif");
    check_share_id(id);
    bj::object body;
    body["id"] = id;
    body["motif"] = report_reason_sent(motif);
    or_throw(co_await deps_.server->post("signaler", body));
    co_return nullptr;
  }

  asio::awaitable<Json> share_me(CommandContext&, const bj::object&) {
    co_return json::to_json(co_await get_record<ShareMe>(*deps_.server, "moi"));
  }

  asio::awaitable<Json> share_oversized(CommandContext& ctx, const bj::object& args) {
    const auto key = arg<std::string>(args, "key");
    auto over =
        co_await async::spawn_blocking(ctx.blocking, [&]() -> std::expected<std::vector<std::string>, std::string> {
          auto creation = deps_.creations.store->find_creation(key);
          if (!creation) return std::unexpected(std::string(creations::kNotFound));
          const creations::Creation copy = prepare_share_copy(std::move(*creation));
          return sharing::share_oversized(*deps_.creations.store, key, copy.elements);
        });
    co_return json::to_json(or_throw(std::move(over)));
  }

  asio::awaitable<Json> share_publish(CommandContext& ctx, const bj::object& args) {
    const auto key = arg<std::string>(args, "key");
    const auto title = arg<std::string>(args, "title");
    const auto games = arg<std::vector<std::string>>(args, "games");
    const auto author = arg<std::string>(args, "author");
    const auto scene = opt_arg<std::string>(args, "scene");
    const auto smaller =
        opt_arg<std::map<std::string, std::string>>(args, "smaller").value_or(std::map<std::string, std::string>{});
    if (auto problem = share_fields_problem(title, games)) throw CommandError(std::move(*problem));
    if (auto problem = author_problem(author)) throw CommandError(std::move(*problem));

    std::optional<Json> scene_member;
    if (scene) {
      const std::string_view trimmed = trim_white_space(*scene);
      if (trimmed.empty()) {
        scene_member = Json(nullptr);
      } else {
        auto code = normalize_share_code(trimmed);
        if (!code) throw CommandError(std::string(kNotASceneCode));
        scene_member = Json(*code);
      }
    }
    const auto shared = deps_.store->shared_entries();
    const auto published = shared.find(key);
    const std::optional<std::string> id =
        published != shared.end() ? std::optional<std::string>(published->second) : std::nullopt;
    // The body of one post, its pictures read now.
    const auto body = [&](bool with_id) -> asio::awaitable<std::string> {
      bj::object document;
      document["title"] = title;
      document["games"] = json::to_json(games);
      document["author"] = author;
      if (scene_member) document["scene"] = *scene_member;
      if (with_id && id) document["id"] = *id;
      auto text = co_await async::spawn_blocking(
          ctx.blocking, [&] { return document_text(std::move(document), *deps_.creations.store, key, smaller, true); });
      co_return or_throw(std::move(text));
    };

    std::string first = co_await body(true);
    auto reply = or_throw(co_await deps_.server->post_url(deps_.server->base() + "publier", std::move(first)));
    // A share the server no longer knows is published anew (its pictures read again rather than
    // kept through the first post); any other refusal stands (a "Jeu inconnu." must not orphan
    // the share by publishing a second one).
    if ((reply.status == 404 || reply.status == 410) && id) {
      std::string again = co_await body(false);
      reply = or_throw(co_await deps_.server->post_url(deps_.server->base() + "publier", std::move(again)));
    }
    ShareInfo info = or_throw(info_of(reply));
    if (!is_share_id(info.id)) throw CommandError(std::string(kUnreadable));
    deps_.store->set_shared(key, info.id);
    info.creation = key;
    normalize_scene(info);
    co_return json::to_json(info);
  }

  asio::awaitable<Json> share_adopt(CommandContext& ctx, const bj::object& args) {
    const auto id = arg<std::string>(args, "id");
    const auto scene = opt_arg<std::string>(args, "scene").value_or("");
    check_share_id(id);
    creations::CreationsStore& store = *deps_.creations.store;
    if (auto key = deps_.store->copy_key(id)) {
      if (auto existing = store.find_creation(*key)) co_return json::to_json(*existing);
    }

    ShareReply reply = or_throw(co_await deps_.server->request("o/" + id));
    if (reply.status == 404) throw CommandError(std::string(kNoLongerShared));
    if (!reply.ok()) throw CommandError(share_server_error(reply));
    if (!reply.complete) throw CommandError(std::string(kUnreadable));
    auto parsed = json::parse_strict(reply.body, {.max_depth = kServerJsonDepth});
    if (!parsed) throw CommandError(std::string(kUnreadable));
    reply.body.clear();
    const std::string title = adopted_title(*parsed);
    const bj::value* member = parsed->is_object() ? parsed->as_object().if_contains("creation") : nullptr;
    if (!member) throw CommandError(std::string(kUnreadableOverlay));
    creations::Creation saved = co_await import_document(
        ctx, *member, title, "img/" + id,
        [&](creations::Creation creation) { return prepare_shared_creation(std::move(creation), scene); });
    deps_.store->record_copy(id, saved.key);
    co_return json::to_json(saved);
  }

  asio::awaitable<Json> share_mod_import(CommandContext& ctx, const bj::object& args) {
    const auto id = arg<std::string>(args, "id");
    check_share_id(id);
    ShareReply reply = or_throw(co_await deps_.server->request("moderation/o/" + id));
    if (!reply.ok()) throw CommandError(share_server_error(reply));
    if (!reply.complete) throw CommandError(std::string(kUnreadable));
    auto parsed = json::parse_strict(reply.body, {.max_depth = kServerJsonDepth});
    if (!parsed) throw CommandError(std::string(kUnreadable));
    reply.body.clear();
    ModEdit edit{.id = id, .title = std::string(kDefaultSharedTitle)};
    const bj::object* document = parsed->if_object();
    if (document) {
      if (const auto* title = document->if_contains("title"); title && title->is_string()) {
        edit.title = std::string(title->as_string());
      }
      if (auto games = json::from_json<std::vector<std::string>>(document->contains("games") ? document->at("games")
                                                                                             : bj::value(nullptr))) {
        edit.games = std::move(*games);
      }
    }
    const std::string name(first_chars("Modération : " + edit.title, kMaxTitleChars));
    const bj::value* member = document ? document->if_contains("creation") : nullptr;
    if (!member) throw CommandError(std::string(kUnreadableOverlay));
    creations::Creation saved = co_await import_document(ctx, *member, name, "moderation/img/" + id,
                                                         [](creations::Creation creation) { return creation; });
    edit.key = saved.key;
    deps_.store->record_moderation_copy(edit);
    co_return json::to_json(edit);
  }

  asio::awaitable<Json> share_mod_save(CommandContext& ctx, const bj::object& args) {
    const auto key = arg<std::string>(args, "key");
    const auto title = arg<std::string>(args, "title");
    const auto games = arg<std::vector<std::string>>(args, "games");
    const auto smaller =
        opt_arg<std::map<std::string, std::string>>(args, "smaller").value_or(std::map<std::string, std::string>{});
    const auto moderating = deps_.store->moderating_entries();
    const auto entry = moderating.find(key);
    if (entry == moderating.end()) throw CommandError("Cette création n'est pas une copie de modération.");
    if (auto problem = share_fields_problem(title, games)) throw CommandError(std::move(*problem));
    bj::object document;
    document["id"] = entry->second.id;
    document["title"] = title;
    document["games"] = json::to_json(games);
    auto text = co_await async::spawn_blocking(
        ctx.blocking, [&] { return document_text(std::move(document), *deps_.creations.store, key, smaller, false); });
    ShareInfo info = or_throw(co_await deps_.server->post_info("moderation/modifier", or_throw(std::move(text))));
    deps_.store->drop_moderation_copy(key);
    co_await async::spawn_blocking(ctx.blocking, [&] { (void)creations::delete_creation(deps_.creations, key); });
    deps_.shared->drop(entry->second.id);
    co_return json::to_json(info);
  }

  asio::awaitable<Json> share_mod_list(CommandContext&, const bj::object& args) {
    const auto statut = arg<std::string>(args, "statut");
    std::string path = "moderation/liste";
    if (statut == "ok" || statut == "masque" || statut == "signale" || statut == "supprime") {
      path += "?statut=" + statut;
    }
    ModList list = co_await get_record<ModList>(*deps_.server, path);
    bj::array items;
    for (const ModItem& item : list.items) items.push_back(mod_item_json(item));
    co_return items;
  }

  asio::awaitable<Json> share_mod_decide(CommandContext&, const bj::object& args) {
    const auto id = arg<std::string>(args, "id");
    const auto action = arg<std::string>(args, "action");
    check_share_id(id);
    if (action != "remettre" && action != "masquer" && action != "supprimer" && action != "effacer") {
      throw CommandError("Action inconnue.");
    }
    const bj::object body{{"id", id}, {"action", action}};
    or_throw(co_await done_post("moderation/decider", body));
    deps_.shared->drop(id);
    co_return nullptr;
  }

  asio::awaitable<Json> share_mod_undo(CommandContext&, const bj::object& args) {
    const auto id = arg<std::string>(args, "id");
    check_share_id(id);
    const bj::object body{{"id", id}};
    or_throw(co_await done_post("moderation/annuler", body));
    deps_.shared->drop(id);
    co_return nullptr;
  }

  asio::awaitable<Json> share_mod_preview(CommandContext&, const bj::object& args) {
    const auto id = arg<std::string>(args, "id");
    check_share_id(id);
    ShareReply reply = or_throw(co_await deps_.server->request("moderation/o/" + id));
    if (!reply.ok()) throw CommandError(share_server_error(reply));
    if (!reply.complete) throw CommandError(std::string(kUnreadable));
    auto parsed = json::parse_strict(reply.body, {.max_depth = kServerJsonDepth});
    if (!parsed) throw CommandError(std::string(kUnreadable));
    const bj::value* member = parsed->is_object() ? parsed->as_object().if_contains("creation") : nullptr;
    if (!member) throw CommandError(std::string(kUnreadableOverlay));
    auto creation = creations::read_creation(*member);
    if (!creation) throw CommandError(std::string(kUnreadableOverlay));
    creation->key = id;
    deps_.shared->put(id, {.creation = creations::normalize_creation(std::move(*creation), deps_.creations.new_id),
                           .stored = std::chrono::steady_clock::now(),
                           .moderation = true});
    co_return nullptr;
  }

  asio::awaitable<Json> share_moderating(CommandContext&, const bj::object&) {
    co_return json::to_json(deps_.store->moderating_entries());
  }

 private:
  // A moderator's decision or undo: any 2xx is done, whatever its body (an empty one included).
  asio::awaitable<std::expected<bool, std::string>> done_post(std::string path, const bj::object& body) {
    auto reply = co_await deps_.server->post_url(deps_.server->base() + path, json::to_compact(body));
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    if (!reply->ok()) co_return std::unexpected(share_server_error(*reply));
    co_return true;
  }

  // A local creation made from a shared document: named `name`, its pictures fetched one by one
  // below `image_base` and imported from memory, its references renamed, `prepare` applied and
  // the whole saved. On any failure the new creation goes and the French text is thrown.
  template <class Prepare>
  asio::awaitable<creations::Creation> import_document(CommandContext& ctx, const bj::value& member, std::string name,
                                                       std::string image_base, Prepare prepare) {
    creations::CreationsStore& store = *deps_.creations.store;
    bj::value kept = member;
    auto shared = creations::read_creation(member);
    if (!shared) throw CommandError(std::string(kUnreadableOverlay));

    auto made = co_await async::spawn_blocking(
        ctx.blocking, [&] { return creations::create_creation(deps_.creations, name, shared->format); });
    creations::Creation fresh = or_throw(std::move(made));
    auto drop_fresh = [&]() -> asio::awaitable<void> {
      co_await async::spawn_blocking(ctx.blocking,
                                     [&] { (void)creations::delete_creation(deps_.creations, fresh.key); });
    };

    std::map<std::string, std::string> renames;
    std::optional<std::string> failure;
    for (const std::string& image_name : creations::list_creation_images(shared->elements)) {
      // Names come from another person's document: only a picture name of this system's own form
      // becomes a request path or a file.
      if (!creations::is_creation_image_name(image_name)) {
        failure = fmt::format("Image illisible : {}.", image_name);
        break;
      }
      auto image = co_await deps_.server->request(fmt::format("{}/{}", image_base, percent_encode_segment(image_name)),
                                                  {.max_bytes = kMaxImageBytes});
      if (!image) {
        failure = std::move(image.error());
        break;
      }
      if (!image->ok() || !image->complete) {
        failure = fmt::format("Image illisible : {}.", image_name);
        break;
      }
      auto added = co_await async::spawn_blocking(ctx.blocking, [&] {
        return creations::add_creation_image_bytes(store, fresh.key, image->body, picture_extension(image_name));
      });
      if (!added) {
        failure = std::move(added.error());
        break;
      }
      renames.emplace(image_name, std::move(*added));
    }
    if (failure) {
      co_await drop_fresh();
      throw CommandError(*failure);
    }

    rename_image_references(kept, renames);
    auto renamed = creations::read_creation(kept);
    if (!renamed) {
      co_await drop_fresh();
      throw CommandError(std::string(kUnreadableOverlay));
    }
    renamed->key = fresh.key;
    renamed->name = fresh.name;
    creations::Creation local = prepare(std::move(*renamed));
    auto saved = co_await async::spawn_blocking(
        ctx.blocking, [&] { return creations::save_creation(deps_.creations, std::move(local)); });
    if (!saved) {
      co_await drop_fresh();
      throw CommandError(saved.error());
    }
    co_return std::move(*saved);
  }

 private:
  static std::expected<ShareInfo, std::string> info_of(const ShareReply& reply) {
    if (!reply.ok()) return std::unexpected(share_server_error(reply));
    if (!reply.complete) return std::unexpected(std::string(kUnreadable));
    auto info = read_server_record<ShareInfo>(reply.body);
    if (!info) return std::unexpected(std::string(kUnreadable));
    return std::move(*info);
  }

  SharingDeps deps_;
};

}  // namespace

std::string listing_path(std::string_view jeu, std::string_view q, std::uint32_t page) {
  std::string path = "liste?";
  if (!jeu.empty() && jeu.size() <= kMaxListingGameBytes) path += "jeu=" + form_encode(jeu) + "&";
  if (const std::string_view trimmed = trim_white_space(q); !trimmed.empty()) {
    path += "q=" + form_encode(first_chars(trimmed, kMaxListingQueryChars)) + "&";
  }
  path += fmt::format("page={}", std::min(page, kMaxPage));
  return path;
}

void rename_image_references(bj::value& value, const std::map<std::string, std::string>& renames) {
  if (renames.empty()) return;
  if (auto* text = value.if_string()) {
    if (auto it = renames.find(std::string(text->data(), text->size())); it != renames.end()) *text = it->second;
  } else if (auto* array = value.if_array()) {
    for (bj::value& element : *array) rename_image_references(element, renames);
  } else if (auto* object = value.if_object()) {
    for (auto& member : *object) rename_image_references(member.value(), renames);
  }
}

void register_sharing_commands(commands::CommandTable& table, SharingDeps deps) {
  auto commands = std::make_shared<SharingCommands>(std::move(deps));
  const auto add = [&](std::string name, auto method) {
    table.add(std::move(name),
              [commands, method](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
                co_return co_await ((*commands).*method)(ctx, args);
              });
  };
  add("shares_list", &SharingCommands::shares_list);
  add("shares_mine", &SharingCommands::shares_mine);
  add("share_unshare", &SharingCommands::share_unshare);
  add("share_report", &SharingCommands::share_report);
  add("share_me", &SharingCommands::share_me);
  add("share_oversized", &SharingCommands::share_oversized);
  add("share_publish", &SharingCommands::share_publish);
  add("share_adopt", &SharingCommands::share_adopt);
  add("share_mod_import", &SharingCommands::share_mod_import);
  add("share_mod_save", &SharingCommands::share_mod_save);
  add("share_mod_list", &SharingCommands::share_mod_list);
  add("share_mod_decide", &SharingCommands::share_mod_decide);
  add("share_mod_undo", &SharingCommands::share_mod_undo);
  add("share_mod_preview", &SharingCommands::share_mod_preview);
  add("share_moderating", &SharingCommands::share_moderating);
}

}  // namespace trovalen::sharing
