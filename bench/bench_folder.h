// A data folder of a benchmark's own under the system's temporary folder, removed with everything
// in it when the benchmark ends; with TROVALEN_BENCH_KEEP_FOLDERS set it is kept and its path
// printed (to start the program on a fixture's data folder, as a streamer's would be).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace trovalen::bench {

struct DataFolder {
  std::filesystem::path path;
  DataFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "trovalen-bench-XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    path = name;
  }
  ~DataFolder() {
    if (std::getenv("TROVALEN_BENCH_KEEP_FOLDERS")) {
      std::fprintf(stderr, "data folder kept: %s\n", path.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
};

}  // namespace trovalen::bench
