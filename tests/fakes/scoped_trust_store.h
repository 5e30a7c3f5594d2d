// For tests of clients that trust the operating system's store: points OpenSSL's default verify
// paths (SSL_CERT_FILE and SSL_CERT_DIR) at a file holding the given roots and at an empty
// folder, and puts the environment back at the end. The environment is the process's: create and
// destroy it while no transfer or handshake runs.
#pragma once

#include "fakes/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::testing {

class ScopedSystemTrustStore {
 public:
  explicit ScopedSystemTrustStore(std::string_view root_pems) {
    write_file(folder_ / "roots.pem", root_pems);
    std::filesystem::create_directory(folder_ / "certs");
    file_ = replace("SSL_CERT_FILE", (folder_ / "roots.pem").string());
    dir_ = replace("SSL_CERT_DIR", (folder_ / "certs").string());
  }
  ~ScopedSystemTrustStore() {
    restore("SSL_CERT_FILE", file_);
    restore("SSL_CERT_DIR", dir_);
  }
  ScopedSystemTrustStore(const ScopedSystemTrustStore&) = delete;
  ScopedSystemTrustStore& operator=(const ScopedSystemTrustStore&) = delete;

 private:
  static std::optional<std::string> replace(const char* name, const std::string& value) {
    std::optional<std::string> before;
    if (const char* old = std::getenv(name)) {
      before = old;
    }
    ::setenv(name, value.c_str(), 1);
    return before;
  }
  static void restore(const char* name, const std::optional<std::string>& before) {
    if (before) {
      ::setenv(name, before->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  TempDir folder_;
  std::optional<std::string> file_;
  std::optional<std::string> dir_;
};

}  // namespace trovalen::testing
