// What the voice-pack tests share: small packs made of named contents (their manifest computed
// from them), written to a folder, and the digest of a text.
#pragma once

#include "fakes/temp_dir.h"
#include "tts/engine.h"
#include "voice_packs/manifest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::voice_packs::test_fakes {

inline Sha256 sha256_of(std::string_view bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// A pack's files by path; the map keeps them in the manifest's byte order.
using PackFiles = std::map<std::string, std::string>;

inline VoiceManifest manifest_of(const PackFiles& files, std::uint32_t version = 1) {
  std::vector<VoicePackFile> entries;
  for (const auto& [path, bytes] : files) entries.push_back(VoicePackFile{path, bytes.size(), sha256_of(bytes)});
  return *make_voice_manifest(std::move(entries), version);
}

inline void write_pack(const std::filesystem::path& dir, const PackFiles& files) {
  for (const auto& [path, bytes] : files) {
    const std::filesystem::path full = dir / path;
    std::filesystem::create_directories(full.parent_path());
    trovalen::testing::write_file(full, bytes);
  }
}

// A small pack with a file in each group: the licences, both packs, a folder holding a "!".
inline PackFiles small_pack() {
  return {
      {"licences/PIPER-MIT.txt", "licence du programme"},
      {"piper-fr-mls/piper/espeak-ng-data/voices/!v/Alex", "variante"},
      {"piper-fr-mls/piper/piper", std::string(3000, 'p')},
      {"piper-fr-mls/voices/fr_FR-mls-medium.onnx", std::string(5000, 'm')},
      {"supertonic-3/onnx/tts.json", R"({"ae":{"sample_rate":24000,"base_chunk_size":512},"ttl":[6,24]})"},
      {"supertonic-3/voice_styles/F1.json", "{}"},
  };
}

// The error text of a synthesis, or "(un son)" when it gave a sound.
inline std::string error_of(const tts::SynthResult& result) {
  return result ? std::string("(un son)") : result.error();
}

}  // namespace trovalen::voice_packs::test_fakes
