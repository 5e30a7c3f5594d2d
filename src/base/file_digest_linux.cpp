#include "base/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

namespace trovalen {
namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

files::FileError error_of(int code) { return files::FileError::from_code({code, std::system_category()}); }

}  // namespace

std::expected<Sha256Digest, files::FileError> descriptor_sha256(int descriptor) {
  const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return std::unexpected(error_of(ENOMEM));
  std::array<unsigned char, 8192> piece{};
  for (;;) {
    const ssize_t read = ::read(descriptor, piece.data(), piece.size());
    if (read < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(error_of(errno));
    }
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), piece.data(), static_cast<std::size_t>(read)) != 1) {
      return std::unexpected(error_of(EIO));
    }
  }
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return std::unexpected(error_of(EIO));
  }
  return digest;
}

std::expected<Sha256Digest, files::FileError> file_sha256(const std::filesystem::path& path) {
  if (auto failure = files::detail::read_failure_for(path)) return std::unexpected(std::move(*failure));
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::unexpected(error_of(errno));
  auto digest = descriptor_sha256(descriptor);
  ::close(descriptor);
  return digest;
}

}  // namespace trovalen
