#include "base/minisign.h"

#include "base/base64.h"
#include "base/files.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

namespace trovalen::minisign {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kFilePrefix = "file:";

Error error(ErrorCode code, std::string message) { return Error{code, std::move(message)}; }

Error bad_key() { return error(ErrorCode::kBadKey, "clé de vérification illisible"); }
Error bad_signature(std::string_view why) {
  return error(ErrorCode::kBadSignature, fmt::format("signature illisible ({})", why));
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + need >= n) {
      return false;
    }
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (std::size_t k = 2; k <= need; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    }
    i += need + 1;
  }
  return true;
}

// Splits on "\n", dropping one "\r" before each break.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return lines;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

std::optional<PublicKey> parse_key_line(std::string_view line) {
  const auto raw = decode_base64(trim(line));
  if (!raw || raw->size() != 2 + 8 + 32 || raw->substr(0, 2) != "Ed") {
    return std::nullopt;
  }
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_bytes(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// One pure Ed25519 verification.
bool ed25519_verify(const PublicKey& key, std::span<const std::uint8_t, 64> signature,
                    std::span<const std::uint8_t> message) {
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) {
    return false;
  }
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

Result<void> verify_global(const PublicKey& key, const Signature& signature) {
  std::vector<std::uint8_t> signed_part(signature.signature.begin(), signature.signature.end());
  signed_part.insert(signed_part.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(key, signature.global_signature, signed_part)) {
    return std::unexpected(
        error(ErrorCode::kInvalidGlobal, "signature invalide : le commentaire de confiance a été modifié"));
  }
  return {};
}

Error invalid_signature() {
  return error(ErrorCode::kInvalidSignature,
               "signature invalide : le fichier a été modifié ou ne vient pas de cette clé");
}

MdCtx blake2b_context() {
  MdCtx ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) {
    ctx.reset();
  }
  return ctx;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = split_lines(trim(text));
  // A key line alone, or a comment line followed by the key line (and nothing but blank lines).
  std::optional<PublicKey> key;
  if (lines.size() == 1) {
    key = parse_key_line(lines[0]);
  } else {
    const bool rest_blank =
        std::all_of(lines.begin() + 2, lines.end(), [](std::string_view line) { return trim(line).empty(); });
    if (rest_blank) {
      key = parse_key_line(lines[1]);
    }
  }
  if (!key) {
    return std::unexpected(bad_key());
  }
  return *key;
}

Result<PublicKey> decode_public_key_text(std::string_view base64_text) {
  const auto text = decode_base64(trim(base64_text));
  if (!text || !valid_utf8(*text)) {
    return std::unexpected(bad_key());
  }
  return parse_public_key(*text);
}

Result<Signature> parse_signature(std::string_view text) {
  auto lines = split_lines(trim(text));
  while (lines.size() > 4 && trim(lines.back()).empty()) {
    lines.pop_back();
  }
  if (lines.size() != 4) {
    return std::unexpected(bad_signature("quatre lignes attendues"));
  }
  const auto raw = decode_base64(trim(lines[1]));
  if (!raw || raw->size() != 2 + 8 + 64) {
    return std::unexpected(bad_signature("ligne de signature"));
  }
  Signature signature;
  const std::string_view algorithm = std::string_view(*raw).substr(0, 2);
  if (algorithm == "ED") {
    signature.algorithm = Algorithm::kPrehashed;
  } else if (algorithm == "Ed") {
    signature.algorithm = Algorithm::kLegacy;
  } else {
    return std::unexpected(bad_signature("algorithme inconnu"));
  }
  copy_bytes(signature.key_id, std::string_view(*raw).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*raw).substr(10, 64));
  if (!lines[2].starts_with(kTrustedPrefix)) {
    return std::unexpected(bad_signature("commentaire de confiance absent"));
  }
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(trim(lines[3]));
  if (!global || global->size() != 64) {
    return std::unexpected(bad_signature("signature globale"));
  }
  copy_bytes(signature.global_signature, *global);
  return signature;
}

Result<Signature> decode_signature_text(std::string_view base64_text) {
  const auto text = decode_base64(trim(base64_text));
  if (!text || !valid_utf8(*text)) {
    return std::unexpected(bad_signature("Base64"));
  }
  return parse_signature(*text);
}

