// Whole-file operations over the operating system's files: read a file (whole, its beginning, or
// piece by piece), write one (whole or piece by piece), replace one atomically (a temporary beside
// it, flushed, renamed over it, then the folder flushed so the rename itself survives a power
// cut), rename one durably, set one aside under a new name, look at an entry without following
// links, and read a file someone else named through the one open file that was checked. Errors are values that say what
// went wrong and carry the system's text; callers word them for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace trovalen::files {

// What kind of failure a file operation met.
enum class FileErrorKind {
  not_found,      // the file, or a folder on its path, does not exist
  access_denied,  // the system refused the access
  not_regular,    // the entry is no regular file (a folder, a FIFO, a device)
  link,           // the file's own name is a symbolic link where none may be, or a link leads out of
                  // the folder it must stay in
  relative,       // a relative path where only a full one is taken
  other,
};

// The cause of a failed file operation as the user reads it: the usual causes (not found, access
// denied, name too long, no space left, read-only, input/output error, a folder or a file in the
// way, a name taken) in French, any other in the system's own text. Every file error that reaches
// the interface is worded through it.
[[nodiscard]] std::string cause_text(std::error_code code);

// A failed file operation.
struct FileError {
  FileErrorKind kind = FileErrorKind::other;
  std::string detail;    // the cause, worded by cause_text ("fichier ou dossier introuvable")
  std::error_code code;  // the system's code, for callers that hand it on

  // The error of a system code, its kind and text filled in.
  [[nodiscard]] static FileError from_code(std::error_code code);
};

// Whether the bytes are forced to disk before the operation counts as done.
enum class Durability {
  synced,  // flushed to disk (and, for a replace, the folder's entry too)
  cached,  // left to the system's cache: a power cut may lose them
};

// Who may read a file the program creates. No other account may write one, whatever the umask: a
// file of the user's another account can change is no longer the user's (a umask of 000 made every
// store writable by everyone).
enum class FileAccess {
  standard,    // read and write for the owner, read for everyone, less the process's umask (0644)
  owner_only,  // read and write for the owner only, whatever the umask
};

struct WriteOptions {
  Durability durability = Durability::synced;
  FileAccess access = FileAccess::standard;
};

// Who may enter a folder the program makes.
enum class FolderAccess {
  // The user alone (0700), whatever the umask: every folder of the user's own data, as the XDG base
  // directory rules ask (the data folder, what the program keeps in it, its local folder, backups).
  owner_only,
  // As the umask says: a folder made in another program's place for it (a game's mods).
  standard,
};

// Makes `path` and every folder missing on its way, as std::filesystem::create_directories does:
// true when it made `path`, false when a folder was there already or on a failure, which `error`
// then holds (a file in the way, the rights). Each folder it makes has `access`; a folder already
// there is left as it is.
bool make_folders(const std::filesystem::path& path, std::error_code& error,
                  FolderAccess access = FolderAccess::owner_only);

// Copies a file as std::filesystem::copy_file does (its `options` too); the copy is never writable
// by another account, whatever the source's rights (a file from a USB stick is 0777): its group's
// and the others' write rights are taken from it. True when it copied.
bool copy_file_as_own(const std::filesystem::path& from, const std::filesystem::path& to,
                      std::filesystem::copy_options options, std::error_code& error);

// Opens `path` for writing through the C library's streams, as std::fopen does with `mode` ("w",
// "wb": emptied; "a", "ab": added to), a new file made with `access`'s rights. Nothing, with errno
// set, when it cannot be opened.
[[nodiscard]] std::FILE* open_stream(const std::filesystem::path& path, const char* mode,
                                     FileAccess access = FileAccess::standard);

// The whole content of a file.
[[nodiscard]] std::expected<std::string, FileError> read_file(const std::filesystem::path& path);

// Whether the file may be opened for reading (its access rights), nothing of it read.
[[nodiscard]] std::expected<void, FileError> check_readable(const std::filesystem::path& path);

// The first `max_bytes` bytes of a file (all of it when it is shorter); never reads further.
[[nodiscard]] std::expected<std::string, FileError> read_file_prefix(const std::filesystem::path& path,
                                                                     std::size_t max_bytes);

