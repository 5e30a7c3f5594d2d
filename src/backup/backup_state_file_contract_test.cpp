#include "backup/backup_state.h"
#include "base/jsonfile.h"
#include "base/store_contract_test.h"

#include <gtest/gtest.h>

namespace trovalen::backup {
namespace backup_state_file_contract_test {

namespace fs = std::filesystem;

// The backups' state file, saved the way a backup run saves it.
struct BackupStateFile {
  struct Store {
    fs::path folder;
    BackupState state;
  };

  static fs::path file_name() { return std::string(kStateFileName); }
  static std::string sample_text() { return R"({"dir": "/sauvegardes", "last_bytes": 42})"; }
  static Store load(const fs::path& folder) { return Store{folder, load_backup_state(folder)}; }
  static bool holds_defaults(const Store& store) { return store.state == BackupState{}; }
  static bool holds_sample(const Store& store) {
    return store.state.dir == "/sauvegardes" && store.state.last_bytes == 42;
  }
  static void change_and_save(Store& store) {
    store.state.last_error = "Dernière sauvegarde échouée : disque plein";
    (void)jsonfile::save_json_file(store.folder / kStateFileName, backup_state_text(store.state));
  }
};

}  // namespace backup_state_file_contract_test
}  // namespace trovalen::backup

TROVALEN_STORE_FILE_CONTRACT(BackupState, trovalen::backup::backup_state_file_contract_test::BackupStateFile);
