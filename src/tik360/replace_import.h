// The replacement of the points and taps stores by a TIK360 reading (from a file or read live):
// one at a time, behind the preview's refusal, after every store is saved and a backup made; the
// viewer profiles are merged afterwards.
#pragma once

#include "tik360/export_reading.h"
#include "tik360/import_preview.h"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace trovalen::points {
class PointsStore;
}
namespace trovalen::stats {
class ViewerProfiles;
}

namespace trovalen::tik360 {

// The backup made before a replacement: the new folder's name, or the error text. Blocking.
using ImportBackup = std::function<std::expected<std::string, std::string>()>;

// What a replacement changes, and the lock that keeps two replacements apart.
struct ImportTargets {
  std::shared_ptr<points::PointsStore> points;
  std::shared_ptr<points::PointsStore> taps;
  std::shared_ptr<stats::ViewerProfiles> profiles;  // may be null: no profile is merged
  ImportBackup backup;
  std::shared_ptr<std::mutex> import_lock = std::make_shared<std::mutex>();
};

// Replaces the stores by the reading (blocking; the caller holds no lock): the preview made just
// before, with `backup` filled, or the French error text.
[[nodiscard]] std::expected<ImportPreview, std::string> replace_with_import(const ExportReading& reading,
                                                                            const std::string& fingerprint,
                                                                            const std::string& source_name,
                                                                            const ImportTargets& targets);

}  // namespace trovalen::tik360