// What read_regular_file_prefix found: the size the file system reports, and the bytes read.
struct RegularFilePrefix {
  std::uint64_t size_bytes = 0;
  std::string bytes;
};

// The size and the first bytes of a regular file (links followed), for a file a user picked that
// must stay small: the file is opened without waiting, so that a FIFO, a device or a folder is
// refused (not_regular) before anything is read from it. Nothing is read when the reported size is
// above `max_bytes`; otherwise at most `max_bytes` + 1 bytes (more than `max_bytes`: the file grew
// since its size was taken).
[[nodiscard]] std::expected<RegularFilePrefix, FileError> read_regular_file_prefix(const std::filesystem::path& path,
                                                                                   std::size_t max_bytes);

// A file named by someone else (a path a page sends), opened once, so that every check and every
// read goes through the one open file: a relative path is refused (`relative`: it would be read
// from wherever the program happens to run); the file is refused when its own name is a symbolic
// link (`link`), also one put there after a check; the folders on the way are followed as the
// system follows them (a home folder moved elsewhere and linked back is still the user's), each
// once, at the opening; and it is opened without waiting, so that a FIFO, a device or a folder is
// refused (`not_regular`) before anything is read from it. Whatever takes the name once it is open
// (a link swapped in by another account that may rename entries in that folder), its size and
// every byte read are those of the file that was checked. Each read starts at its beginning.
class NamedFile {
 public:
  [[nodiscard]] static std::expected<NamedFile, FileError> open(const std::filesystem::path& path);

  // A file of `folder` that the program reads by a name it was given (a game's file, named by the
  // game's catalogue, in its install folder): `path`, under `folder`, opened once with its links
  // followed, then taken only when the file opened lies inside the folder (`link` otherwise: a
  // link, anywhere on the way, led out of it), where the system says the open file is now, not
  // where its name led before; a FIFO, a device or a folder is refused (`not_regular`) without
  // waiting. Read as any NamedFile.
  [[nodiscard]] static std::expected<NamedFile, FileError> open_within(const std::filesystem::path& folder,
                                                                       const std::filesystem::path& path);

  NamedFile(NamedFile&& other) noexcept;
  NamedFile& operator=(NamedFile&& other) noexcept;
  NamedFile(const NamedFile&) = delete;
  NamedFile& operator=(const NamedFile&) = delete;
  ~NamedFile();

  // The path it was opened by, for names in messages and its extension.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Its size as the file system reported it at the opening.
  [[nodiscard]] std::uint64_t size_bytes() const { return size_bytes_; }

  // Its first `max_bytes` bytes (all of it when it is shorter); never reads further.
  [[nodiscard]] std::expected<std::string, FileError> head(std::size_t max_bytes) const;
  // Its size and bytes as read_regular_file_prefix gives them: nothing read when the size is above
  // `max_bytes`, otherwise at most `max_bytes` + 1 bytes (more than `max_bytes`: it grew).
  [[nodiscard]] std::expected<RegularFilePrefix, FileError> prefix(std::size_t max_bytes) const;
  // Its bytes piece by piece, as read_file_pieces gives them.
  [[nodiscard]] std::expected<void, FileError> read_pieces(std::size_t piece_bytes,
                                                           const std::function<bool(std::string_view)>& each) const;

 private:
  NamedFile(int descriptor, std::filesystem::path path, std::uint64_t size_bytes)
      : descriptor_(descriptor), path_(std::move(path)), size_bytes_(size_bytes) {}

  int descriptor_ = -1;
  std::filesystem::path path_;
  std::uint64_t size_bytes_ = 0;
};

// The size of a file named by someone else (NamedFile::open), nothing of it read.
[[nodiscard]] std::expected<std::uint64_t, FileError> named_file_size(const std::filesystem::path& path);

// The size and first bytes of a file named by someone else (NamedFile::open, then prefix).
[[nodiscard]] std::expected<RegularFilePrefix, FileError> read_named_file_prefix(const std::filesystem::path& path,
                                                                                 std::size_t max_bytes);

