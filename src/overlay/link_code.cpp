#include "overlay/link_code.h"

#include "base/file_owner.h"
#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "platform/random.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace trovalen::overlay {
namespace {

namespace fs = std::filesystem;

constexpr auto link_code_log = logging::logger<"trovalen_app::overlay::key">;

constexpr std::string_view kKeyFileName = "overlay-key.json";
// The digests of the codes renewals replaced: beside the key file, not in it, so that a start that
// finds the key file lost still knows which codes its backup must not give back.
constexpr std::string_view kRevokedFileName = "overlay-key-revoked.json";
// Far more renewals than a streamer makes; the oldest digests go first.
constexpr std::size_t kRevokedKept = 256;

std::string hex_of(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    auto v = static_cast<unsigned>(b);
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 15]);
  }
  return out;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256_of(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

// What the record of replaced codes keeps of a code: its whole SHA-256 digest, which tells the
// code when it comes again and gives nothing of it.
std::string revoked_digest(std::string_view code) {
  const auto digest = sha256_of(code);
  return hex_of(std::as_bytes(std::span(digest)));
}

bool is_revoked_digest(std::string_view text) {
  return text.size() == 2 * SHA256_DIGEST_LENGTH &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_revoked(const std::vector<std::string>& revoked, std::string_view code) {
  return std::find(revoked.begin(), revoked.end(), revoked_digest(code)) != revoked.end();
}

fs::path revoked_path(const fs::path& key_path) { return key_path.parent_path() / fs::path(kRevokedFileName); }

// Whether the record of replaced codes, or its backup, is beside the key file.
bool record_there(const fs::path& key_path) {
  const fs::path record = revoked_path(key_path);
  std::error_code error;
  return fs::exists(fs::symlink_status(record, error)) ||
         fs::exists(fs::symlink_status(jsonfile::json_backup_path(record), error));
}

// The member of a key file's text that says the record of replaced codes is kept beside it: the
// texts a renewal writes carry it, and so do the others once the record is there (a copy of the
// key file made its backup by a clean read keeps it). Found in the backup with neither the record
// nor its backup there, it tells a record lost (deleted by hand, by a clean-up or a sync tool) from
// a folder where no code was ever renewed (a first install, or a version before the record).
constexpr std::string_view kRecordKeptMember = "revoked_record";

// The key file's text: {"key": code}, with the mark when the record is kept (`recorded`),
// two-space indent.
std::string link_code_text(std::string_view code, bool recorded) {
  boost::json::object object;
  object["key"] = code;
  if (recorded) object[kRecordKeptMember] = true;
  return json::to_pretty(object);
}

// The text a renewal or a start writes to the key file's backup on purpose: the code, and the mark
// (the record was written just before).
std::string backup_text(std::string_view code) { return link_code_text(code, true); }

// Whether a backup's text carries the mark (see kRecordKeptMember).
bool says_record_kept(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value || !value->is_object()) return false;
  const auto* mark = value->as_object().if_contains(kRecordKeptMember);
  return mark != nullptr && mark->is_bool() && mark->get_bool();
}

// A backup that holds the code in force without the mark while the record is there (written by a
// version before the mark) is given it, so that a record lost later is told as one. Replaced whole
// or not at all: a backup that takes no change stays as it was.
void mark_backup(const fs::path& key_path, std::string_view code) {
  if (!record_there(key_path)) return;
  const fs::path backup = jsonfile::json_backup_path(key_path);
  auto text = files::read_file(backup);
  if (!text || says_record_kept(without_byte_order_mark(*text))) return;
  fs::path staged = backup;
  staged += ".tmp";
  if (auto marked = files::replace_file(backup, staged, backup_text(code), {.access = files::FileAccess::owner_only});
      !marked) {
    link_code_log().info("{} : marque de la liste des codes remplacés non écrite ({})", backup.filename().string(),
                         marked.error().detail);
  }
}

// What the streamer is told when the code in force is not the one a file there held (the reader's
// notice, before it, says what became of the files); `saved`: the new code is in the file.
std::string links_changed_text(bool saved) {
  std::string text =
      "Le code secret des liens d'overlay a changé : tes liens d'overlay (TikTok ZEZA Studio, OBS, dock) ne marchent "
      "plus, recopie-les depuis la page Overlay (« Copier le lien »).";
  if (!saved) {
    text +=
        " Le nouveau code n'a pas pu être enregistré : les liens copiés maintenant changeront encore au prochain "
        "démarrage.";
  }
  return text;
}

// What the streamer is told of a backup that still holds a replaced code and that nothing could
// replace or remove; `unrecorded`: why the code could not be noted as replaced either, if it could
// not (a start finding the key file lost would then take it back).
std::string stale_backup_text(const fs::path& backup, const std::optional<std::string>& unrecorded) {
  std::string text = fmt::format(
      "La copie de secours {} n'a pu être ni remplacée ni supprimée : elle garde l'ancien code secret des liens "
      "d'overlay.",
      backup.string());
  if (unrecorded) {
    text += fmt::format(
        " Il n'a pas pu être noté comme remplacé ({}) : si {} venait à manquer, l'ancien code et ses liens "
        "pourraient revenir, ou le code secret changer encore. Supprime ce fichier à la main avant de relancer "
        "Trovalen ZEZA",
        *unrecorded, kKeyFileName);
  } else {
    text += " Trovalen ZEZA ne le reprendra jamais ; supprime ce fichier à la main dès que possible";
  }
  text +=
      " (vérifie qu'aucun programme, de synchronisation ou antivirus, ne le bloque et que ton compte a le droit de le "
      "modifier).";
  return text;
}

// The code a key file's text holds, replaced or not; the error says why it holds none.
std::expected<std::string, std::string> held_code(std::string_view text) {
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!value) return std::unexpected(value.error().to_string());
  if (value->is_object()) {
    if (const auto* key = value->as_object().if_contains("key"); key && key->is_string()) {
      std::string code(key->as_string());
      if (is_link_code(code)) return code;
    }
  }
  return std::unexpected(std::string("pas de code secret valide"));
}

