// Writing the catalogue to gifts.json: at most 2,000 gifts and 40 MiB of pictures, the most
// recently seen first; the pictures of the gifts left out are deleted.
#pragma once

#include "gifts/catalogue.h"

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

namespace trovalen::gifts {

// Saves the catalogue (nothing to do without a gifts folder). The error is a French sentence for
// the user: "Cache des cadeaux non enregistré : ….". File work runs on the blocking pool.
asio::awaitable<std::expected<void, std::string>> save_gift_cache(GiftCatalogue& catalogue);

}  // namespace trovalen::gifts
