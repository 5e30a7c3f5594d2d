// A transfer's cancel flag that follows a cancellation token: a blocking request run for an
// asynchronous task stops when the task's token is cancelled (an install, the application's exit).
#pragma once

#include "async/cancellation_token.h"
#include "net/http_client.h"

#include <memory>

namespace trovalen::net {

class TokenCancel {
 public:
  // Raised at once when `token` already is cancelled.
  explicit TokenCancel(const async::CancellationToken& token)
      : flag_(std::make_shared<CancelFlag>()), watch_(token.on_cancel([flag = flag_] { flag->cancel(); })) {}

  // The flag, shared: the blocking work may outlive the task that awaits it.
  [[nodiscard]] const std::shared_ptr<CancelFlag>& flag() const { return flag_; }

 private:
  std::shared_ptr<CancelFlag> flag_;
  async::CancelRegistration watch_;
};

}  // namespace trovalen::net