// The code a key file's text gives a start. A text without a valid code is refused as a damaged
// one is: set aside, and never kept as the backup of a good one; so is a code a renewal replaced,
// which the links the streamer meant to end carry.
std::expected<std::string, std::string> code_of_text(std::string_view text, const std::vector<std::string>& revoked) {
  auto code = held_code(text);
  if (code && is_revoked(revoked, *code)) return std::unexpected(std::string("code secret remplacé par un nouveau"));
  return code;
}

// The codes renewals replaced, as the record beside the key file and its backup give them.
struct RevokedFile {
  std::vector<std::string> digests;
  std::optional<std::string> notice;  // the record could not be read (set aside, its backup maybe taken back)
  bool found = false;                 // the record, or its backup, was there: a code was renewed here
  // The list is known: there was no record, or the record or its backup gave it. A record found
  // that neither gives leaves the codes it held unknown.
  bool known = true;
};

std::string revoked_text(const std::vector<std::string>& digests) {
  boost::json::array list;
  for (const auto& digest : digests) list.emplace_back(digest);
  boost::json::object object;
  object["revoked"] = std::move(list);
  return json::to_pretty(object);
}

// The list a record's text holds; the error says why it holds none.
std::expected<std::vector<std::string>, std::string> revoked_of_text(std::string_view text) {
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!value) return std::unexpected(value.error().to_string());
  const auto* list = value->is_object() ? value->as_object().if_contains("revoked") : nullptr;
  if (!list || !list->is_array()) return std::unexpected(std::string("liste des codes remplacés attendue"));
  std::vector<std::string> digests;
  for (const auto& item : list->as_array()) {
    if (!item.is_string() || !is_revoked_digest(item.as_string()))
      return std::unexpected(std::string("liste des codes remplacés attendue"));
    digests.emplace_back(item.as_string());
  }
  return digests;
}

// Writes the record and its backup, both the user's alone, each holding the whole list: a record
// damaged, emptied or replaced by a folder before the next start is taken back from its backup, and
// a record that cannot be written (a file that takes no change) leaves the list in its backup, which
// a start reads too. Fails only when neither could be written, with the record's cause.
std::expected<void, std::string> write_revoked(const fs::path& key_path, const std::vector<std::string>& digests) {
  const std::string text = revoked_text(digests);
  const fs::path path = revoked_path(key_path);
  const fs::path backup = jsonfile::json_backup_path(path);
  fs::path staged = backup;
  staged += ".tmp";
  auto saved = jsonfile::save_json_file(path, text, files::FileAccess::owner_only);
  auto copied = files::replace_file(backup, staged, text, {.access = files::FileAccess::owner_only});
  if (saved && !copied) {
    link_code_log().warn("{} : copie de secours non écrite : {}", backup.filename().string(), copied.error().detail);
  } else if (!saved && copied) {
    link_code_log().warn("{} non écrit ({}) : sa copie de secours {} garde la liste des codes remplacés",
                         path.filename().string(), files::cause_text(saved.error()), backup.filename().string());
  }
  if (!saved && !copied) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

// What became of a record, or of its backup, that another account owned: set aside, its sentence
// said; or left in place (it could not be moved), and then nothing of the record is read.
struct ForeignRecord {
  std::optional<std::string> notice;
  bool left = false;
};

RevokedFile read_revoked(const fs::path& key_path, const ForeignRecord& foreign) {
  RevokedFile out;
  const fs::path path = revoked_path(key_path);
  const fs::path backup = jsonfile::json_backup_path(path);
  if (foreign.left) {
    // Another account's file stays at the record's name: nothing there is the streamer's list.
    out.found = true;
    out.known = false;
    out.notice = foreign.notice;
    return out;
  }
  std::error_code error;
  out.found = fs::exists(fs::symlink_status(path, error)) || fs::exists(fs::symlink_status(backup, error));
  // Neither the record nor its backup is there, but the key file's backup says a renewal wrote
  // them: they were lost, and the codes they listed are no longer known, as for a record that no
  // longer reads. (What another account put at their names, set aside, is no record either.)
  bool lost = false;
  std::optional<std::string> lost_notice;
  if (!out.found) {
    if (foreign.notice) {
      lost = true;
    } else if (auto text = files::read_file(jsonfile::json_backup_path(key_path));
               text && says_record_kept(without_byte_order_mark(*text))) {
      lost = true;
      const std::string name = path.filename().string();
      lost_notice = fmt::format(
          "Le fichier {} et sa copie de secours {}.bak manquaient, alors qu'un « Nouveau code » les avait écrits.",
          name, name);
    }
  }
  // The backup is read before the load, which may copy the file over it: one that holds more (the
  // record put back older, or written where the record could not be) adds to what the file holds.
  std::optional<std::vector<std::string>> in_backup;
  if (auto text = files::read_file(backup)) {
    if (auto list = revoked_of_text(without_byte_order_mark(*text))) in_backup = std::move(*list);
  }
  std::vector<std::string> digests;
  const jsonfile::LoadOptions options{.label = {.replaced = {}}};
  auto loaded = jsonfile::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    auto list = revoked_of_text(text);
    if (!list) return std::unexpected(std::move(list.error()));
    digests = std::move(*list);
    return {};
  });
  out.notice = std::move(loaded.notice);
  if (loaded.loaded) out.digests = std::move(digests);
  // Taken back from its backup, or missing beside it: written in place of the file.
  bool rewrite = loaded.from_backup || (!loaded.loaded && !out.notice && in_backup);
  if (in_backup) {
    for (auto& digest : *in_backup) {
      if (std::find(out.digests.begin(), out.digests.end(), digest) != out.digests.end()) continue;
      out.digests.push_back(std::move(digest));
      rewrite = true;
    }
  }
  if (lost) {
    out.found = true;
    if (!out.notice) out.notice = std::move(lost_notice);
  }
  out.known = !out.found || loaded.loaded || in_backup.has_value();
  if (foreign.notice) out.notice = out.notice ? fmt::format("{} {}", *foreign.notice, *out.notice) : foreign.notice;
  // The record missing beside a backup that gives no list: the backup is set aside, never replaced
  // unseen by the next renewal, and the start says why the codes are no longer known.
  if (!out.known && !out.notice) {
    const std::string name = path.filename().string();
    auto aside = jsonfile::move_backup_aside(path, "liste des codes remplacés illisible");
    out.notice =
        aside ? fmt::format(
                    "Le fichier {} manquait, et sa copie de secours {}.bak n'a pas pu être lue : elle "
                    "a été mise de côté ({}).",
                    name, name, *aside)
              : fmt::format("Le fichier {} manquait, et sa copie de secours {}.bak n'a pas pu être lue.", name, name);
  }
  if (out.digests.size() > kRevokedKept) {
    out.digests.erase(out.digests.begin(), out.digests.end() - static_cast<std::ptrdiff_t>(kRevokedKept));
  }
  if (rewrite) {
    if (auto saved = write_revoked(key_path, out.digests); !saved)
      link_code_log().warn("codes secrets remplacés non réécrits : {}", saved.error());
  }
  return out;
}

