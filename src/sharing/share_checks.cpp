#include "sharing/share_checks.h"

#include "base/text.h"

#include <fmt/format.h>

namespace trovalen::sharing {
namespace {

// Characters as the interface counts them: code points (each byte that is not a UTF-8
// continuation byte starts one).
std::size_t chars(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// A byte count as the texts write it: megabytes with one decimal and a decimal comma.
std::string megabytes(std::uint64_t bytes) { return fmt::format("{},{}", bytes / 1'000'000, bytes / 100'000 % 10); }

}  // namespace

std::optional<std::string> share_fields_problem(std::string_view title, const std::vector<std::string>& games) {
  const std::size_t length = chars(trim_white_space(title));
  if (length < limits::kTitleMinChars || length > limits::kTitleMaxChars) {
    return fmt::format("Donne un titre à l'overlay ({} à {} caractères).", limits::kTitleMinChars,
                       limits::kTitleMaxChars);
  }
  if (games.empty()) return std::string("Choisis pour quels jeux il a été fait (ou « Tous les jeux »).");
  if (games.size() > limits::kMaxGames)
    return fmt::format("{} jeux au plus (ou « Tous les jeux »).", limits::kMaxGames);
  return std::nullopt;
}

std::optional<std::string> author_problem(std::string_view author) {
  if (chars(author) <= limits::kMaxAuthorChars) return std::nullopt;
  return fmt::format("Ton @TikTok : {} caractères au plus.", limits::kMaxAuthorChars);
}

std::string_view report_reason_sent(std::string_view reason) {
  return first_chars(reason, limits::kMaxReportReasonChars);
}

bool over_share_limits(std::uint64_t bytes, std::optional<ImageSize> size) {
  if (bytes > limits::kMaxSharePictureBytes) return true;
  return size && (size->width > limits::kMaxSharePictureSide || size->height > limits::kMaxSharePictureSide);
}

std::optional<std::string> library_picture_problem(std::uint64_t bytes, std::optional<ImageSize> size) {
  if (bytes > limits::kMaxLibraryPictureBytes) {
    return fmt::format("Image trop lourde même en haute qualité ({} Mo au plus) : réduis-la ou exporte-la en WebP.",
                       megabytes(limits::kMaxLibraryPictureBytes));
  }
  if (size && (size->width > limits::kMaxLibraryPictureSide || size->height > limits::kMaxLibraryPictureSide)) {
    return fmt::format("Image trop grande pour la bibliothèque ({} px par côté au plus).",
                       limits::kMaxLibraryPictureSide);
  }
  return std::nullopt;
}

}  // namespace trovalen::sharing
