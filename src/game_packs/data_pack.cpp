#include "game_packs/data_pack.h"

#include "game_packs/download.h"
#include "game_packs/install_flow.h"
#include "game_packs/installer.h"
#include "game_packs/manifest.h"
#include "game_packs/records.h"

namespace trovalen::game_packs {

DataPack::DataPack(std::shared_ptr<GamePackInstaller> installer, std::string id)
    : installer_(std::move(installer)), id_(std::move(id)) {}

boost::json::value DataPack::status() const { return to_json(installer_->status_of(id_)); }

bool DataPack::installed() const { return installer_->status_of(id_).installed_version.has_value(); }

std::filesystem::path DataPack::folder() const { return game_folder_of(installer_->root(), id_); }

boost::asio::awaitable<std::expected<void, DataPackFailure>> DataPack::install(std::string check_path,
                                                                               bool during_live) const {
  // The request is built before the wait (g++ 12 mishandles a braced temporary inside a co_await).
  InstallRequest request;
  request.game = id_;
  request.check_path = std::move(check_path);
  request.during_live = during_live;
  auto installed = co_await install_game_pack(installer_, std::move(request));
  if (!installed) {
    const bool unreachable = installed.error() == kServiceUnreachableText || installed.error() == kConnectionFailedText;
    co_return std::unexpected(
        DataPackFailure{.kind = unreachable ? DataPackFailure::Kind::unreachable : DataPackFailure::Kind::other,
                        .text = std::move(installed.error())});
  }
  co_return std::expected<void, DataPackFailure>{};
}

}  // namespace trovalen::game_packs