// The key file, its backup, their temporary files and the copies set aside hold the code in force
// or one that was: readable by the other accounts of the machine, they would open every overlay to
// them. The record of replaced codes and its copies say which codes no start takes back: writable by
// them, it would be a way back for a code the streamer ended. One found so (left by an earlier
// version, written under a lax umask, copied by hand) is made the user's alone; the user's own
// rights stay as they are (a copy set aside with none keeps none).
void keep_key_files_private(const fs::path& key_path) {
  const std::string names[] = {key_path.filename().string(), std::string(kRevokedFileName)};
  constexpr auto others = fs::perms::group_all | fs::perms::others_all;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(key_path.parent_path(), error)) {
    const std::string entry_name = entry.path().filename().string();
    const bool kept = std::any_of(std::begin(names), std::end(names), [&](const std::string& name) {
      if (!entry_name.starts_with(name)) return false;
      const std::string_view rest = std::string_view(entry_name).substr(name.size());
      return rest.empty() || rest == ".bak" || rest == ".tmp" || rest == ".bak.tmp" ||
             jsonfile::is_set_aside_name(name, entry_name);
    });
    if (!kept) continue;
    // Another account's file, set aside at the start, is left as that account made it.
    if (other_account_owning(entry.path())) continue;
    std::error_code entry_error;
    const fs::file_status status = entry.symlink_status(entry_error);
    if (entry_error || !fs::is_regular_file(status) || (status.permissions() & others) == fs::perms::none) continue;
    fs::permissions(entry.path(), others, fs::perm_options::remove, entry_error);
    if (entry_error) {
      link_code_log().warn("{} reste lisible par les autres comptes : {}", entry_name, files::cause_text(entry_error));
    } else {
      link_code_log().info("{} n'est plus lisible que par ton compte", entry_name);
    }
  }
}

struct LinkCodeFile {
  std::string key;                    // empty when neither the file nor its backup gave a valid code
  std::optional<std::string> notice;  // for the user, when the file was unreadable, or missing beside a backup
  bool from_backup = false;           // the key came from the ".bak": the file was set aside, or missing
  bool found = false;                 // something was there: the file or its backup, damaged or not, or a folder
  // Valid codes a file held that the start does not take (it cannot tell they are still in force):
  // once another code is in force, they are noted as replaced.
  std::vector<std::string> untrusted;
};

// Whether the key file's backup resists every change (an immutable file, another account's file in
// a folder that keeps it): the cause, when its rights refuse rewriting it with its own bytes. A
// renewal that could neither replace it nor note the code it holds as replaced left it so, and that
// code may be one the streamer ended; a backup that can be changed was brought up to the code in
// force by every renewal and start that found the key file. Nothing is lost: a rewrite that fails
// leaves the backup as it was.
std::optional<std::string> backup_resists(const fs::path& key_path, std::string_view code) {
  const fs::path backup = jsonfile::json_backup_path(key_path);
  fs::path staged = backup;
  staged += ".tmp";
  // Its own bytes, so that the try changes nothing of what it says (its mark among them).
  auto held = files::read_file(backup);
  const std::string bytes = held ? std::move(*held) : link_code_text(code, false);
  auto rewritten = files::replace_file(backup, staged, bytes, {.access = files::FileAccess::owner_only});
  if (rewritten || rewritten.error().kind != files::FileErrorKind::access_denied) return std::nullopt;
  return rewritten.error().detail;
}

