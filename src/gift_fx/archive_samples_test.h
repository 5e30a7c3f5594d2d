// Archives for the gift-animation tests: a valid effect (layout file and a small MP4), and the
// pieces to build the broken ones.
#pragma once

#include "fakes/zip_builder.h"

#include <string>
#include <vector>

namespace trovalen::gift_fx::testing {

// A config.json whose portrait layout puts colour and mask side by side in a 1080 x 960 video.
inline std::string sample_config(const std::string& path = "output.mp4") {
  return R"({"portrait":{"videoW":1080,"videoH":960,"rgbFrame":[0,0,540,960],"aFrame":[540,0,540,960],"w":540,)"
         R"("h":960,"f":48,"has_audio":1,"path":")" +
         path + R"("}})";
}

// The smallest bytes the MP4 test takes: a file-type box.
inline std::string sample_video(std::size_t bytes = 64) {
  std::string video = std::string("\0\0\0\x18", 4) + "ftypmp42";
  video.resize(std::max<std::size_t>(bytes, video.size()), 'v');
  return video;
}

inline std::vector<trovalen::testing::ZipEntry> sample_entries() {
  return {{.name = "config.json", .data = sample_config()}, {.name = "output.mp4", .data = sample_video()}};
}

inline std::string sample_archive() { return trovalen::testing::make_zip(sample_entries()); }

}  // namespace trovalen::gift_fx::testing
