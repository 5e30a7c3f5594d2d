#include "webhook_address/address.h"

#include "catalog/render.h"
#include "net/url.h"

#include <fmt/format.h>

namespace trovalen::webhook_address {

std::string sample_placeholder_value(std::string_view name) {
  if (name == "quantite" || name == "diamants") return "1000";
  return "a\"b\\c d";
}

std::string render_sample_address(std::string_view url) {
  return catalog::render_placeholders(
      url, [](std::string_view name) { return catalog::encode_url_component(sample_placeholder_value(name)); });
}

std::string webhook_host_label(std::string_view url) {
  auto parsed = net::parse_address(render_sample_address(url));
  if (!parsed || parsed->host.empty()) return {};
  return parsed->port ? fmt::format("{}:{}", parsed->host, *parsed->port) : parsed->host;
}

}  // namespace trovalen::webhook_address
