#include "shell/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>

namespace trovalen::shell {

std::optional<AssetRef> find_asset(std::string_view key) {
  auto records = generated::asset_records();
  auto it = std::lower_bound(records.begin(), records.end(), key,
                             [](const AssetRecord& r, std::string_view k) { return r.key < k; });
  if (it == records.end() || it->key != key) return std::nullopt;
  return AssetRef{it->key, it->content_type, static_cast<std::size_t>(it->raw_size),
                  std::span<const unsigned char>(generated::asset_blob() + it->offset, it->size)};
}

bool decompress_asset(const AssetRef& asset, std::span<char> out) {
  if (out.size() != asset.raw_size) return false;
  if (asset.raw_size == 0) return true;
  std::size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  return result == BROTLI_DECODER_RESULT_SUCCESS && decoded == asset.raw_size;
}

std::optional<std::string> read_asset(std::string_view key) {
  auto asset = find_asset(key);
  if (!asset) return std::nullopt;
  std::string bytes(asset->raw_size, '\0');
  if (!decompress_asset(*asset, bytes)) return std::nullopt;
  return bytes;
}

std::vector<std::string_view> asset_keys() {
  std::vector<std::string_view> keys;
  for (const AssetRecord& r : generated::asset_records()) keys.push_back(r.key);
  return keys;
}

std::span<const std::string_view> asset_script_hashes() { return generated::script_hashes(); }

}  // namespace trovalen::shell