// Why the start does not take back a valid code from the backup, in the streamer's words; none when
// it takes it: the backup resists every change, or the record of replaced codes was lost (`known`
// false), so that the start cannot tell whether « Nouveau code » replaced it.
std::optional<std::string> untrusted_backup_text(const fs::path& key_path, std::string_view code, bool known) {
  const std::string name = key_path.filename().string();
  if (!known) {
    return fmt::format(
        "Sa copie de secours {}.bak garde un code secret, mais sans la liste des codes remplacés Trovalen ZEZA ne "
        "peut pas savoir si « Nouveau code » l'a remplacé : il n'est pas repris.",
        name);
  }
  if (auto cause = backup_resists(key_path, code)) {
    return fmt::format(
        "Sa copie de secours {}.bak ne peut pas être modifiée ({}) : le code secret qu'elle garde a peut-être été "
        "remplacé par « Nouveau code » sans que Trovalen ZEZA ait pu le noter, il n'est donc pas repris.",
        name, *cause);
  }
  return std::nullopt;
}

// What became of a key file that is not there to read: the sentence that says it, and whether it
// was set aside for holding a code a renewal replaced (its backup's own replaced code is then said
// to be one « aussi »).
struct KeyFileGone {
  std::string sentence;
  bool replaced = false;
};

// No key file, but maybe its backup: the file removed by hand, by a clean-up or a sync tool, or set
// aside (`gone`: for holding a code a renewal replaced, or for being another account's). The
// backup's code is the one every pasted link carries, so it is taken back; a backup that gives
// none is set aside, so that the new code's saves never replace it unseen. A backup holding a code
// a renewal replaced is no such backup: its code is not taken back, and the new code's save
// replaces it (it holds nothing else); nor is one that resists every change.

LinkCodeFile read_backup_alone(const fs::path& path, const std::vector<std::string>& revoked, bool known,
                               const std::optional<KeyFileGone>& gone = std::nullopt) {
  LinkCodeFile out;
  const std::string name = path.filename().string();
  // What became of the file: missing, set aside for its replaced code, or set aside for being
  // another account's.
  const std::optional<std::string> replaced = gone ? std::optional(gone->sentence) : std::nullopt;
  auto text = files::read_file(jsonfile::json_backup_path(path));
  if (!text && text.error().kind == files::FileErrorKind::not_found) {
    out.notice = replaced;
    out.found = replaced.has_value();
    return out;
  }
  out.found = true;
  std::string fault;
  if (text) {
    auto code = code_of_text(without_byte_order_mark(*text), revoked);
    if (code) {
      if (auto why = untrusted_backup_text(path, *code, known)) {
        out.untrusted.push_back(std::move(*code));
        out.notice = fmt::format("{} {}", replaced.value_or(fmt::format("Le fichier {} manquait.", name)), *why);
        return out;
      }
      out.key = std::move(*code);
      out.from_backup = true;
      out.notice = replaced ? fmt::format(
                                  "{} Le code secret des liens d'overlay a été repris de sa copie de secours "
                                  "{}.bak : tes liens d'overlay restent valables.",
                                  *replaced, name)
                            : fmt::format(
                                  "Le fichier {} manquait : le code secret des liens d'overlay a été repris de "
                                  "sa copie de secours {}.bak, tes liens d'overlay restent valables.",
                                  name, name);
      return out;
    }
    if (auto held = held_code(without_byte_order_mark(*text)); held) {
      const std::string backup_too =
          gone && gone->replaced
              ? fmt::format(
                    "Sa copie de secours {}.bak garde elle aussi un code secret remplacé : il n'est pas "
                    "repris non plus.",
                    name)
              : fmt::format(
                    "Sa copie de secours {}.bak garde un code secret remplacé par « Nouveau code » : il n'est "
                    "pas repris.",
                    name);
      out.notice = replaced ? fmt::format("{} {}", *replaced, backup_too)
                            : fmt::format(
                                  "Le fichier {} manquait, et sa copie de secours {}.bak garde un code secret "
                                  "remplacé par « Nouveau code » : il n'est pas repris.",
                                  name, name);
      return out;
    }
    fault = std::move(code.error());
  } else {
    fault = text.error().detail;
  }
  out.notice = fmt::format("{}{}", replaced.value_or(fmt::format("Le fichier {} manquait.", name)),
                           jsonfile::set_aside_unreadable_backup(path, fault));
  return out;
}

// Whether the file at `path` holds a code a start takes, read as it is now.
bool reads_cleanly(const fs::path& path, const std::vector<std::string>& revoked) {
  auto text = files::read_file(path);
  return text && code_of_text(without_byte_order_mark(*text), revoked).has_value();
}

