#include "shell/dock_float_control.h"

#include "dock_float/dock_float.h"

namespace trovalen::shell {
namespace {

DockMenuState menu_of(const dock_float::DockFloatStatus& s) { return {s.open, s.locked, s.shortcut}; }

class DockFloatAdapter final : public DockFloatControl {
 public:
  explicit DockFloatAdapter(std::shared_ptr<dock_float::DockFloat> dock) : dock_(std::move(dock)) {}

  DockMenuState menu_state() const override { return menu_of(dock_->snapshot()); }
  void add_state_listener(std::function<void(const DockMenuState&)> listener) override {
    dock_->add_state_listener(
        [listener = std::move(listener)](const dock_float::DockFloatStatus& s) { listener(menu_of(s)); });
  }
  void set_locked(bool locked) override { dock_->set_locked(locked); }
  std::expected<void, std::string> open() override { return dock_->open(); }
  void close() override { dock_->close(); }
  void close_on_exit() override { dock_->close_on_exit(); }
  void window_resized(std::uint32_t width, std::uint32_t height) override { dock_->record_size(width, height); }
  void window_moved(std::int32_t x, std::int32_t y) override { dock_->record_position(x, y); }
  void window_destroyed() override { dock_->on_destroyed(); }
  void page_gave_up() override { dock_->on_page_gave_up(); }
  void shortcut_pressed(std::string_view shortcut_id) override { dock_->on_shortcut(shortcut_id); }

 private:
  std::shared_ptr<dock_float::DockFloat> dock_;
};

}  // namespace

std::shared_ptr<DockFloatControl> dock_float_control(std::shared_ptr<dock_float::DockFloat> dock) {
  if (!dock) return nullptr;
  return std::make_shared<DockFloatAdapter>(std::move(dock));
}

}  // namespace trovalen::shell