// The size and the first `head_bytes` bytes (fewer when the file is shorter) of a file named by
// someone else (NamedFile::open, then head), whatever its size.
[[nodiscard]] std::expected<RegularFilePrefix, FileError> read_named_file_head(const std::filesystem::path& path,
                                                                               std::size_t head_bytes);

// Reads a file piece by piece, at most `piece_bytes` at a time, for files too large to hold whole:
// `each` gets every piece in order and stops the reading by returning false.
[[nodiscard]] std::expected<void, FileError> read_file_pieces(const std::filesystem::path& path,
                                                              std::size_t piece_bytes,
                                                              const std::function<bool(std::string_view)>& each);

// Creates or truncates `path` and writes `bytes` to it. A failure can leave a partial file.
[[nodiscard]] std::expected<void, FileError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                                        WriteOptions options = {});

class FileWriter;

// A file written under a temporary name beside its target, put in its place by commit(). The
// temporary is removed when the staged file goes uncommitted or its commit fails, so the target
// holds either its previous content or the new one, never a part of it.
class StagedFile {
 public:
  // Writes `bytes` to `temporary` (a name in the target's folder) with the options' durability.
  // On failure nothing is left under the temporary name.
  [[nodiscard]] static std::expected<StagedFile, FileError> write(std::filesystem::path target,
                                                                  std::filesystem::path temporary,
                                                                  std::string_view bytes, WriteOptions options = {});

  // The same, for a text too large to hold whole: `write` appends it to the temporary piece by
  // piece. A leftover temporary file of an earlier stop is replaced; anything else under the name
  // fails the write.
  [[nodiscard]] static std::expected<StagedFile, FileError> write_pieces(
      std::filesystem::path target, std::filesystem::path temporary,
      const std::function<std::expected<void, FileError>(FileWriter&)>& write, WriteOptions options = {});

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Renames the temporary over the target; with synced durability the folder is flushed next,
  // so the rename itself survives a power cut (a folder the system cannot flush does not fail
  // the commit: the new content is in place either way). Commits once.
  [[nodiscard]] std::expected<void, FileError> commit();

  [[nodiscard]] const std::filesystem::path& target() const { return target_; }
  [[nodiscard]] const std::filesystem::path& temporary() const { return temporary_; }

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temporary, Durability durability);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  Durability durability_ = Durability::synced;
  bool pending_ = false;  // the temporary exists and is this object's to remove
};

// A new file written piece by piece (a copy too large to hold whole). finish() flushes it with the
// options' durability and closes it; a writer dropped unfinished closes the file and leaves it
// for its owner to remove.
class FileWriter {
 public:
  // Creates `path`, which must not exist yet.
  [[nodiscard]] static std::expected<FileWriter, FileError> create(const std::filesystem::path& path,
                                                                   WriteOptions options = {});

  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&&) = delete;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  [[nodiscard]] std::expected<void, FileError> append(std::string_view bytes);
  [[nodiscard]] std::expected<void, FileError> finish();

 private:
  FileWriter(int descriptor, Durability durability) : descriptor_(descriptor), durability_(durability) {}

  int descriptor_ = -1;
  Durability durability_ = Durability::synced;
};

// A file kept open for adding to its end (a log): each append is handed to the system at once, so
// a program killed afterwards loses none of it; an append that fails is cut off again, so the file
// never ends with a part of one.
class AppendFile {
 public:
  // Opens `path` for appending, creating it when missing.
  [[nodiscard]] static std::expected<AppendFile, FileError> open(const std::filesystem::path& path);

  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  [[nodiscard]] std::expected<void, FileError> append(std::string_view bytes);
  // Cuts the file to its first `size_bytes` bytes.
  [[nodiscard]] std::expected<void, FileError> cut(std::uint64_t size_bytes);
  // Forces what was appended to disk.
  [[nodiscard]] std::expected<void, FileError> sync();
  // The file's length.
  [[nodiscard]] std::uint64_t size_bytes() const { return size_bytes_; }

 private:
  AppendFile(int descriptor, std::uint64_t size_bytes) : descriptor_(descriptor), size_bytes_(size_bytes) {}