Result<void> check_usable(const PublicKey& key, const Signature& signature, LegacyPolicy legacy) {
  if (signature.key_id != key.key_id) {
    return std::unexpected(error(ErrorCode::kKeyMismatch, "signature d'une autre clé : refusée"));
  }
  if (signature.algorithm == Algorithm::kLegacy && legacy == LegacyPolicy::kRefuse) {
    return std::unexpected(error(ErrorCode::kLegacyRefused, "signature d'ancien format (non pré-hachée) : refusée"));
  }
  return {};
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data,
                    LegacyPolicy legacy) {
  if (auto usable = check_usable(key, signature, legacy); !usable) {
    return usable;
  }
  if (signature.algorithm == Algorithm::kLegacy) {
    if (!ed25519_verify(key, signature.signature, data)) {
      return std::unexpected(invalid_signature());
    }
    return verify_global(key, signature);
  }
  auto verifier = StreamVerifier::create(key, signature);
  if (!verifier) {
    return std::unexpected(verifier.error());
  }
  verifier->update(data);
  return verifier->finish();
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view data, LegacyPolicy legacy) {
  return verify(key, signature,
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), legacy);
}

struct StreamVerifier::State {
  PublicKey key;
  Signature signature;
  MdCtx digest;
  bool failed = false;
};

StreamVerifier::StreamVerifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
StreamVerifier::StreamVerifier(StreamVerifier&&) noexcept = default;
StreamVerifier& StreamVerifier::operator=(StreamVerifier&&) noexcept = default;
StreamVerifier::~StreamVerifier() = default;

Result<StreamVerifier> StreamVerifier::create(const PublicKey& key, const Signature& signature) {
  if (auto usable = check_usable(key, signature, LegacyPolicy::kRefuse); !usable) {
    return std::unexpected(usable.error());
  }
  auto state = std::make_unique<State>();
  state->key = key;
  state->signature = signature;
  state->digest = blake2b_context();
  if (!state->digest) {
    return std::unexpected(error(ErrorCode::kInvalidSignature, "BLAKE2b-512 indisponible"));
  }
  return StreamVerifier(std::move(state));
}

void StreamVerifier::update(std::span<const std::uint8_t> data) {
  if (!state_->failed && EVP_DigestUpdate(state_->digest.get(), data.data(), data.size()) != 1) {
    state_->failed = true;
  }
}

Result<void> StreamVerifier::finish() {
  std::array<std::uint8_t, 64> digest{};
  unsigned int length = 0;
  if (state_->failed || EVP_DigestFinal_ex(state_->digest.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    return std::unexpected(invalid_signature());
  }
  if (!ed25519_verify(state_->key, state_->signature.signature, digest)) {
    return std::unexpected(invalid_signature());
  }
  return verify_global(state_->key, state_->signature);
}

Result<void> verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& path) {
  auto verifier = StreamVerifier::create(key, signature);
  if (!verifier) {
    return std::unexpected(verifier.error());
  }
  auto read_error = [](int code) {
    return error(ErrorCode::kReadError, fmt::format("fichier illisible : {}",
                                                    files::cause_text(std::error_code(code, std::generic_category()))));
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    return std::unexpected(read_error(errno));
  }
  std::vector<std::uint8_t> buffer(kFileReadBytes);
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (got > 0) {
      verifier->update(std::span(buffer.data(), got));
    }
    if (got < buffer.size()) {
      if (std::ferror(file.get()) != 0) {
        return std::unexpected(read_error(EIO));
      }
      break;
    }
  }
  return verifier->finish();
}

std::vector<std::string_view> signed_file_names(std::string_view trusted_comment) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (;;) {
    const auto end = trusted_comment.find('\t', start);
    const std::string_view field =
        trusted_comment.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (field.starts_with(kFilePrefix)) {
      names.push_back(field.substr(kFilePrefix.size()));
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return names;
}

Result<void> check_signed_file(const Signature& signature, std::string_view file_name) {
  const auto names = signed_file_names(signature.trusted_comment);
  if (std::find(names.begin(), names.end(), file_name) == names.end()) {
    return std::unexpected(error(ErrorCode::kWrongFile, "signature d'un autre fichier : refusée"));
  }
  return {};
}

}  // namespace trovalen::minisign