// Reads the key file under the store-file contract; a text without a valid code counts as a
// damaged one (set aside, its backup taken back). A file that holds a code a renewal replaced (an
// older copy put back) is set aside too, and said so. A missing file beside a backup gives the
// backup's code, with a notice; a backup that gives none is set aside; one that resists every
// change gives none either.
LinkCodeFile read_link_code_file(const fs::path& path, const std::vector<std::string>& revoked, bool known,
                                 const std::optional<KeyFileGone>& gone = std::nullopt) {
  const std::string name = path.filename().string();
  if (auto text = files::read_file(path)) {
    if (auto held = held_code(without_byte_order_mark(*text)); held && is_revoked(revoked, *held)) {
      const jsonfile::SetAsideResult aside = jsonfile::set_aside_unreadable_file(path, "code secret remplacé");
      // A file that could not be moved is left to the reading below, which keeps it unread.
      if (aside.moved && !fs::exists(fs::symlink_status(path))) {
        const KeyFileGone gone{
            .sentence = fmt::format("Le fichier {} gardait un code secret remplacé par « Nouveau "
                                    "code » : il n'est pas repris (le fichier est mis de côté : {}).",
                                    name, aside.new_file_name),
            .replaced = true};
        LinkCodeFile out = read_backup_alone(path, revoked, known, gone);
        out.found = true;
        return out;
      }
    }
  }
  // A file there that does not read cleanly beside a backup that holds a replaced code: the backup
  // is no copy to take back, and is said as what it is. It is moved aside before the reading, which
  // would call it unreadable.
  std::optional<std::string> replaced_backup;
  if (fs::exists(fs::symlink_status(path)) && !reads_cleanly(path, revoked)) {
    if (auto text = files::read_file(jsonfile::json_backup_path(path))) {
      if (auto held = held_code(without_byte_order_mark(*text)); held && is_revoked(revoked, *held)) {
        if (auto aside = jsonfile::move_backup_aside(path, "code secret remplacé")) {
          if (!fs::exists(fs::symlink_status(jsonfile::json_backup_path(path)))) {
            replaced_backup = fmt::format(
                " Sa copie de secours {}.bak garde un code secret remplacé par « Nouveau code » : elle n'est pas "
                "reprise (elle est mise de côté : {}).",
                name, *aside);
          }
        }
      }
    }
  }
  LinkCodeFile out;
  std::string key;
  const bool folder = fs::is_directory(fs::symlink_status(path));
  // What takes the place of a file set aside is a new code, which the links' notice tells.
  const jsonfile::LoadOptions options{.label = {.replaced = {}}};
  auto loaded = jsonfile::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    auto code = code_of_text(text, revoked);
    if (!code) return std::unexpected(std::move(code.error()));
    key = std::move(*code);
    return {};
  });
  if (!loaded.loaded && !loaded.notice) {
    LinkCodeFile out = read_backup_alone(path, revoked, known, gone);
    out.found = out.found || gone.has_value();
    return out;
  }
  out.found = true;
  out.notice = std::move(loaded.notice);
  if (replaced_backup) out.notice = out.notice.value_or("") + *replaced_backup;
  out.from_backup = loaded.from_backup;
  if (loaded.loaded) out.key = std::move(key);
  if (!out.from_backup) return out;
  // The code taken back from the backup: what it means for the links, unless it cannot be trusted.
  if (auto why = untrusted_backup_text(path, out.key, known)) {
    const bool in_place = fs::exists(fs::symlink_status(path));
    std::string what;
    if (folder) {
      what = in_place ? fmt::format("Un dossier occupe la place du fichier {} : il est conservé tel quel.", name)
                      : fmt::format("Un dossier occupait la place du fichier {} : il a été mis de côté.", name);
    } else {
      what = in_place
                 ? fmt::format("Le fichier {} n'a pas pu être lu ni être mis de côté : il est conservé tel quel.", name)
                 : fmt::format("Le fichier {} était illisible : il a été mis de côté.", name);
    }
    out.notice = fmt::format("{} {}", what, *why);
    out.untrusted.push_back(std::move(out.key));
    out.key.clear();
    out.from_backup = false;
    return out;
  }
  *out.notice += fmt::format(
      " Le code secret des liens d'overlay a été repris de sa copie de secours {}.bak : tes liens d'overlay restent "
      "valables.",
      name);
  return out;
}

// The key file, its backup, the record of replaced codes and its backup, as another account left
// them: what each says at the start, and those that could not be moved (then nothing is read there).
struct ForeignKeyFiles {
  std::optional<KeyFileGone> key;            // the key file set aside
  bool key_left = false;                     // ... or left in place
  std::optional<std::string> backup_notice;  // its backup, set aside or left
  bool backup_left = false;
  ForeignRecord record;
};

