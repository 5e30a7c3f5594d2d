// Which addresses each window may show. Every window has its own allow-list: the application's
// embedded pages everywhere, and the overlay server's own origin (http, 127.0.0.1, its port) in
// the windows that show overlay pages. Anything else is refused before it loads, and the refusal
// is logged with the address's scheme and host only (paths and queries may carry private data).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::shell {

// The parts of an address that the allow-lists compare; scheme and host are lower-cased.
struct Address {
  std::string scheme;
  std::optional<std::string> host;    // nothing for addresses without an authority (about:, data:)
  std::optional<std::uint16_t> port;  // only when written in the address
};

// Nothing when the text is not an absolute address.
[[nodiscard]] std::optional<Address> parse_address(std::string_view text);

// "scheme://host" (or "scheme:" without a host): what a log line may show of an address.
[[nodiscard]] std::string origin_text(const Address& address);

// Whether the address belongs to the application's embedded pages (the app scheme with the host
// `localhost`; port, path, query and fragment are not looked at).
// Whether the path of `address` is a screen page of the overlay server behind the link code
// ("/k/<code>/o/w/ecran-<id>"): the only overlay page the display window may hold.
[[nodiscard]] bool is_display_screen_path(std::string_view address);

[[nodiscard]] bool is_app_address(std::string_view address);

// Whether a request from a page at `first_party` to `target` is one of the application's own
// pages asking the overlay server, listening on `overlay_port` of 127.0.0.1: those requests carry
// the overlay view key. Other local programs never see it, nor does anything before the server
// listens (port 0).
[[nodiscard]] bool sends_overlay_view_key(std::string_view first_party, std::string_view target,
                                          std::uint16_t overlay_port);

class NavigationGuard {
 public:
  // The port the overlay server listens on, once known (nothing: overlay pages are refused).
  void set_overlay_port(std::optional<std::uint16_t> port);
  [[nodiscard]] std::optional<std::uint16_t> overlay_port() const;

  // Whether the window labelled `label` may load `address` in its top-level page. Unknown
  // labels may load nothing.
  [[nodiscard]] bool allows(std::string_view label, std::string_view address) const;

  // `allows`, with the warning "navigation refusée hors de l'app : " and the address's origin
  // when it refuses.
  [[nodiscard]] bool check(std::string_view label, std::string_view address) const;

 private:
  std::atomic<std::uint32_t> overlay_port_{0};  // 0: not known
};

}  // namespace trovalen::shell
