#include "fakes/minisign_signer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace trovalen::testing {

struct MinisignSigner::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

std::string ed25519_sign(EVP_PKEY* pkey, std::string_view message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  const bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                 reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok || length != 64) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  return signature;
}

std::string blake2b512(std::string_view data) {
  std::string digest(64, '\0');
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_blake2b512(),
                 nullptr) != 1 ||
      length != 64) {
    throw std::runtime_error("BLAKE2b-512 failed");
  }
  return digest;
}

std::string hex_upper_reversed(const std::array<std::uint8_t, 8>& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out.push_back(kDigits[*it >> 4]);
    out.push_back(kDigits[*it & 0xF]);
  }
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

MinisignSigner::MinisignSigner() : key_(std::make_unique<Key>()) {
  key_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key_->pkey == nullptr || RAND_bytes(key_id_.data(), static_cast<int>(key_id_.size())) != 1) {
    throw std::runtime_error("Ed25519 key generation failed");
  }
}

MinisignSigner::MinisignSigner(std::string_view seed) : key_(std::make_unique<Key>()) {
  // The secret key and the key id both from the SHA-256 of the seed text.
  unsigned char digest[32];
  unsigned int length = 0;
  if (EVP_Digest(seed.data(), seed.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("seed digest failed");
  }
  key_->pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, digest, sizeof digest);
  if (key_->pkey == nullptr) throw std::runtime_error("Ed25519 key from a seed failed");
  std::copy_n(digest, key_id_.size(), key_id_.begin());
}

MinisignSigner::~MinisignSigner() = default;

std::string MinisignSigner::public_key_line() const {
  std::string raw(32, '\0');
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key_->pkey, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1) {
    throw std::runtime_error("public key unavailable");
  }
  return base64_encode("Ed" + std::string(key_id_.begin(), key_id_.end()) + raw);
}

std::string MinisignSigner::public_key_file() const {
  return "untrusted comment: minisign public key " + hex_upper_reversed(key_id_) + "\n" + public_key_line() + "\n";
}

std::string MinisignSigner::public_key_text() const { return base64_encode(public_key_file()); }

std::string MinisignSigner::sign(std::string_view data, std::string_view trusted_comment, MinisignKind kind) const {
  const bool prehashed = kind == MinisignKind::kPrehashed;
  const std::string signature = ed25519_sign(key_->pkey, prehashed ? blake2b512(data) : std::string(data));
  const std::string global = ed25519_sign(key_->pkey, signature + std::string(trusted_comment));
  const std::string line =
      base64_encode((prehashed ? "ED" : "Ed") + std::string(key_id_.begin(), key_id_.end()) + signature);
  return "untrusted comment: signature from test key\n" + line + "\ntrusted comment: " + std::string(trusted_comment) +
         "\n" + base64_encode(global) + "\n";
}

std::string MinisignSigner::sign_file(std::string_view data, std::string_view file_name, MinisignKind kind) const {
  return sign(data, "timestamp:1700000000\tfile:" + std::string(file_name), kind);
}

}  // namespace trovalen::testing
