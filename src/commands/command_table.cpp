#include "commands/command_table.h"

#include "base/json_mapping.h"
#include "base/logging.h"
#include "base/text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::commands {
namespace {

namespace asio = boost::asio;

constexpr auto command_table_log = logging::logger<"trovalen_app::commands">;

constexpr std::string_view kRefusedLead = "Demande de la page refusée";
// What the log keeps of a refusal's cause: whole as the mapping words it (the values it repeats
// are already excerpts), a megabyte of a hook's own text cut.
constexpr std::size_t kLoggedWhyChars = 600;

boost::json::object args_object(const Json& args, std::string_view name, std::string* error) {
  if (args.is_object()) return args.get_object();
  if (args.is_null()) return {};
  const std::string why = json::kind_mismatch("un objet", args).message;
  command_table_log().warn("commande {} : arguments refusés : {}", name, why);
  *error = fmt::format("{} : {}.", kRefusedLead, why);
  return {};
}

std::string argument_error_text(std::string_view name, const ArgumentError& e) {
  // The command, its key and the place inside the value are the code's names: the developer finds
  // them here, the streamer reads what was wrong.
  command_table_log().warn("commande {} : argument « {} »{} refusé : {}", name, text_excerpt(e.key()),
                           e.path().empty() ? std::string() : fmt::format(" ({})", text_excerpt(e.path())),
                           text_excerpt(e.why(), kLoggedWhyChars));
  return argument_refusal_text(e);
}

}  // namespace

ArgumentError::ArgumentError(std::string key, const json::MapError& error)
    : ArgumentError(std::move(key), error.message, error.path) {}

ArgumentError ArgumentError::missing_key(std::string key) {
  return ArgumentError(std::move(key), std::string(json::kMissingKeyText));
}

bool ArgumentError::missing() const { return why_ == json::kMissingKeyText; }

std::string argument_refusal_text(const ArgumentError& error) {
  if (error.missing()) return fmt::format("{} : il manque une valeur.", kRefusedLead);
  const std::string_view why = error.why();
  return fmt::format("{} : {}{}", kRefusedLead, why, why.ends_with('.') ? "" : ".");
}

namespace {

// Turns what a handler threw into the reply the page receives: the sentence whole, a NUL or
// another control character in it shown, not ending or breaking it where the page draws it.
CommandResult reply_of_exception(std::string_view name, std::exception_ptr ep) {
  try {
    std::rethrow_exception(ep);
  } catch (const CommandError& e) {
    return std::unexpected(visible_text(e.text()));
  } catch (const ArgumentError& e) {
    return std::unexpected(visible_text(argument_error_text(name, e)));
  } catch (const std::exception& e) {
    command_table_log().error("commande {} : erreur inattendue : {}", name, text_excerpt(e.what()));
    // What the exception says is the code's (often English): the log keeps it with the command.
    return std::unexpected(
        std::string("Une erreur inattendue a arrêté cette action : le journal de Trovalen ZEZA en dit plus."));
  }
}

}  // namespace

void CommandTable::add(std::string name, AsyncHandler handler) {
  auto [it, inserted] = entries_.emplace(std::move(name), Entry{std::move(handler), nullptr});
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

void CommandTable::add_sync(std::string name, SyncHandler handler) {
  auto [it, inserted] = entries_.emplace(std::move(name), Entry{nullptr, std::move(handler)});
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

bool CommandTable::contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }

void CommandTable::restrict_to_main_window(std::string_view name) { main_window_only_.emplace(name); }

bool CommandTable::main_window_only(std::string_view name) const {
  return main_window_only_.find(name) != main_window_only_.end();
}

void CommandTable::mark_named_path(std::string_view name, NamedPathUse use) {
  named_paths_.insert_or_assign(std::string(name), use);
}

NamedPathUse CommandTable::named_path_use(std::string_view name) const {
  const auto found = named_paths_.find(name);
  return found == named_paths_.end() ? NamedPathUse::none : found->second;
}

std::vector<std::string> CommandTable::named_path_commands(NamedPathUse use) const {
  std::vector<std::string> names;
  for (const auto& [name, marked] : named_paths_) {
    if (marked == use) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool CommandTable::invoke(std::shared_ptr<CommandContext> ctx, std::string_view name, Json args, ReplyFn reply) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  const Entry& entry = it->second;

  std::string shape_error;
  boost::json::object obj = args_object(args, name, &shape_error);
  if (!shape_error.empty()) {
    reply(std::unexpected(std::move(shape_error)));
    return true;
  }

  if (entry.sync) {
    CommandResult result;
    try {
      result = entry.sync(*ctx, obj);
    } catch (...) {
      result = reply_of_exception(name, std::current_exception());
    }
    reply(std::move(result));
    return true;
  }

  // The task owns everything it uses: nothing waits for it and the calling page may go away.
  auto executor = ctx->executor;
  asio::co_spawn(
      executor,
      [handler = entry.async, ctx = std::move(ctx), obj = std::move(obj)]() -> asio::awaitable<Json> {
        co_return co_await handler(*ctx, obj);
      },
      [reply = std::move(reply), name = std::string(name)](std::exception_ptr ep, Json value) {
        if (ep) {
          reply(reply_of_exception(name, ep));
        } else {
          reply(std::move(value));
        }
      });
  return true;
}

asio::awaitable<CommandResult> CommandTable::call(std::shared_ptr<CommandContext> ctx, std::string_view name,
                                                  Json args) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) co_return std::unexpected(unknown_command_text(name));
  std::string shape_error;
  boost::json::object obj = args_object(args, name, &shape_error);
  if (!shape_error.empty()) co_return std::unexpected(std::move(shape_error));
  std::exception_ptr failure;
  try {
    if (it->second.sync) co_return it->second.sync(*ctx, obj);
    co_return co_await it->second.async(*ctx, obj);
  } catch (...) {
    failure = std::current_exception();
  }
  co_return reply_of_exception(name, failure);
}

std::string unknown_command_text(std::string_view name) { return fmt::format("Commande inconnue : {}", name); }

}  // namespace trovalen::commands