  int descriptor_ = -1;
  std::uint64_t size_bytes_ = 0;
};

// StagedFile::write then commit: `target` ends with `bytes` or keeps its previous content.
[[nodiscard]] std::expected<void, FileError> replace_file(const std::filesystem::path& target,
                                                          const std::filesystem::path& temporary,
                                                          std::string_view bytes, WriteOptions options = {});

// Gives the file at `existing` a second name, `new_path`, in the same folder (a hard link: no byte
// is copied, and each name keeps the content when the other is replaced by a rename). Fails when
// `new_path` exists or where the file system has no such links; callers copy the file then.
[[nodiscard]] std::expected<void, FileError> link_file(const std::filesystem::path& existing,
                                                       const std::filesystem::path& new_path);

// Renames `path` to `new_file_name` in the same folder, replacing a file of that name; the new
// path.
[[nodiscard]] std::expected<std::filesystem::path, FileError> set_file_aside(
    const std::filesystem::path& path, const std::filesystem::path& new_file_name);

// Removes the file (or the empty folder) at `path`; an entry already gone counts as removed.
[[nodiscard]] std::expected<void, FileError> remove_file(const std::filesystem::path& path);

// Renames `from` to `to` unless an entry named `to` exists (then an "exists" error): the entry
// there is never replaced, even by another writer racing for the same name.
[[nodiscard]] std::expected<void, FileError> rename_no_replace(const std::filesystem::path& from,
                                                               const std::filesystem::path& to);

// Renames a file or a folder (replacing a file, or an empty folder, of the new name), then
// flushes the folder that holds the new name, and the one that held the old name when it is
// another, so that the rename survives a power cut (a folder the system cannot flush does not
// fail it: the rename has happened).
[[nodiscard]] std::expected<void, FileError> rename_durably(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);

// Whether new files can be written in `folder` now (its rights, a read-only file system, a full
// disk): a small file without a name is made there and written (where the file system has none
// such, one under a name of its own that begins with `probe_name`, removed again). Whatever the
// folder holds, under any name, is left as it is; nothing is left behind.
[[nodiscard]] std::expected<void, FileError> check_folder_writable(const std::filesystem::path& folder,
                                                                   std::string_view probe_name);

// What an entry of a folder is, links not followed.
enum class EntryKind { regular, directory, link, other };

// An entry's kind, size and last change, as the entry itself holds them (a link is not followed).
struct EntryStatus {
  EntryKind kind = EntryKind::other;
  std::uint64_t size_bytes = 0;
  std::uint64_t modified_ns = 0;  // since the Unix epoch; 0 for an earlier time
};

// The status of `path` itself (the link, not its target); a missing entry is a not_found error.
[[nodiscard]] std::expected<EntryStatus, FileError> entry_status(const std::filesystem::path& path);

// What tells one version of a file from another without reading it: its size, its last change,
// and the file itself (a file put in place by a rename is another file than the one it replaced).
struct FileIdentity {
  std::uint64_t size_bytes = 0;
  std::uint64_t modified_ns = 0;
  std::uint64_t file = 0;  // the file's number on its device
  std::uint64_t device = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file at `path` (links followed); nothing when there is none.
[[nodiscard]] std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// The status of what `path` leads to, a link followed (a link to nothing is a not_found error).
[[nodiscard]] std::expected<EntryStatus, FileError> target_status(const std::filesystem::path& path);

// The size of a regular file, links not followed; nothing for a missing entry or any other kind.
[[nodiscard]] std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path);

// While it lives, every read of `path` (read_file, read_file_prefix, read_file_pieces, NamedFile's
// opening and reads) fails with
// `code` the way an I/O error would, the file left as it is: for tests of what a store does with
// a file that exists but cannot be read (a program holding it, a failing disk). An access refusal
// (permission_denied) fails check_readable too, as rights that refuse reading fail the opening; any
// other cause fails only the reading. With `for_the_file_there`, the failure holds only for the
// file at `path` now, as access rights go with a file: once it is moved away, what takes its place
// reads (rights taken away as a normal user meets them, which a test run as root cannot make).
enum class ReadFailureHolds { at_the_path, for_the_file_there };
class ReadFailureForTesting {
 public:
  explicit ReadFailureForTesting(std::filesystem::path path,
                                 std::error_code code = std::make_error_code(std::errc::io_error));
  ReadFailureForTesting(std::filesystem::path path, std::error_code code, ReadFailureHolds holds);
  ReadFailureForTesting(const ReadFailureForTesting&) = delete;
  ReadFailureForTesting& operator=(const ReadFailureForTesting&) = delete;
  ~ReadFailureForTesting();

