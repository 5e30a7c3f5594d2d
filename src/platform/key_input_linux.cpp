#include "platform/foreground.h"
#include "platform/key_input.h"
#include "platform/x11_connection_linux.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

namespace trovalen::platform {
namespace {

// The one table from scan codes (set 1, 0x80 for E0 keys) to the X server's key symbols; the
// server's keyboard map gives the key for each symbol.
constexpr auto kScanCodes = std::to_array<std::pair<std::uint16_t, KeySym>>({
    {0x01, XK_Escape},      {0x02, XK_1},           {0x03, XK_2},
    {0x04, XK_3},           {0x05, XK_4},           {0x06, XK_5},
    {0x07, XK_6},           {0x08, XK_7},           {0x09, XK_8},
    {0x0A, XK_9},           {0x0B, XK_0},           {0x0C, XK_minus},
    {0x0D, XK_equal},       {0x0E, XK_BackSpace},   {0x0F, XK_Tab},
    {0x10, XK_q},           {0x11, XK_w},           {0x12, XK_e},
    {0x13, XK_r},           {0x14, XK_t},           {0x15, XK_y},
    {0x16, XK_u},           {0x17, XK_i},           {0x18, XK_o},
    {0x19, XK_p},           {0x1A, XK_bracketleft}, {0x1B, XK_bracketright},
    {0x1C, XK_Return},      {0x1D, XK_Control_L},   {0x1E, XK_a},
    {0x1F, XK_s},           {0x20, XK_d},           {0x21, XK_f},
    {0x22, XK_g},           {0x23, XK_h},           {0x24, XK_j},
    {0x25, XK_k},           {0x26, XK_l},           {0x27, XK_semicolon},
    {0x28, XK_apostrophe},  {0x29, XK_grave},       {0x2A, XK_Shift_L},
    {0x2B, XK_backslash},   {0x2C, XK_z},           {0x2D, XK_x},
    {0x2E, XK_c},           {0x2F, XK_v},           {0x30, XK_b},
    {0x31, XK_n},           {0x32, XK_m},           {0x33, XK_comma},
    {0x34, XK_period},      {0x35, XK_slash},       {0x36, XK_Shift_R},
    {0x37, XK_KP_Multiply}, {0x38, XK_Alt_L},       {0x39, XK_space},
    {0x3A, XK_Caps_Lock},   {0x3B, XK_F1},          {0x3C, XK_F2},
    {0x3D, XK_F3},          {0x3E, XK_F4},          {0x3F, XK_F5},
    {0x40, XK_F6},          {0x41, XK_F7},          {0x42, XK_F8},
    {0x43, XK_F9},          {0x44, XK_F10},         {0x47, XK_KP_7},
    {0x48, XK_KP_8},        {0x49, XK_KP_9},        {0x4A, XK_KP_Subtract},
    {0x4B, XK_KP_4},        {0x4C, XK_KP_5},        {0x4D, XK_KP_6},
    {0x4E, XK_KP_Add},      {0x4F, XK_KP_1},        {0x50, XK_KP_2},
    {0x51, XK_KP_3},        {0x52, XK_KP_0},        {0x53, XK_KP_Decimal},
    {0x56, XK_less},        {0x57, XK_F11},         {0x58, XK_F12},
    {0x64, XK_F13},         {0x65, XK_F14},         {0x66, XK_F15},
    {0x67, XK_F16},         {0x68, XK_F17},         {0x69, XK_F18},
    {0x6A, XK_F19},         {0x6B, XK_F20},         {0x6C, XK_F21},
    {0x6D, XK_F22},         {0x6E, XK_F23},         {0x76, XK_F24},
    {0x9C, XK_KP_Enter},    {0x9D, XK_Control_R},   {0xB5, XK_KP_Divide},
    {0xB8, XK_Alt_R},       {0xC7, XK_Home},        {0xC8, XK_Up},
    {0xC9, XK_Prior},       {0xCB, XK_Left},        {0xCD, XK_Right},
    {0xCF, XK_End},         {0xD0, XK_Down},        {0xD1, XK_Next},
    {0xD2, XK_Insert},      {0xD3, XK_Delete},
});

PlatformError failure(std::string detail) { return PlatformError{PlatformErrorKind::system, std::move(detail)}; }

class XTestKeyInput final : public KeyInput {
 public:
  std::expected<void, PlatformError> key_event(std::uint16_t code, bool down) override {
    const auto* entry =
        std::find_if(kScanCodes.begin(), kScanCodes.end(), [&](const auto& e) { return e.first == code; });
    if (entry == kScanCodes.end()) return std::unexpected(failure("code inconnu"));
    // A connection of its own for each event: the server's keyboard map, which the user may
    // change between two presses, is read afresh. An error of the server or its loss fails the
    // event instead of ending the program.
    X11Connection connection;
    Display* display = connection.get();
    if (!display) return std::unexpected(PlatformError{PlatformErrorKind::unsupported, "pas d'écran X"});
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
      return std::unexpected(PlatformError{PlatformErrorKind::unsupported, "extension XTest absente"});
    }
    KeyCode keycode = XKeysymToKeycode(display, entry->second);
    if (keycode == 0) return std::unexpected(failure("touche absente du clavier"));
    if (!XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime)) {
      return std::unexpected(failure("événement refusé"));
    }
    XSync(display, False);
    if (connection.lost()) return std::unexpected(failure("serveur X perdu"));
    if (connection.errors() > 0) return std::unexpected(failure("événement refusé"));
    return {};
  }

  std::expected<std::string, PlatformError> focused_process_name() override {
    auto name = foreground_->foreground_process_name();
    if (!name) return std::unexpected(failure("programme au premier plan inconnu"));
    return std::move(*name);
  }

 private:
  std::shared_ptr<ForegroundProbe> foreground_ = system_foreground_probe();
};

}  // namespace

std::shared_ptr<KeyInput> system_key_input() { return std::make_shared<XTestKeyInput>(); }

}  // namespace trovalen::platform
