#include "shell/startup_env.h"

#include "base/files.h"

#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace trovalen::shell {
namespace {

bool set_and_non_empty(const EnvLookup& env, std::string_view name) {
  auto v = env(name);
  return v && !v->empty();
}

constexpr std::string_view kChannelFile = "trovalen-zeza.sock";

// The system's temporary folder, as the toolkit takes it: TMPDIR, else /tmp. A relative TMPDIR
// would put the channel wherever the program was started from: /tmp then.
std::string temporary_folder(const EnvLookup& env) {
  auto tmp = env("TMPDIR");
  if (!tmp || tmp->empty() || tmp->front() != '/') return "/tmp";
  std::string folder = std::filesystem::path(*tmp).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string account_name(unsigned uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    return fmt::format("« {} »", found->pw_name);
  }
  return fmt::format("n° {}", uid);
}

bool has_minimized_switch(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--minimized") return true;
  }
  return false;
}

DisplayPlan plan_display(const EnvLookup& env) {
  DisplayPlan plan;
  plan.headless = !set_and_non_empty(env, "DISPLAY") && !set_and_non_empty(env, "WAYLAND_DISPLAY");
  if (!plan.headless) return plan;
  auto platform = env("QT_QPA_PLATFORM");
  // A platform that needs a display would abort; one that does not (offscreen, minimal, vnc...)
  // was chosen on purpose and stays.
  plan.use_offscreen =
      !platform || platform->empty() || platform->starts_with("xcb") || platform->starts_with("wayland");
  return plan;
}

bool sandbox_must_be_disabled(unsigned effective_uid, const EnvLookup& env) {
  return effective_uid == 0 && !set_and_non_empty(env, "QTWEBENGINE_DISABLE_SANDBOX");
}

std::optional<std::string> runtime_folder_unfit(const std::string& folder, unsigned uid) {
  if (folder.empty() || folder.front() != '/') return fmt::format("« {} » n'est pas un chemin absolu", folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return fmt::format("le dossier {} n'existe pas", folder);
    return fmt::format("dossier {} inaccessible ({})", folder,
                       files::cause_text(std::error_code(error, std::generic_category())));
  }
  if (!S_ISDIR(info.st_mode)) return fmt::format("{} n'est pas un dossier", folder);
  if (info.st_uid != uid) return fmt::format("le dossier {} est au compte {}", folder, account_name(info.st_uid));
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fmt::format("le dossier {} est ouvert en écriture à d'autres comptes", folder);
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return fmt::format("le dossier {} ne t'est pas ouvert en écriture", folder);
  }
  const std::string socket = (std::filesystem::path(folder) / kChannelFile).string();
  if (socket.size() > kChannelPathMax) {
    return fmt::format("le chemin {} aurait {} octets, {} au plus", socket, socket.size(), kChannelPathMax);
  }
  return std::nullopt;
}

InstanceChannel instance_channel(unsigned uid, const EnvLookup& env) {
  InstanceChannel channel;
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    // Whatever ends with a slash names the same folder.
    std::string folder = *runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    auto unfit = runtime_folder_unfit(folder, uid);
    if (!unfit) {
      channel.folder = folder;
      channel.socket = (std::filesystem::path(folder) / kChannelFile).string();
      return channel;
    }
    channel.runtime_unfit = std::move(*unfit);
  }
  channel.folder = (std::filesystem::path(temporary_folder(env)) / fmt::format("trovalen-zeza-{}", uid)).string();
  channel.socket = (std::filesystem::path(channel.folder) / kChannelFile).string();
  channel.own_folder = true;
  return channel;
}

EnvLookup system_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

}  // namespace trovalen::shell
