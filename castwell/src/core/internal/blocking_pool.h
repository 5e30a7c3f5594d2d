// Where the webcast client runs its blocking or long work (HTTP transfers, the decoding of large
// frames): the owner's pool when the network settings name one, else a small pool of the library
// for the caller's io_context, joined when that io_context is destroyed.
#pragma once

#include "core/client_settings.h"

#include <boost/asio/any_io_executor.hpp>

namespace castwell::internal {

[[nodiscard]] boost::asio::any_io_executor blocking_pool_of(const NetworkSettings& network,
                                                            const boost::asio::any_io_executor& caller);

}  // namespace castwell::internal
