// The transport of a catalogue game driven through its mod's HTTP server on 127.0.0.1: each action
// becomes GET requests built from its request template, the mod's answers are read as applied,
// waiting, refused or unreadable, and an action the game only promised is asked again in the
// background until it settles, its end reported through `sequence_result`.
#pragma once

#include "async/semaphore.h"
#include "bridges/command_sequence.h"
#include "catalog/records.h"
#include "orchestrator/game_router.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::bridges {

// The outcome of one exchange with a mod.
struct ModReply {
  enum class Kind { Applied, Waiting, TimedOut, Unreachable, Failed };
  Kind kind = Kind::Applied;
  std::string text;  // the summary (Applied, Waiting) or the message (Unreachable, Failed)
  DispatchStatus status = DispatchStatus::Applied;  // Failed: rejected or not_ready

  bool operator==(const ModReply&) const = default;
};

// The text trimmed, cut to its first 120 characters, trimmed again.
[[nodiscard]] std::string reply_summary(std::string_view text);

// A mod's answer read: an HTTP error or an "ERREUR"/"NON :" text or {"ok": false} is a refusal;
// with `waiting_allowed` a text beginning "ATTENTE" is a promise; anything else is applied.
[[nodiscard]] ModReply classify_mod_reply(std::uint16_t status, std::string_view body, bool waiting_allowed);

// One GET on a fresh connection to 127.0.0.1 `port` (1 s to connect), written and read within
// `timeout`; the body read up to 4096 bytes.
boost::asio::awaitable<ModReply> send_raw_request(std::uint16_t port, std::string host_header, std::string target,
                                                  Duration timeout, bool waiting_allowed = true);

struct WebhookTimings {
  Duration first_reply_wait = std::chrono::milliseconds(600);
  Duration poll_timeout = std::chrono::seconds(4);
  Duration first_delay = std::chrono::seconds(1);
  Duration max_delay = std::chrono::seconds(10);
  Duration follow_limit = std::chrono::seconds(600);
  Duration max_sequence = std::chrono::seconds(600);
  Duration direct_timeout = std::chrono::seconds(15);
  Duration backoff_period = std::chrono::seconds(5);
};

struct RequestPlan {
  catalog::ActionDef action;
  struct Batch {
    std::string name;
    double max = 1e9;
  };
  std::optional<Batch> batch_param;
  struct ShortForm {
    std::string param;
    double threshold = 0;
  };
  std::optional<ShortForm> short_form;
  bool has_rid = false;
  bool has_quantity = false;
};

class WebhookBridge final : public orchestrator::GameBridge, public std::enable_shared_from_this<WebhookBridge> {
 public:
  WebhookBridge(std::string game_id, std::uint16_t port, std::string host_header,
                std::map<std::string, RequestPlan> plans, WebhookTimings timings);

  boost::asio::awaitable<DispatchOutcome> dispatch(const BridgeCall& call) override;
  std::string game_id() const override { return game_id_; }
  orchestrator::Reachability reachable() const override { return backoff_->reachability(); }
  void on_zeza_generation(std::uint64_t generation) override;
  // The game removed: follow-ups end silently and later tracked dispatches are refused.
  void shutdown() override;

  // Set by the start-up before the bridge is shared: the bridge's token under the parent's.
  void set_parent_token(const async::CancellationToken& parent);
  void set_emitter(EmitterHandle emitter);

  // The request target of send `index` (the job's count being that send's quantity).
  [[nodiscard]] std::expected<std::string, std::string> build_request_url(const RequestPlan& plan,
                                                                          const BridgeCall& job,
                                                                          std::uint64_t index) const;
  const std::string& host_header() const { return host_header_; }
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::awaitable<DispatchOutcome> tracked(const RequestPlan& plan, const BridgeCall& call);
  boost::asio::awaitable<DispatchOutcome> direct(const RequestPlan& plan, const BridgeCall& call);
  boost::asio::awaitable<ModReply> send_once(std::string target, bool tracked);

  std::string game_id_;
  std::uint16_t port_;
  std::string host_header_;
  std::map<std::string, RequestPlan> plans_;
  WebhookTimings timings_;
  std::shared_ptr<ServerBackoff> backoff_;
  async::Semaphore in_flight_{64};
  async::CancellationToken bridge_token_;
  std::shared_ptr<SequenceHost> host_;
};

// Builds the bridge of a "webhook" catalogue from its base address, which must be a plain http
// address of localhost or 127.0.0.1. An English error otherwise.
[[nodiscard]] std::expected<std::shared_ptr<WebhookBridge>, std::string> webhook_transport_from_catalog(
    const catalog::GameCatalog& catalog, std::string_view base_url, WebhookTimings timings = {});

// The per-send quantities of a batched action (`per_send` at most, the remainder last), at most
// 1,000,000 sends.
[[nodiscard]] std::vector<std::uint32_t> batch_plan(const BridgeCall& job, const RequestPlan::Batch& batch,
                                                    const std::vector<catalog::ParamDef>& params);

}  // namespace trovalen::bridges
