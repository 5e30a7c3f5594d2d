#include "shell/startup_env.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>

namespace trovalen::shell {
namespace {

bool set_and_non_empty(const EnvLookup& env, std::string_view name) {
  auto v = env(name);
  return v && !v->empty();
}

}  // namespace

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

std::string instance_channel_name(unsigned uid, const EnvLookup& env) {
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/') {
    return (std::filesystem::path(*runtime) / "trovalen-zeza.sock").string();
  }
  return fmt::format("trovalen-zeza-{}", uid);
}

EnvLookup system_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

}  // namespace trovalen::shell
