#include "onnx_gate/runtime_gate.h"

#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace trovalen::onnx_gate {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// Whether the process has a file of that folder mapped.
bool mapped_from(const fs::path& folder) {
  return read_file("/proc/self/maps").find(folder.string()) != std::string::npos;
}

struct Gate {
  TempDir dir;
  fs::path pack = dir / "supertonic-3";
  std::string library = read_file(TROVALEN_FAKE_ONNX_RUNTIME);
  Sha256Digest digest;

  Gate() {
    forget_runtime_for_testing();
    write_file(dir / "reference", library);
    digest = *file_sha256(dir / "reference");
    fs::create_directories(pack / "runtime");
  }
  ~Gate() { forget_runtime_for_testing(); }
  void place(const std::string& bytes) { write_file(pack / kRuntimeLibrary, bytes); }
};

TEST(OnnxRuntimeGate, LoadsOnlyTheFileWhoseDigestIsExpected) {
  Gate g;
  EXPECT_EQ(check_onnx_runtime(g.pack, g.digest).error(), GateFailure::missing);
  g.place(g.library);
  EXPECT_EQ(check_onnx_runtime(g.pack, std::nullopt).error(), GateFailure::not_in_build);

  // One byte changed: refused, and never mapped.
  std::string changed = g.library;
  changed[changed.size() / 2] ^= 0x01;
  g.place(changed);
  EXPECT_EQ(check_onnx_runtime(g.pack, g.digest).error(), GateFailure::modified);
  EXPECT_FALSE(mapped_from(g.dir.path()));

  // Its digest expected, but no library.
  g.place("pas une bibliothèque");
  trovalen::testing::LogCapture logs;
  EXPECT_EQ(check_onnx_runtime(g.pack, *file_sha256(g.pack / kRuntimeLibrary)).error(), GateFailure::unloadable);
  EXPECT_EQ(logs.find(spdlog::level::warn, "supertonic : chargement d'ONNX Runtime impossible : ").size(), 1u);
}

// A failure is not kept (the download may bring the file later); a success serves the process.
TEST(OnnxRuntimeGate, KeepsTheFirstLoadThatWorkedAndNoFailure) {
  Gate g;
  EXPECT_EQ(check_onnx_runtime(g.pack, g.digest).error(), GateFailure::missing);
  g.place(g.library);
  const auto loaded = check_onnx_runtime(g.pack, g.digest);
  ASSERT_TRUE(loaded);
  EXPECT_NE((*loaded)->api_base, nullptr);
  EXPECT_TRUE(mapped_from(g.dir.path()));
  fs::remove(g.pack / kRuntimeLibrary);
  const auto again = check_onnx_runtime("/nonexistent", std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *loaded);
}

}  // namespace
}  // namespace trovalen::onnx_gate
