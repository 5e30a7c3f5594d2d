// A web engine profile opens its session storage on a thread of its own when one of its pages
// goes, unless a page opened it before, and that open makes the storage's folder and every folder
// above it again. A test's folder removed before the open (a busy machine lets the thread run late)
// came back once the test was over, left in the system's temporary folder.
#pragma once

#include "shell/event_loop_for_test.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace trovalen::shell::testing {

// Declared before a shell's start over `folder` (so that it goes after the shell), it waits as it
// goes for every profile kept under `folder` to have opened its session storage since it was made:
// the open has made its folders by then, and the test's folder can go for good.
class WebStorageSettles {
 public:
  explicit WebStorageSettles(std::filesystem::path folder)
      : folder_(std::move(folder)),
        // The file system's clock is coarse (a few milliseconds): an open just after this instant
        // may carry a time a little before it.
        since_(std::filesystem::file_time_type::clock::now() - std::chrono::milliseconds(50)) {}
  ~WebStorageSettles() {
    if (!wait_until([&] { return opened(); }, std::chrono::seconds(5))) {
      std::fprintf(stderr, "the web storage under %s was not opened 5 s after its pages went\n", folder_.c_str());
    }
  }
  WebStorageSettles(const WebStorageSettles&) = delete;
  WebStorageSettles& operator=(const WebStorageSettles&) = delete;

 private:
  // Every profile started under the folder since `since_` has a file of its session storage
  // written since then. A profile's start makes a folder of its own in its storage's
  // "blob_storage"; one left by an earlier start over the same folder is not waited for.
  bool opened() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().filename() != "blob_storage" || !it->is_directory(ec)) continue;
      std::error_code started;
      if (const auto time = it->last_write_time(started); started || time < since_) continue;
      bool written = false;
      std::error_code read;
      for (const auto& file : fs::directory_iterator(it->path().parent_path() / "Session Storage", read)) {
        std::error_code when;
        const auto time = file.last_write_time(when);
        if (!when && time >= since_) written = true;
      }
      if (!written) return false;
    }
    return true;
  }

  std::filesystem::path folder_;
  std::filesystem::file_time_type since_;
};

}  // namespace trovalen::shell::testing
