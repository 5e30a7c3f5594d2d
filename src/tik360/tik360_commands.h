// The commands of the TIK360 import from an export file: `tik360_preview` {path} compares the file
// with the points and taps stores, `tik360_replace` {path, fingerprint} replaces them by the file
// that was previewed. Both read a file the user picked, so only the main window may call them, as
// `tik360_launch_reader`, which starts TIK360 in reading mode (when not live) and leaves it open.
#pragma once

#include "tik360/read_driver.h"
#include "tik360/replace_import.h"

#include <memory>

namespace trovalen {
class DayClock;
class ZezaStatusSlot;
}  // namespace trovalen
namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::tik360 {

struct Tik360CommandDeps {
  ImportTargets targets;
  std::shared_ptr<const DayClock> dates;  // the zone of the files' dates
  // What the live read reaches of the system (its pool is the command's); null: no reading-mode
  // launch is offered.
  std::shared_ptr<const DriverEnvironment> reader;
  std::shared_ptr<const ZezaStatusSlot> zeza_status;  // null: never live
};

// The answer of `tik360_launch_reader` once TIK360 runs in reading mode on `port`.
[[nodiscard]] std::string launch_reader_sentence(std::uint16_t port);

void register_tik360_commands(commands::CommandTable& table, Tik360CommandDeps deps);

// The preview of a file, or the French error text (blocking).
[[nodiscard]] std::expected<ImportPreview, std::string> preview_export_file(const std::filesystem::path& path,
                                                                            const Tik360CommandDeps& deps);
// The replacement from a file previewed with `fingerprint`, or the French error text (blocking).
[[nodiscard]] std::expected<ImportPreview, std::string> replace_from_export_file(const std::filesystem::path& path,
                                                                                 const std::string& fingerprint,
                                                                                 const Tik360CommandDeps& deps);

}  // namespace trovalen::tik360
