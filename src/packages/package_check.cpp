#include "packages/package_check.h"

#include "base/files.h"
#include "base/minisign.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace trovalen::packages {
namespace {

CheckFailure failure(CheckFailureKind kind, std::string detail = {}) {
  return CheckFailure{kind, std::move(detail), 0};
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string system_text(int code) { return files::cause_text(std::error_code(code, std::generic_category())); }

// One key's whole check of the file.
std::expected<void, CheckFailure> check_with_key(const std::string& key_text, std::string_view signature_text,
                                                 const std::filesystem::path& path,
                                                 const PackageExpectation& expected) {
  const auto key = minisign::decode_public_key_text(key_text);
  if (!key) return std::unexpected(failure(CheckFailureKind::bad_key));
  const auto signature = minisign::decode_signature_text(signature_text);
  if (!signature) return std::unexpected(failure(CheckFailureKind::bad_signature));
  auto verifier = minisign::StreamVerifier::create(*key, *signature);
  if (!verifier) return std::unexpected(failure(CheckFailureKind::other_key));

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(failure(CheckFailureKind::unreadable, system_text(errno)));
  Sha256 sha;
  std::vector<std::uint8_t> block(kCheckReadBytes);
  std::uint64_t count = 0;
  for (;;) {
    const std::size_t read = std::fread(block.data(), 1, block.size(), file.get());
    if (read > 0) {
      const std::span<const std::uint8_t> piece(block.data(), read);
      verifier->update(piece);
      sha.update(piece);
      count += read;
    }
    if (read < block.size()) {
      if (std::ferror(file.get())) return std::unexpected(failure(CheckFailureKind::unreadable, system_text(EIO)));
      break;
    }
  }
  if (expected.size && count != *expected.size) {
    CheckFailure wrong = failure(CheckFailureKind::wrong_size);
    wrong.count = count;
    return std::unexpected(std::move(wrong));
  }
  if (expected.sha256 && sha.finish() != *expected.sha256) {
    return std::unexpected(failure(CheckFailureKind::wrong_digest));
  }
  if (!verifier->finish()) return std::unexpected(failure(CheckFailureKind::invalid_signature));
  if (!minisign::check_signed_file(*signature, expected.file_name)) {
    return std::unexpected(failure(CheckFailureKind::wrong_file));
  }
  return {};
}

}  // namespace

std::expected<void, CheckFailure> check_package_file(std::span<const std::string> key_texts,
                                                     std::string_view signature_text, const std::filesystem::path& file,
                                                     const PackageExpectation& expected) {
  if (key_texts.empty()) return std::unexpected(failure(CheckFailureKind::no_key));
  std::vector<CheckFailure> refusals;
  for (const std::string& key : key_texts) {
    auto outcome = check_with_key(key, signature_text, file, expected);
    if (outcome) return {};
    refusals.push_back(std::move(outcome.error()));
  }
  for (CheckFailure& refusal : refusals) {
    if (refusal.kind != CheckFailureKind::other_key) return std::unexpected(std::move(refusal));
  }
  return std::unexpected(std::move(refusals.front()));
}

std::expected<void, CheckFailure> check_signed_bytes(std::string_view key_text, std::string_view signature_text,
                                                     std::string_view data, std::string_view file_name) {
  const auto key = minisign::decode_public_key_text(key_text);
  if (!key) return std::unexpected(failure(CheckFailureKind::bad_key));
  const auto signature = minisign::decode_signature_text(signature_text);
  if (!signature) return std::unexpected(failure(CheckFailureKind::bad_signature));
  if (!minisign::verify(*key, *signature, data, minisign::LegacyPolicy::kRefuse)) {
    return std::unexpected(failure(CheckFailureKind::invalid_signature));
  }
  if (!minisign::check_signed_file(*signature, file_name))
    return std::unexpected(failure(CheckFailureKind::wrong_file));
  return {};
}

}  // namespace trovalen::packages
