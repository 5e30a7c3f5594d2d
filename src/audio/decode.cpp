#include "audio/decode.h"

#include "audio/library_names.h"
#include "audio/sound_library.h"
#include "base/files.h"
#include "base/text.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

namespace trovalen::audio {
namespace {

// A read-only, seekable view of shared bytes for the decoder.
struct MemoryReader {
  SharedBytes bytes;
  sf_count_t position = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryReader*>(user)->bytes->size()); }
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* r = static_cast<MemoryReader*>(user);
  auto size = static_cast<sf_count_t>(r->bytes->size());
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->position : size;
  r->position = std::clamp<sf_count_t>(base + offset, 0, size);
  return r->position;
}
sf_count_t mem_read(void* out, sf_count_t count, void* user) {
  auto* r = static_cast<MemoryReader*>(user);
  auto size = static_cast<sf_count_t>(r->bytes->size());
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - r->position));
  std::memcpy(out, r->bytes->data() + r->position, static_cast<std::size_t>(n));
  r->position += n;
  return n;
}
sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return static_cast<MemoryReader*>(user)->position; }

SF_VIRTUAL_IO memory_io{mem_length, mem_seek, mem_read, mem_write, mem_tell};

std::string decode_error_text(int code) {
  switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
    case SF_ERR_UNSUPPORTED_ENCODING: return "The format of the data has not been recognized.";
    case SF_ERR_SYSTEM: return "An IO error occurred while reading, writing, or seeking the stream.";
    case SF_ERR_MALFORMED_FILE:
      return std::string("The stream contained malformed data and could not be decoded or demuxed: ") +
             sf_error_number(code);
    default: return "No streams were found by the decoder.";
  }
}

class SndfileSource final : public DecodedSource {
 public:
  SndfileSource(std::unique_ptr<MemoryReader> reader, SNDFILE* file, SF_INFO info)
      : reader_(std::move(reader)), file_(file), info_(info) {}
  ~SndfileSource() override { sf_close(file_); }

  int sample_rate() const override { return info_.samplerate; }
  int channels() const override { return info_.channels; }

  // Plays from `start_ms` for at most `length_ms`.
  void cut(std::uint64_t start_ms, std::uint64_t length_ms) {
    auto rate = static_cast<std::uint64_t>(info_.samplerate);
    std::uint64_t start_frame = start_ms * rate / 1000;
    if (start_frame > 0 && sf_seek(file_, static_cast<sf_count_t>(start_frame), SEEK_SET) < 0) {
      // The seek failed: decode and drop the frames before the start instead.
      std::vector<float> scratch(4096 * static_cast<std::size_t>(info_.channels));
      std::uint64_t left = start_frame;
      while (left > 0) {
        sf_count_t n =
            sf_readf_float(file_, scratch.data(), static_cast<sf_count_t>(std::min<std::uint64_t>(left, 4096)));
        if (n <= 0) break;
        left -= static_cast<std::uint64_t>(n);
      }
    }
    frames_left_ = length_ms * rate / 1000;
  }

  std::size_t read(float* out, std::size_t frames) override {
    auto want = static_cast<sf_count_t>(std::min<std::uint64_t>(frames, frames_left_));
    if (want <= 0) return 0;
    sf_count_t got = sf_readf_float(file_, out, want);
    if (got <= 0) {
      frames_left_ = 0;
      return 0;
    }
    frames_left_ -= static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }

 private:
  std::unique_ptr<MemoryReader> reader_;
  SNDFILE* file_;
  SF_INFO info_;
  std::uint64_t frames_left_ = 0;
};

std::expected<SharedBytes, SoundLoadError> read_sound_file(const std::filesystem::path& path) {
  auto read = files::read_file_prefix(path, kMaxSoundBytes + 1);
  if (!read) return std::unexpected(SoundLoadError{SoundLoadError::Kind::read, read.error().detail});
  auto bytes = std::make_shared<std::string>(std::move(*read));
  if (bytes->size() > kMaxSoundBytes) {
    return std::unexpected(SoundLoadError{SoundLoadError::Kind::read, "fichier trop volumineux"});
  }
  return SharedBytes(std::move(bytes));
}

}  // namespace

std::string SoundLoadError::debug() const {
  std::string_view name = kind == Kind::read ? "Read" : kind == Kind::decode ? "Decode" : "Output";
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return fmt::format("{}(\"{}\")", name, escaped);
}

std::string path_cache_key(const std::filesystem::path& path) {
  std::string key;
  std::string text = path.string();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of("/\\", i);
    if (end == std::string::npos) end = text.size();
    if (end > i) {
      key.push_back('/');
      key.append(text, i, end - i);
    }
    i = end + 1;
  }
  if (!text.empty() && text.front() != '/' && text.front() != '\\') key.insert(key.begin(), '.');
  return key;
}

std::string file_hint(const std::filesystem::path& path) {
  std::string text = path.string();
  std::size_t slash = text.find_last_of("/\\");
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  auto extension = file_extension_of(name);
  if (!extension) return "mp3";
  return ascii_lower(*extension);
}

SharedBytes SoundByteCache::find(const std::filesystem::path& path) const {
  std::string key = path_cache_key(path);
  for (const auto& [entry_key, bytes] : entries_) {
    if (entry_key == key) return bytes;
  }
  return nullptr;
}

void SoundByteCache::add(const std::filesystem::path& path, SharedBytes bytes) {
  if (entries_.size() >= kByteCacheEntries) entries_.pop_front();
  entries_.emplace_back(path_cache_key(path), std::move(bytes));
}

std::expected<std::unique_ptr<DecodedSource>, SoundLoadError> decode_sound(const PlayRequest& request,
                                                                           SoundByteCache& cache) {
  SharedBytes bytes;
  if (const auto* file = std::get_if<FileSource>(&request.source)) {
    bytes = cache.find(file->path);
    if (!bytes) {
      auto read = read_sound_file(file->path);
      if (!read) return std::unexpected(read.error());
      bytes = *read;
      cache.add(file->path, bytes);
    }
  } else {
    bytes = std::get<BytesSource>(request.source).bytes;
    if (!bytes) bytes = std::make_shared<const std::string>();
  }
  // The decoder recognises the format from the content; the hint is not needed.
  auto reader = std::make_unique<MemoryReader>(MemoryReader{bytes, 0});
  SF_INFO info{};
  SNDFILE* handle = sf_open_virtual(&memory_io, SFM_READ, &info, reader.get());
  if (!handle) {
    int code = sf_error(nullptr);
    return std::unexpected(SoundLoadError{SoundLoadError::Kind::decode, decode_error_text(code)});
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(handle);
    return std::unexpected(SoundLoadError{SoundLoadError::Kind::decode, "No streams were found by the decoder."});
  }
  auto source = std::make_unique<SndfileSource>(std::move(reader), handle, info);
  std::uint64_t end = std::min(request.end_ms.value_or(kMaxPlayMs), kMaxPlayMs);
  std::uint64_t length = end > request.start_ms ? end - request.start_ms : 0;
  source->cut(request.start_ms, length);
  return std::unique_ptr<DecodedSource>(std::move(source));
}

}  // namespace trovalen::audio