 private:
  std::filesystem::path path_;
};

// While it lives, every file opened for writing at `path`, or anywhere under the folder `path`
// (write_file, and so replace_file and StagedFile; FileWriter::create; AppendFile::open), fails
// with `code` before anything is written, the way a full or read-only disk refuses it: for tests of
// what a copy or a save says when the data folder takes nothing more.
class WriteFailureForTesting {
 public:
  WriteFailureForTesting(std::filesystem::path path, std::error_code code);
  WriteFailureForTesting(const WriteFailureForTesting&) = delete;
  WriteFailureForTesting& operator=(const WriteFailureForTesting&) = delete;
  ~WriteFailureForTesting();

 private:
  std::filesystem::path path_;
};

// While it lives, every file opened for writing at `path` or under the folder `path` (as for
// WriteFailureForTesting) throws std::runtime_error, as an unexpected failure would (memory
// exhausted while a store lays out its text): for tests of what survives a throw in a save.
class WriteThrowForTesting {
 public:
  explicit WriteThrowForTesting(std::filesystem::path path);
  WriteThrowForTesting(const WriteThrowForTesting&) = delete;
  WriteThrowForTesting& operator=(const WriteThrowForTesting&) = delete;
  ~WriteThrowForTesting();

 private:
  std::filesystem::path path_;
};

// While it lives, the entry at `path` resists every change, as an immutable file does (or, on
// Windows, one a sync tool or an antivirus holds): opening it for writing, renaming another file
// over it, renaming it, giving it a second name and removing it (remove_file) fail with `code`,
// and it stays as it is; it still reads. For tests of what a store does with a file it cannot
// change, which a test cannot make without rights a test machine may not have.
class ChangeFailureForTesting {
 public:
  ChangeFailureForTesting(std::filesystem::path path,
                          std::error_code code = std::make_error_code(std::errc::operation_not_permitted));
  ChangeFailureForTesting(const ChangeFailureForTesting&) = delete;
  ChangeFailureForTesting& operator=(const ChangeFailureForTesting&) = delete;
  ~ChangeFailureForTesting();

 private:
  std::filesystem::path path_;
};

// While it lives, `opened` is called with the path each time NamedFile::open has opened and
// checked a file, before anything is read from it: for tests that change what the name leads to
// between the check and the reading (a link put in the file's place, as another account may) and
// that see how many times a reader opened the file it was named. One at a time.
class NamedFileOpenedForTesting {
 public:
  explicit NamedFileOpenedForTesting(std::function<void(const std::filesystem::path&)> opened);
  NamedFileOpenedForTesting(const NamedFileOpenedForTesting&) = delete;
  NamedFileOpenedForTesting& operator=(const NamedFileOpenedForTesting&) = delete;
  ~NamedFileOpenedForTesting();
};

namespace detail {
// The failure a ReadFailureForTesting holds for `path`, if any.
[[nodiscard]] std::optional<FileError> read_failure_for(const std::filesystem::path& path);
// The failure a WriteFailureForTesting holds for `path` or a folder above it, if any; throws for
// a WriteThrowForTesting; or the one a ChangeFailureForTesting holds for `path` itself.
[[nodiscard]] std::optional<FileError> write_failure_for(const std::filesystem::path& path);
// The failure a ChangeFailureForTesting holds for `path`, if any.
[[nodiscard]] std::optional<FileError> change_failure_for(const std::filesystem::path& path);
// Calls the NamedFileOpenedForTesting hook, if any, with the path of a file just opened.
void named_file_opened(const std::filesystem::path& path);
}  // namespace detail

}  // namespace trovalen::files
