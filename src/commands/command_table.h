// The dispatch table: the back end's single entry point for the named commands that the
// interface pages send. Each name maps to exactly one handler; the table holds no feature logic.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trovalen {
class UiEvents;
}  // namespace trovalen

namespace trovalen::json {
struct MapError;
}  // namespace trovalen::json

namespace trovalen::commands {

class PickedFolders;

using Json = boost::json::value;

// The failure of a command: one French sentence that the page shows (its control characters
// made visible, as text_excerpt shows them).
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(std::string text) : std::runtime_error(text), text_(std::move(text)) {}
  explicit CommandError(const char* text) : CommandError(std::string(text)) {}
  // The whole sentence: what() ends at the first NUL, which a value the sentence repeats may hold.
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// An argument that is missing or of the wrong kind. The table tells the streamer what was wrong in
// one sentence of their words (« Demande de la page refusée : il faut une liste, pas un texte. »),
// and the log names the command, the key and the place inside its value, which are the code's.
class ArgumentError : public std::runtime_error {
 public:
  // `why`: what is wrong with the value, in the mapping's words, without a capital or a full stop
  // ("il faut un objet, pas un texte"); `path`: where inside the value, empty for the value itself.
  ArgumentError(std::string key, std::string why, std::string path = {})
      : std::runtime_error(why), key_(std::move(key)), why_(std::move(why)), path_(std::move(path)) {}
  // What the mapping found wrong in the value, with its place.
  ArgumentError(std::string key, const json::MapError& error);
  // The key is not there.
  [[nodiscard]] static ArgumentError missing_key(std::string key);

  const std::string& key() const { return key_; }
  // What is wrong with it, whole (see CommandError::text).
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  // Whether it is a key a reading must find that is not there (the argument or one inside it).
  [[nodiscard]] bool missing() const;

 private:
  std::string key_;
  std::string why_;
  std::string path_;
};

// The sentence the streamer reads for an argument refused so: « Demande de la page refusée : » and
// what was wrong, with a full stop.
[[nodiscard]] std::string argument_refusal_text(const ArgumentError& error);

// What every handler receives besides its arguments. The stores and services a command uses
// are captured by its handler when its feature registers it.
struct CommandContext {
  UiEvents* ui = nullptr;                 // events to the pages
  boost::asio::any_io_executor executor;  // the back end's runtime
  boost::asio::any_io_executor blocking;  // the pool for blocking work (files, archives, processes)
  std::string window;                     // the label of the window whose page called; empty: none
  // The folders the shell's folder dialog returned; none where no dialog runs (then no folder
  // named by a page is taken).
  std::shared_ptr<const PickedFolders> picked_folders;
  // The files the shell's save dialog (« Enregistrer sous ») returned; none where no dialog runs
  // (then no file named by a page is written).
  std::shared_ptr<const PickedFolders> saved_files;
};

// What a command does with a file or a folder of this computer that its arguments name: the rule
// it follows (see named_file.h and picked_folders.h).
enum class NamedPathUse {
  none,
  reads_file,     // reads the file: a regular file, not a symbolic link, from the main window
  writes_file,    // writes the file: one the save dialog returned to the main window
  picked_folder,  // uses the folder: one the folder dialog returned to the calling window
};

using CommandResult = std::expected<Json, std::string>;
using AsyncHandler = std::function<boost::asio::awaitable<Json>(CommandContext&, const boost::json::object&)>;
using SyncHandler = std::function<Json(CommandContext&, const boost::json::object&)>;
using ReplyFn = std::function<void(CommandResult)>;

class CommandTable {
 public:
  // Registers a command run as a task on the runtime (the usual kind).
  void add(std::string name, AsyncHandler handler);
  // Registers a command that runs and replies on the caller's thread before `invoke` returns.
  void add_sync(std::string name, SyncHandler handler);

  bool contains(std::string_view name) const;

  // Marks a command that only the main window's pages may call (one that reads files named by its
  // arguments, for instance): the shell refuses it from any other window.
  void restrict_to_main_window(std::string_view name);
  [[nodiscard]] bool main_window_only(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

  // Records what the command does with a file or folder its arguments name (set by the helpers
  // that also apply the rule: restrict_file_reading, restrict_file_writing).
  void mark_named_path(std::string_view name, NamedPathUse use);
  [[nodiscard]] NamedPathUse named_path_use(std::string_view name) const;
  // The commands marked with `use`, in name order.
  [[nodiscard]] std::vector<std::string> named_path_commands(NamedPathUse use) const;

  // Starts the command named exactly `name`: returns false, without replying, when the table
  // does not know it; otherwise `reply` receives exactly one reply (at once for synchronous
  // commands, from the command's task for the others).
  bool invoke(std::shared_ptr<CommandContext> ctx, std::string_view name, Json args, ReplyFn reply) const;

  // Runs a command and waits for its reply (for tests and for callers already in a coroutine).
  boost::asio::awaitable<CommandResult> call(std::shared_ptr<CommandContext> ctx, std::string_view name,
                                             Json args) const;

 private:
  struct Entry {
    AsyncHandler async;
    SyncHandler sync;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
  std::unordered_set<std::string, Hash, std::equal_to<>> main_window_only_;
  std::unordered_map<std::string, NamedPathUse, Hash, std::equal_to<>> named_paths_;
};

// The reply to a name that the table does not know.
std::string unknown_command_text(std::string_view name);

}  // namespace trovalen::commands
