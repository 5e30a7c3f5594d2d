// The Valorant overlays' outside services, built into the program: the statistics service (the
// only host that ever receives the streamer's key) and the public assets service with its media
// host. Tests reach local fakes under these same names.
#pragma once

#include "net/http_client.h"
#include "overlay_engine/valorant_pictures.h"

#include <string>
#include <string_view>
#include <vector>

namespace trovalen::valorant {

inline constexpr std::string_view kStatsHost = "api.korvadel.com";
inline constexpr std::string_view kStatsBase = "https://api.korvadel.com/valorant";
inline constexpr std::string_view kAssetsHost = "valorant-api.com";
inline constexpr std::string_view kAssetsBase = "https://valorant-api.com";
using overlay_engine::kValorantMediaHost;

// Where tests send the clients' connections instead (a local fake answering under the services'
// names) and the fake's certificate authority; empty in the program.
struct ValorantTestNetwork {
  std::vector<net::HostOverride> host_overrides;
  std::string extra_root_pem;
};

// The test network's hooks on a client's settings.
inline void apply_test_network(net::HttpClientOptions& options, const ValorantTestNetwork& test_network) {
  options.host_overrides = test_network.host_overrides;
  options.extra_root_pem_for_testing = test_network.extra_root_pem;
}

}  // namespace trovalen::valorant
