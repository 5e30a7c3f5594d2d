#include "fakes/fake_account_service.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <openssl/sha.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace trovalen::testing {

namespace {

FakeHttpResponse json_response(const boost::json::value& body, int status = 200) {
  return FakeHttpResponse::text(boost::json::serialize(body), status, "application/json");
}

}  // namespace

struct FakeAccountService::State {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  FakeHttpResponse status = json_response(boost::json::object{{"enabled", true}});
  std::map<std::string, FakeHttpResponse, std::less<>> logins;  // by page token
  std::optional<FakeHttpResponse> every_result;
  std::vector<std::string> keys;
  bool gate_closed = false;

  FakeHttpResponse result_for(const FakeHttpRequest& request) {
    std::unique_lock lock(mutex);
    std::string key;
    boost::system::error_code error;
    boost::json::value body = boost::json::parse(request.body, error);
    if (!error && body.is_object() && body.as_object().contains("k") && body.at("k").is_string()) {
      key = std::string(body.at("k").as_string());
    }
    keys.push_back(key);
    changed.notify_all();
    changed.wait(lock, [&] { return !gate_closed; });
    if (every_result) return *every_result;
    if (key.empty())
      return json_response(boost::json::object{{"status", "error"}, {"message", "Requête invalide."}}, 400);
    auto login = logins.find(token_of(key));
    if (login == logins.end()) {
      return json_response(boost::json::object{{"status", "error"}, {"message", "Connexion inconnue."}}, 400);
    }
    return login->second;
  }
};

FakeAccountService::FakeAccountService() : state_(std::make_shared<State>()) {
  auto state = state_;
  server_.route("GET", "/tiktok/status", [state](const FakeHttpRequest&) {
    std::lock_guard lock(state->mutex);
    return state->status;
  });
  server_.route("POST", "/tiktok/result",
                [state](const FakeHttpRequest& request) { return state->result_for(request); });
}

FakeAccountService::~FakeAccountService() { open_gate(); }

std::string FakeAccountService::base_url() const { return server_.url("/tiktok/"); }

void FakeAccountService::set_enabled(bool enabled) {
  reply_status(json_response(boost::json::object{{"enabled", enabled}}));
}

void FakeAccountService::reply_status(FakeHttpResponse response) {
  std::lock_guard lock(state_->mutex);
  state_->status = std::move(response);
}

void FakeAccountService::page_opened(std::string_view url) {
  answer(token_in(url), boost::json::object{{"status", "pending"}});
}

void FakeAccountService::answer(std::string_view token, boost::json::value reply, int http_status) {
  std::lock_guard lock(state_->mutex);
  state_->logins.insert_or_assign(std::string(token), json_response(reply, http_status));
}

void FakeAccountService::reply_all_results(std::optional<FakeHttpResponse> response) {
  std::lock_guard lock(state_->mutex);
  state_->every_result = std::move(response);
}

void FakeAccountService::close_gate() {
  std::lock_guard lock(state_->mutex);
  state_->gate_closed = true;
}

void FakeAccountService::open_gate() {
  std::lock_guard lock(state_->mutex);
  state_->gate_closed = false;
  state_->changed.notify_all();
}

bool FakeAccountService::wait_for_results(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->keys.size() >= count; });
}

std::vector<std::string> FakeAccountService::keys_received() const {
  std::lock_guard lock(state_->mutex);
  return state_->keys;
}

std::vector<FakeHttpRequest> FakeAccountService::requests() const { return server_.requests(); }

std::string FakeAccountService::token_of(std::string_view key) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : digest) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

std::string FakeAccountService::token_in(std::string_view login_url) {
  constexpr std::string_view kMarker = "login?s=";
  auto at = login_url.rfind(kMarker);
  return at == std::string_view::npos ? std::string() : std::string(login_url.substr(at + kMarker.size()));
}

}  // namespace trovalen::testing