// An account that could write the data folder (one open to every account, under a lax umask) may
// have put its own files at the key files' names: its code, which it knows, or a record that lists
// none. No such file is taken as the streamer's: each is set aside (kept, as any file set aside is)
// before anything is read, and said.
ForeignKeyFiles set_aside_foreign_files(const fs::path& key_path) {
  ForeignKeyFiles out;
  const std::string name = key_path.filename().string();
  const fs::path record = revoked_path(key_path);
  const std::string record_name = record.filename().string();
  constexpr std::string_view kReason = "fichier d'un autre compte";
  const auto gone = [](const fs::path& path) { return !fs::exists(fs::symlink_status(path)); };
  // The file at `path`, another account's: moved aside under its set-aside name, or left.
  const auto file_aside = [&](const fs::path& path, const OtherAccount& owner,
                              std::string_view shown) -> std::pair<std::string, bool> {
    const jsonfile::SetAsideResult aside = jsonfile::set_aside_unreadable_file(path, kReason);
    if (aside.moved && gone(path)) {
      return {fmt::format("Le fichier {} appartenait au compte {} : il n'est pas repris (il est mis de côté : {}).",
                          shown, owner.name, aside.new_file_name),
              false};
    }
    return {fmt::format("Le fichier {} appartient au compte {} et n'a pas pu être mis de côté : il n'est pas repris.",
                        shown, owner.name),
            true};
  };
  // The backup of the store at `path`, another account's: moved aside, or left.
  const auto backup_aside = [&](const fs::path& path, const OtherAccount& owner,
                                std::string_view shown) -> std::pair<std::string, bool> {
    auto aside = jsonfile::move_backup_aside(path, kReason);
    if (aside && gone(jsonfile::json_backup_path(path))) {
      return {fmt::format("La copie de secours {}.bak appartenait au compte {} : elle n'est pas reprise (elle est mise "
                          "de côté : {}).",
                          shown, owner.name, *aside),
              false};
    }
    return {fmt::format("La copie de secours {}.bak appartient au compte {} et n'a pas pu être mise de côté : elle "
                        "n'est pas reprise.",
                        shown, owner.name),
            true};
  };
  if (auto owner = other_account_owning(key_path)) {
    auto [sentence, left] = file_aside(key_path, *owner, name);
    out.key = KeyFileGone{.sentence = std::move(sentence)};
    out.key_left = left;
  }
  if (auto owner = other_account_owning(jsonfile::json_backup_path(key_path))) {
    auto [sentence, left] = backup_aside(key_path, *owner, name);
    out.backup_notice = std::move(sentence);
    out.backup_left = left;
  }
  std::vector<std::string> record_notes;
  if (auto owner = other_account_owning(record)) {
    auto [sentence, left] = file_aside(record, *owner, record_name);
    record_notes.push_back(std::move(sentence));
    out.record.left = out.record.left || left;
  }
  if (auto owner = other_account_owning(jsonfile::json_backup_path(record))) {
    auto [sentence, left] = backup_aside(record, *owner, record_name);
    record_notes.push_back(std::move(sentence));
    out.record.left = out.record.left || left;
  }
  for (std::string& note : record_notes) {
    out.record.notice = out.record.notice ? fmt::format("{} {}", *out.record.notice, note) : std::move(note);
  }
  return out;
}

// The notices in order, as one text.
std::optional<std::string> joined(std::initializer_list<const std::optional<std::string>*> parts) {
  std::optional<std::string> out;
  for (const auto* part : parts) {
    if (!*part) continue;
    out = out ? fmt::format("{} {}", *out, **part) : **part;
  }
  return out;
}

}  // namespace

