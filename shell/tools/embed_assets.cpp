// Build step: turns every file of the interface folder into the program's embedded asset table.
// Pages get the content-security policy (with the digests of every script file) in a <meta> tag,
// every entry is compressed with Brotli, and the compressed bytes go into one blob that the
// generated C++ file pulls in with the assembler's .incbin.
//
//   trovalen_embed_assets <interface folder> <output .cpp> <output blob>
#include "shell/asset_rules.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using trovalen::shell::already_compressed;
using trovalen::shell::content_security_policy;
using trovalen::shell::content_type_for;
using trovalen::shell::with_policy_meta;

namespace {

struct Entry {
  std::string key;
  std::string bytes;
  std::string compressed;
  std::size_t offset = 0;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_base64(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  unsigned char out[64] = {};
  int n = EVP_EncodeBlock(out, digest, static_cast<int>(len));
  return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < len; ++i) {
    s += hex[digest[i] >> 4];
    s += hex[digest[i] & 15];
  }
  return s;
}

std::string brotli(const std::string& key, const std::string& bytes) {
  bool packed = already_compressed(key);
  int quality = packed ? 5 : BROTLI_MAX_QUALITY;
  BrotliEncoderMode mode =
      packed ? BROTLI_MODE_GENERIC
             : (key.ends_with(".ttf") || key.ends_with(".woff2") ? BROTLI_MODE_FONT : BROTLI_MODE_TEXT);
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, mode, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli failed on " + key);
  }
  out.resize(size);
  return out;
}

// A C++ string literal holding `s` exactly.
std::string literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) try {
  // The page tests serve the interface with the policy that the embedded pages carry.
  if (argc == 2 && std::string_view(argv[1]) == "--print-policy") {
    std::printf("%s\n", trovalen::shell::content_security_policy({}).c_str());
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <interface folder> <output .cpp> <output blob> | --print-policy\n", argv[0]);
    return 2;
  }
  fs::path root = argv[1];
  fs::path out_cpp = argv[2];
  fs::path out_blob = argv[3];

  std::vector<Entry> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (p.filename().string().starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    Entry e;
    e.key = "/" + fs::relative(p, root).generic_string();
    e.bytes = read_all(p);
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

  std::vector<std::string> hashes;
  for (const Entry& e : entries) {
    if (e.key.ends_with(".js")) hashes.push_back("'sha256-" + sha256_base64(e.bytes) + "'");
  }
  std::string policy = content_security_policy(hashes);

  std::string blob;
  for (Entry& e : entries) {
    if (e.key.ends_with(".html")) {
      auto page = with_policy_meta(e.bytes, policy);
      if (!page) throw std::runtime_error(e.key + ": " + page.error());
      e.bytes = std::move(*page);
    }
    e.compressed = brotli(e.key, e.bytes);
    e.offset = blob.size();
    blob += e.compressed;
  }

  std::ostringstream cpp;
  cpp << "// Written by the build from the interface folder; not edited by hand.\n"
      << "#include \"shell/asset_store.h\"\n\n"
      << "#include <array>\n\n"
      << "__asm__(\n"
      << "    \".section .rodata\\n\"\n"
      << "    \".balign 16\\n\"\n"
      << "    \".globl trovalen_ui_asset_blob\\n\"\n"
      << "    \".hidden trovalen_ui_asset_blob\\n\"\n"
      << "    \".type trovalen_ui_asset_blob, @object\\n\"\n"
      << "    \"trovalen_ui_asset_blob:\\n\"\n"
      << "    \".incbin \\\"" << fs::absolute(out_blob).string() << "\\\"\\n\"\n"
      << "    \".byte 0\\n\"\n"
      << "    \"# content sha256 " << sha256_hex(blob) << "\\n\"\n"
      << "    \".previous\\n\");\n\n"
      << "extern \"C\" const unsigned char trovalen_ui_asset_blob[];\n\n"
      << "namespace trovalen::shell::generated {\n"
      << "namespace {\n\n"
      << "constexpr std::array<AssetRecord, " << entries.size() << "> kRecords = {{\n";
  for (const Entry& e : entries) {
    cpp << "    {" << literal(e.key) << ", " << literal(content_type_for(e.key)) << ", " << e.offset << "u, "
        << e.compressed.size() << "u, " << e.bytes.size() << "u},\n";
  }
  cpp << "}};\n\n"
      << "constexpr std::array<std::string_view, " << hashes.size() << "> kScriptHashes = {{\n";
  for (const std::string& h : hashes) cpp << "    " << literal(h) << ",\n";
  cpp << "}};\n\n"
      << "}  // namespace\n\n"
      << "std::span<const AssetRecord> asset_records() { return kRecords; }\n"
      << "const unsigned char* asset_blob() { return trovalen_ui_asset_blob; }\n"
      << "std::span<const std::string_view> script_hashes() { return kScriptHashes; }\n\n"
      << "}  // namespace trovalen::shell::generated\n";

  fs::create_directories(out_blob.parent_path());
  write_file(out_blob, blob);
  write_file(out_cpp, cpp.str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "trovalen_embed_assets: %s\n", e.what());
  return 1;
}
