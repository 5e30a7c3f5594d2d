#include "shell/x11_client_for_test.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <string>
#include <vector>

namespace trovalen::shell::testing {
namespace {

Display* x(void* display) { return static_cast<Display*>(display); }

}  // namespace

XClient::XClient() : display_(XOpenDisplay(nullptr)) {}

XClient::~XClient() {
  if (display_) XCloseDisplay(x(display_));
}

void XClient::chord(std::initializer_list<std::string_view> keys) {
  std::vector<KeyCode> codes;
  for (std::string_view key : keys)
    codes.push_back(XKeysymToKeycode(x(display_), XStringToKeysym(std::string(key).c_str())));
  for (KeyCode c : codes) XTestFakeKeyEvent(x(display_), c, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(x(display_), *it, False, CurrentTime);
  XSync(x(display_), False);
}

void XClient::press(std::string_view key) {
  XTestFakeKeyEvent(x(display_), XKeysymToKeycode(x(display_), XStringToKeysym(std::string(key).c_str())), True,
                    CurrentTime);
  XSync(x(display_), False);
}

void XClient::release(std::string_view key) {
  XTestFakeKeyEvent(x(display_), XKeysymToKeycode(x(display_), XStringToKeysym(std::string(key).c_str())), False,
                    CurrentTime);
  XSync(x(display_), False);
}

void XClient::focus(std::uint64_t window) {
  XSetInputFocus(x(display_), static_cast<Window>(window), RevertToParent, CurrentTime);
  XSync(x(display_), False);
}

int XClient::input_rectangles(std::uint64_t window) {
  int count = 0;
  int ordering = 0;
  XRectangle* rects = XShapeGetRectangles(x(display_), static_cast<Window>(window), ShapeInput, &count, &ordering);
  if (rects) XFree(rects);
  return count;
}

std::pair<int, int> XClient::size_of(std::uint64_t window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x(display_), static_cast<Window>(window), &attributes)) return {0, 0};
  return {attributes.width, attributes.height};
}

std::pair<int, int> XClient::screen_size() {
  const int screen = DefaultScreen(x(display_));
  return {DisplayWidth(x(display_), screen), DisplayHeight(x(display_), screen)};
}

void XClient::move(std::uint64_t window, int left, int top) {
  XMoveWindow(x(display_), static_cast<Window>(window), left, top);
  XSync(x(display_), False);
}

std::pair<int, int> XClient::position_of(std::uint64_t window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x(display_), static_cast<Window>(window), &attributes)) return {0, 0};
  int left = 0;
  int top = 0;
  Window child = 0;
  XTranslateCoordinates(x(display_), static_cast<Window>(window), attributes.root, 0, 0, &left, &top, &child);
  return {left, top};
}

std::vector<std::uint64_t> XClient::shown_windows_titled(std::string_view title) {
  std::vector<std::uint64_t> found;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x(display_), DefaultRootWindow(x(display_)), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x(display_), children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(x(display_), children[i], &name) && name) {
      if (title == name) found.push_back(children[i]);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace trovalen::shell::testing
