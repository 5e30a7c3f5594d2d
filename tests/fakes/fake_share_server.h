// The maker's share server on 127.0.0.1 over TLS, with the state of its shared overlays: the
// listing and the user's own shares, identity, withdrawal, reports, publication (new and
// republished), the shared documents and their pictures, moderation; its image library; and its
// scene service (bundles by code). A fault table answers a path with a
// scripted reply instead, and a held path keeps its answer until the test releases it.
#pragma once

#include "fakes/fake_http_server.h"
#include "net/http_client.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::testing {

class FakeShareServer {
 public:
  // One shared overlay as the server keeps it.
  struct Share {
    boost::json::object info;                   // the ShareInfo the listings give
    boost::json::value document;                // what "o/<id>" answers (title, creation...)
    std::map<std::string, std::string> images;  // name -> bytes
    bool mine = true;
  };

  FakeShareServer();
  ~FakeShareServer();
  FakeShareServer(const FakeShareServer&) = delete;
  FakeShareServer& operator=(const FakeShareServer&) = delete;

  // "https://partages.trovalen.test/partages/" and client options that reach it.
  [[nodiscard]] std::string base() const { return "https://partages.trovalen.test/partages/"; }
  [[nodiscard]] net::HttpClientOptions client_options() const;

  // Puts a share in place (its id taken from info["id"]).
  void add_share(const std::string& id, Share share);
  void remove_share(const std::string& id);
  [[nodiscard]] std::optional<Share> share(const std::string& id) const;
  [[nodiscard]] std::size_t share_count() const;
  void set_me(boost::json::value me);
  // A library item (its picture under its `file`).
  void add_library_item(boost::json::object item, std::string bytes);
  [[nodiscard]] std::size_t library_size() const;
  // A scene bundle that the scene service gives for `code`.
  void add_scene(const std::string& code, boost::json::value bundle);
  // Answers `path` (below the base, without query, as "liste" or "img/abc/f.png"; the library's
  // paths as "bibliotheque/liste") with `reply`.
  void fail(const std::string& path, FakeHttpResponse reply);
  void clear_faults();
  // Holds the answers to `path` (named as for `fail`) until `release`: a request for it is
  // recorded at once and then waits, and the fake answers nothing else meanwhile (it answers on
  // one thread).
  void hold(const std::string& path);
  void release(const std::string& path);
  // Waits until `count` requests for the held `path` arrived; false after `limit` (which only
  // bounds a failing test).
  bool wait_held(const std::string& path, std::size_t count,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  // Requests below the base: their paths (with the query), in order.
  [[nodiscard]] std::vector<FakeHttpRequest> requests() const;
  [[nodiscard]] std::vector<std::string> request_targets() const;
  [[nodiscard]] std::vector<boost::json::object> posted(std::string_view path) const;

  FakeHttpServer& http() { return http_; }

 private:
  FakeHttpResponse answer(const FakeHttpRequest& request);
  FakeHttpResponse publish(const boost::json::object& body);
  FakeHttpResponse library(const FakeHttpRequest& request, const std::string& path, const boost::json::object& body);
  FakeHttpResponse scenes(const FakeHttpRequest& request, const std::string& path, const boost::json::object& body);

  FakeHttpServer http_;
  mutable std::mutex mutex_;
  std::map<std::string, Share> shares_;
  std::map<std::string, FakeHttpResponse> faults_;
  mutable std::condition_variable held_changed_;
  std::map<std::string, std::size_t> held_;  // held path -> requests that arrived for it
  std::size_t holding_ = 0;                  // requests waiting in a hold now
  std::map<std::string, std::pair<boost::json::object, std::string>> library_;  // id -> item, bytes
  std::map<std::string, boost::json::value> scenes_;                            // code -> bundle
  unsigned next_code_ = 0;
  boost::json::value me_ = boost::json::object{{"moderator", false}, {"id", "poste-1"}};
  unsigned next_id_ = 0xa0000001;
};

}  // namespace trovalen::testing
