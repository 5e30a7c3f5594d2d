// Console command lines of the custom games and the Minecraft link (their rules, values and
// checks), the RCON command client that keeps one authenticated connection per server, and the
// one-shot exchange of a catalogue game with the password read from its install folder.
#pragma once

#include "async/semaphore.h"
#include "bridges/command_sequence.h"
#include "bridges/rcon_protocol.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::bridges {

// The rules of one family of command lines.
struct CommandLineRules {
  std::vector<std::string> placeholders;  // the names a line may use, in order
  std::string label;                      // the server's name in messages
  std::string misuse_message;             // for {joueur} where the family lacks it; may be empty
  bool refuse_leading_slash = false;
};

[[nodiscard]] const CommandLineRules& custom_game_rules();
[[nodiscard]] const CommandLineRules& minecraft_rules();

// The values of one action's placeholders.
struct CommandValues {
  std::string pseudo;
  std::string cadeau;
  std::string joueur;
  std::uint32_t quantite = 1;
};

// The values of one job: the viewer's and the gift's names made safe ("viewer" and "cadeau" when
// nothing stays), the player as given, and the job's count (0 read as 1, at most 1,000,000,000).
[[nodiscard]] CommandValues rcon_placeholder_values(const BridgeCall& call, std::string player);
// Whether one of the commands, as written, uses {quantite}: the quantity is then in the text and
// the list runs once.
[[nodiscard]] bool uses_quantite(const std::vector<std::string>& commands);

// "quantite" in digits; "pseudo", "cadeau", "joueur" as they are; none for any other name.
[[nodiscard]] std::optional<std::string> command_placeholder_value(const CommandValues& values, std::string_view name);

// Fills a line (names the family does not offer are written back with their braces) and checks it.
[[nodiscard]] std::expected<std::string, std::string> render_rcon_command(std::string_view line,
                                                                          const CommandLineRules& rules,
                                                                          const CommandValues& values);
[[nodiscard]] std::expected<void, std::string> build_rcon_command(std::string_view line, const CommandLineRules& rules);

// A viewer's or gift's name made safe for a command line: spaces become "_", only ASCII letters,
// digits, "-", "." and "_" stay, at most 32; the default when nothing stays.
[[nodiscard]] std::string sanitize_command_value(std::string_view text, std::string_view fallback);

// Unicode scalar values of a UTF-8 text (an invalid byte counts as one).
[[nodiscard]] std::size_t char_count(std::string_view text);

struct RconClientTimings {
  RconTimeout step = std::chrono::seconds(5);
};

// The command client of one server: one command at a time, on a kept authenticated connection
// that is reopened once when it died while idle.
class RconClient final : public CommandSender {
 public:
  RconClient(std::string label, std::string host, std::uint16_t port, std::string password,
             RconClientTimings timings = {});

  boost::asio::awaitable<std::expected<std::string, SendError>> send(std::string command) override;

 private:
  boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, SendError>> open();

  std::string label_;
  std::string host_;
  std::uint16_t port_;
  std::string password_;
  RconClientTimings timings_;
  async::Semaphore lock_{1};  // one command at a time, in the order they asked
  std::optional<boost::asio::ip::tcp::socket> kept_;
};

[[nodiscard]] std::shared_ptr<RconClient> new_rcon_client(std::string label, std::string host, std::uint16_t port,
                                                          std::string password, RconClientTimings timings = {});

// A custom game's server settings.
struct RconSettings {
  enum class Method { rcon, servertap };
  Method method = Method::rcon;
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> password;
};

// Builds the Minecraft link's ServerTap client, or a French text when it cannot.
using ServertapFactory = std::function<std::expected<std::shared_ptr<CommandSender>, std::string>(
    const std::string& host, std::uint16_t port, const std::optional<std::string>& key)>;

// The command client of a custom game; a ServerTap client that cannot be built gives a sender
// that fails every command with the reason.
[[nodiscard]] std::shared_ptr<CommandSender> custom_game_sender(const RconSettings& settings,
                                                                const ServertapFactory& servertap = nullptr);

// The password from a file of the install folder: first line, trimmed, without a byte-order mark.
[[nodiscard]] std::expected<std::string, std::string> read_rcon_password(const std::filesystem::path& install_folder,
                                                                         std::string_view password_file);

// Reads the password on the blocking pool when one is given, else on the calling thread.
boost::asio::awaitable<std::expected<std::string, std::string>> read_rcon_password_async(
    std::optional<boost::asio::any_io_executor> pool, std::filesystem::path install_folder, std::string password_file);

struct RconExchangeTimings {
  RconTimeout step = std::chrono::seconds(2);
};

// One command to a catalogue game's server on 127.0.0.1: password file, connect, authenticate,
// run, close. The reply text, or the failure with its kind (Setup for the command or the password
// file, Unreachable when no server answered).
boost::asio::awaitable<std::expected<std::string, RconFailure>> rcon_exchange(
    std::filesystem::path install_folder, std::string password_file, std::uint16_t port, std::string command,
    RconExchangeTimings timings = {}, std::optional<boost::asio::any_io_executor> pool = std::nullopt);

}  // namespace trovalen::bridges
