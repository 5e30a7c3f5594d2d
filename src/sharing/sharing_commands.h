// The sharing commands: browsing the shared overlays and one's own, withdrawing and reporting,
// who this installation is, the size check and publication of a creation, and adoption of a
// shared overlay as a local creation; the moderators' listing, decisions, previews and copies.
#pragma once

#include "commands/command_table.h"
#include "creations/editing.h"
#include "sharing/client.h"
#include "sharing/shared_creations.h"
#include "sharing/shares_store.h"

#include <boost/json/value.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace trovalen::sharing {

inline constexpr std::string_view kUnknownShare = "Overlay partagé inconnu.";
inline constexpr std::string_view kNoLongerShared = "Cet overlay n'est plus partagé.";
inline constexpr std::string_view kUnreadableOverlay = "Overlay illisible.";
inline constexpr std::string_view kDefaultSharedTitle = "Overlay partagé";
inline constexpr std::size_t kMaxTitleChars = 40;

// What the commands hold.
struct SharingDeps {
  std::shared_ptr<ShareServer> server;
  std::shared_ptr<SharesStore> store;
  creations::EditContext creations;
  std::shared_ptr<SharedCreations> shared;
};

void register_sharing_commands(commands::CommandTable& table, SharingDeps deps);

// The path and query of one listing page ("liste?jeu=...&q=...&page=...").
[[nodiscard]] std::string listing_path(std::string_view jeu, std::string_view q, std::uint32_t page);

// Every text of `value` that equals a name of `renames` becomes the mapped name (member names
// never change).
void rename_image_references(boost::json::value& value, const std::map<std::string, std::string>& renames);

}  // namespace trovalen::sharing