bool is_link_code(std::string_view text) noexcept {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string new_link_code() {
  std::array<std::byte, 20> bytes{};
  if (platform::fill_random_bytes(bytes)) return hex_of(bytes);
  // The fallback: two version-4 identifiers from the same source, 40 of their 64 digits.
  std::string joined;
  for (int round = 0; round < 2; ++round) {
    std::array<std::byte, 16> uuid{};
    if (!platform::fill_random_bytes(uuid)) {
      // Nothing random is to be had: no code can be made safely, and none is made up.
      throw std::runtime_error("source aléatoire du système indisponible");
    }
    uuid[6] = (uuid[6] & std::byte{0x0F}) | std::byte{0x40};
    uuid[8] = (uuid[8] & std::byte{0x3F}) | std::byte{0x80};
    joined += hex_of(uuid);
  }
  return joined.substr(0, 40);
}

std::string link_code_fingerprint(std::string_view code) {
  const auto digest = sha256_of(code);
  return hex_of(std::as_bytes(std::span(digest.data(), 3)));
}

std::expected<void, std::string> save_link_code(const fs::path& path, std::string_view code) {
  auto saved = jsonfile::save_json_file(path, link_code_text(code, record_there(path)), files::FileAccess::owner_only);
  if (!saved) return std::unexpected(fmt::format("{} : {}", path.string(), files::cause_text(saved.error())));
  return {};
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

bool data_folder_predates_link_code(const fs::path& data_folder) {
  std::error_code ec;
  auto holds = [&](std::string_view name) { return fs::exists(data_folder / name, ec); };
  if (holds(kKeyFileName) || holds("overlay-key.json.bak") || holds(kRevokedFileName)) return false;
  return holds("settings.json") || holds("presets.json") || holds("overlays.json");
}

void LinkCode::set_paths(const fs::path& data_folder) {
  {
    std::unique_lock lock(path_mutex_);
    if (!link_pref_path_) link_pref_path_ = data_folder / "overlay-link.json";
    key_path_ = data_folder / kKeyFileName;
  }
  std::unique_lock lock(code_mutex_);
  code_.reset();
}

std::string LinkCode::load() { return load(nullptr, FolderAtStart::new_folder); }

std::optional<std::string> LinkCode::load_for_start(FolderAtStart folder) {
  std::optional<std::string> notice;
  (void)load(&notice, folder);
  return notice;
}

std::expected<void, std::string> LinkCode::revoke(const fs::path& key_path, std::string_view code) {
  std::lock_guard lock(revoked_mutex_);
  std::string digest = revoked_digest(code);
  if (std::find(revoked_.begin(), revoked_.end(), digest) != revoked_.end()) return {};
  std::vector<std::string> digests = revoked_;
  digests.push_back(std::move(digest));
  if (digests.size() > kRevokedKept) digests.erase(digests.begin(), digests.end() - kRevokedKept);
  auto saved = write_revoked(key_path, digests);
  if (!saved) {
    link_code_log().warn("code secret des liens d'overlay remplacé non noté comme tel ({}) : {}",
                         link_code_fingerprint(code), saved.error());
    return std::unexpected(std::move(saved.error()));
  }
  revoked_ = std::move(digests);
  return {};
}

std::optional<LinkCode::StaleBackup> LinkCode::bring_backup_up_to(const fs::path& key_path, std::string_view code,
                                                                  std::optional<std::string> held) {
  if (!held) {
    auto text = files::read_file(jsonfile::json_backup_path(key_path));
    if (!text) return std::nullopt;
    auto in_backup = held_code(without_byte_order_mark(*text));
    // A backup that gives no code is left for the take-back's own handling.
    if (!in_backup) return std::nullopt;
    held = std::move(*in_backup);
  }
  if (*held == code) {
    mark_backup(key_path, code);
    return std::nullopt;
  }
  // It holds a code that was replaced (by a renewal, one of an earlier version, or one stopped
  // before its backup was written): noted first, so that no start takes it back even while the
  // backup cannot be changed, then replaced by the code in force.
  auto recorded = revoke(key_path, *held);
  const jsonfile::BackupReplaced replaced = jsonfile::replace_backup(key_path, backup_text(code));
  if (replaced == jsonfile::BackupReplaced::replaced) {
    link_code_log().info(
        "copie de secours du code secret des liens d'overlay : un code remplacé par le code en vigueur");
  }
  if (replaced != jsonfile::BackupReplaced::left) return std::nullopt;
  return StaleBackup{.unrecorded = recorded ? std::nullopt : std::optional(std::move(recorded.error()))};
}

std::string LinkCode::load(std::optional<std::string>* start_notice, FolderAtStart folder) {
  {
    std::shared_lock lock(code_mutex_);
    if (code_) return *code_;
  }
  std::optional<fs::path> path;
  {
    std::shared_lock lock(path_mutex_);
    path = key_path_;
  }
  std::unique_lock lock(code_mutex_);
  if (code_) return *code_;
  if (!path) {
    code_ = new_link_code();
    return *code_;
  }
  const ForeignKeyFiles foreign = set_aside_foreign_files(*path);
  keep_key_files_private(*path);
  RevokedFile revoked = read_revoked(*path, foreign.record);
  if (revoked.notice) link_code_log().warn("{}", *revoked.notice);
  {
    std::lock_guard held(revoked_mutex_);
    revoked_ = revoked.digests;
  }
  // The code the backup holds before the key file is read: a clean read copies the file over a
  // backup older than it, and a backup that holds another code tells of a renewal.
  std::optional<std::string> backup_before;
  if (!foreign.backup_left) {
    if (auto text = files::read_file(jsonfile::json_backup_path(*path))) {
      if (auto held = held_code(without_byte_order_mark(*text))) backup_before = std::move(*held);
    }
  }
  LinkCodeFile file;
  if (foreign.key_left || foreign.backup_left) {
    // Another account's file stays at a key file's name: no code is taken from either of them.
    const std::optional<std::string> key_notice = foreign.key ? std::optional(foreign.key->sentence) : std::nullopt;
    file.found = true;
    file.notice = joined({&key_notice, &foreign.backup_notice});
  } else {
    file = read_link_code_file(*path, revoked.digests, revoked.known, foreign.key);
    // Each file is said in its order: the key file first when it was another account's.
    file.notice =
        foreign.key ? joined({&file.notice, &foreign.backup_notice}) : joined({&foreign.backup_notice, &file.notice});
  }
  if (file.notice) link_code_log().warn("{}", *file.notice);
  const std::string name = path->filename().string();
  // What a record that could not be read means for the links: the codes it lists are refused all
  // the same when its backup gave them; otherwise they are no longer known.
  std::optional<std::string> record_note;
  if (revoked.notice) {
    record_note =
        *revoked.notice +
        (revoked.known
             ? std::string(
                   " Les codes secrets remplacés par « Nouveau code » (ceux des anciens liens d'overlay) restent "
                   "refusés.")
             : fmt::format(" Les codes secrets remplacés par « Nouveau code » qu'il notait ne sont plus connus : un "
                           "ancien fichier {} remis en place redonnerait vie à ses liens d'overlay.",
                           name));
  }
  // Without the record, a key file read cleanly beside a backup that holds another code is either
  // the code in force beside one replaced, or a code replaced (an older copy put back) beside the
  // one in force: neither can be taken.
  std::optional<std::string> unknown_pair;
  if (!revoked.known && is_link_code(file.key) && !file.from_backup && backup_before && *backup_before != file.key) {
    unknown_pair = fmt::format(
        "Le fichier {} et sa copie de secours {}.bak gardent deux codes secrets différents : sans la liste des codes "
        "remplacés, "
        "Trovalen ZEZA ne peut pas savoir lequel « Nouveau code » a remplacé, aucun des deux n'est repris.",
        name, name);
    link_code_log().warn("{}", *unknown_pair);
    file.untrusted.push_back(std::move(file.key));
    file.untrusted.push_back(*backup_before);
    file.key.clear();
  }
  // A record lost is said once: the list the start leaves (the codes it could not trust, if any)
  // is written now, so that the next start finds a record and has nothing more to say of it.
  const auto settle_record = [&] {
    if (revoked.known || foreign.record.left) return;
    if (fs::exists(fs::symlink_status(revoked_path(*path)))) return;
    std::lock_guard held(revoked_mutex_);
    if (auto saved = write_revoked(*path, revoked_); !saved) {
      link_code_log().warn("liste des codes secrets remplacés non réécrite : {}", saved.error());
    }
  };
  // A backup left holding a replaced code: harmless once its code is noted as replaced (only the
  // log says it); the streamer is told when it could not be.
  const auto stale_backup = [&](std::optional<StaleBackup> stale) -> std::optional<std::string> {
    if (!stale) return std::nullopt;
    std::string text = stale_backup_text(jsonfile::json_backup_path(*path), stale->unrecorded);
    link_code_log().warn("{}", text);
    if (!stale->unrecorded) return std::nullopt;
    return text;
  };
  if (is_link_code(file.key)) {
    link_code_log().info("code secret des liens d'overlay : lu ({})", link_code_fingerprint(file.key));
    // Taken back from the backup: written in place of the file set aside, or the next start
    // would make a new code and every overlay address would change.
    std::optional<std::string> backup_note;
    if (file.from_backup) {
      if (auto saved = save_link_code(*path, file.key); !saved)
        link_code_log().warn("code secret des liens d'overlay non réécrit : {}", saved.error());
      backup_note = stale_backup(bring_backup_up_to(*path, file.key));
    } else {
      backup_note = stale_backup(bring_backup_up_to(*path, file.key, backup_before));
    }
    settle_record();
    keep_key_files_private(*path);
    code_ = std::move(file.key);
    if (start_notice) *start_notice = joined({&file.notice, &record_note, &backup_note});
    return *code_;
  }
  std::string code = new_link_code();
  auto saved = save_link_code(*path, code);
  std::optional<std::string> backup_note;
  if (!saved) {
    link_code_log().warn("code secret des liens d'overlay non enregistré : {}", saved.error());
  } else {
    if (read_link_code_file(*path, revoked.digests, true).key != code) {
      link_code_log().warn("code secret des liens d'overlay : relu différent après l'enregistrement");
    } else {
      link_code_log().info("code secret des liens d'overlay : créé ({})", link_code_fingerprint(code));
    }
    // A backup left holding a replaced code holds the new one from now on (another account's,
    // which could not be moved, is left as it is).
    if (!foreign.backup_left) backup_note = stale_backup(bring_backup_up_to(*path, code));
  }
  // The codes the files held that the start could not trust are replaced now: no start takes them.
  for (const std::string& untrusted : file.untrusted) {
    if (untrusted != code) (void)revoke(*path, untrusted);
  }
  settle_record();
  keep_key_files_private(*path);
  // A file was there, or a code was renewed here, or the folder holds the streamer's stores (copied
  // back from a backup, which never holds the key files): a code was made before, the links the
  // streamer pasted carry it, and from now on every one of them is refused. A first start has none
  // to lose.
  std::optional<std::string> changed;
  if (file.found || revoked.found || folder == FolderAtStart::in_use) {
    changed = links_changed_text(saved.has_value());
    link_code_log().warn("{}", *changed);
  }
  if (start_notice) *start_notice = joined({&file.notice, &record_note, &unknown_pair, &changed, &backup_note});
  code_ = std::move(code);
  return *code_;
}

std::expected<Renewed, std::string> LinkCode::renew() {
  // Two renewals at once would leave the file and its backup on different codes.
  std::lock_guard renewing(renew_mutex_);
  std::optional<fs::path> path;
  {
    std::shared_lock lock(path_mutex_);
    path = key_path_;
  }
  Renewed out;
  std::string code = new_link_code();
  if (path) {
    // The code every link pasted so far carries, which the streamer means to end.
    const std::string replaced = load();
    // The record is written just after: the text says it is kept.
    const std::string text = link_code_text(code, true);
    auto saved = jsonfile::save_json_file(*path, text, files::FileAccess::owner_only);
    if (!saved) {
      return std::unexpected(fmt::format(
          "{} : le code secret n'a pas changé, l'ancien code reste en vigueur et tes liens d'overlay restent valables.",
          files::cause_text(saved.error())));
    }
    // The save kept the replaced code as the backup, which a start finding the file lost or
    // damaged would take back: the links the streamer meant to end would answer again, and those
    // copied since would not. It is noted as replaced, then the backup holds the new code only.
    auto recorded = revoke(*path, replaced);
    if (jsonfile::replace_backup(*path, backup_text(code)) == jsonfile::BackupReplaced::left) {
      // Nothing could replace or remove the backup (a file that resists every change): the
      // renewal stands, and the streamer learns which file still holds a replaced code.
      const fs::path backup = jsonfile::json_backup_path(*path);
      auto left = files::read_file(backup);
      auto held = left ? held_code(without_byte_order_mark(*left)) : std::unexpected(left.error().detail);
      if (held && *held != code) {
        std::optional<std::string> unrecorded;
        if (!recorded) unrecorded = std::move(recorded.error());
        if (*held != replaced) {
          if (auto noted = revoke(*path, *held); !noted) unrecorded = std::move(noted.error());
        }
        out.warning = stale_backup_text(backup, unrecorded);
        link_code_log().warn("{}", *out.warning);
      }
    }
    keep_key_files_private(*path);
  }
  {
    std::unique_lock lock(code_mutex_);
    code_ = std::move(code);
  }
  link_code_log().info("code secret des liens d'overlay changé");
  return out;
}

bool LinkCode::matches(std::string_view presented) { return constant_time_equal(presented, load()); }

std::string LinkCode::redact(std::string_view text) {
  std::string code = load();
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto hit = text.find(code, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append("…");
    pos = hit + code.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<fs::path> LinkCode::link_pref_path() const {
  std::shared_lock lock(path_mutex_);
  return link_pref_path_;
}

bool LinkCode::replaced_for_testing(std::string_view code) {
  (void)load();
  std::lock_guard lock(revoked_mutex_);
  return is_revoked(revoked_, code);
}

}  // namespace trovalen::overlay
