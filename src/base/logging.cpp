#include "base/logging.h"

#include "base/files.h"
#include "base/text.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace trovalen::logging {
namespace {

namespace fs = std::filesystem;

std::string_view level_column(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return " INFO";
    case spdlog::level::warn: return " WARN";
    default: return "ERROR";
  }
}

std::string_view level_colour(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "\x1b[35m";
    case spdlog::level::debug: return "\x1b[34m";
    case spdlog::level::info: return "\x1b[32m";
    case spdlog::level::warn: return "\x1b[33m";
    default: return "\x1b[31m";
  }
}

class LineFormatter final : public spdlog::formatter {
 public:
  explicit LineFormatter(bool colour) : colour_(colour) {}

  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    std::string line =
        format_line(msg.time, msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                    std::string_view(msg.payload.data(), msg.payload.size()), colour_);
    dest.append(line.data(), line.data() + line.size());
    dest.push_back('\n');
  }

  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(colour_); }

 private:
  bool colour_;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::vector<Directive> directives;
  bool installed = false;
  bool fixed_info = false;                 // log file open: info, whatever the directives say
  std::shared_ptr<LogFileSink> file_sink;  // the log file's sink, when lines go to a file
  std::optional<spdlog::level::level_enum> forced;
};

Registry& registry() {
  static auto* r = new Registry();  // never destroyed: loggers may run during static destruction
  return *r;
}

spdlog::level::level_enum level_of(Registry& r, std::string_view name) {
  if (r.forced) return *r.forced;
  if (r.fixed_info) return spdlog::level::info;
  return level_for(r.directives, name);
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  const std::string lower = ascii_lower(text);
  if (lower == "trace" || lower == "5") return spdlog::level::trace;
  if (lower == "debug" || lower == "4") return spdlog::level::debug;
  if (lower == "info" || lower == "3") return spdlog::level::info;
  if (lower == "warn" || lower == "2") return spdlog::level::warn;
  if (lower == "error" || lower == "1") return spdlog::level::err;
  if (lower == "off" || lower == "0") return spdlog::level::off;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool valid_name(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return c > 0x20 && c != '[' && c != ']' && c != '{' && c != '}' && c != ',' && c != '=';
  });
}

// Splits on commas that are not inside brackets or braces.
std::optional<std::vector<std::string_view>> split_directives(std::string_view value) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (--depth < 0) return std::nullopt;
    }
    if (c == ',' && depth == 0) {
      parts.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  if (depth != 0) return std::nullopt;
  parts.push_back(value.substr(start));
  return parts;
}

std::optional<std::string> parse_directive(std::string_view text, Directive& out) {
  std::string_view spec = text;
  std::optional<spdlog::level::level_enum> level;
  if (auto eq = text.find('='); eq != std::string_view::npos) {
    spec = trim(text.substr(0, eq));
    std::string_view lvl = trim(text.substr(eq + 1));
    if (lvl.find('=') != std::string_view::npos) return "too many '=' in filter directive";
    level = parse_level(lvl);
    if (!level) return fmt::format("invalid level '{}' in filter directive", lvl);
  } else if (auto bare = parse_level(spec)) {
    out.level = *bare;  // a bare level is the default for every target
    return std::nullopt;
  }
  std::string_view target = spec;
  if (auto open = spec.find('['); open != std::string_view::npos) {
    target = spec.substr(0, open);
    std::string_view rest = spec.substr(open);
    if (rest.size() < 4 || rest.substr(0, 2) != "[{" || rest.substr(rest.size() - 2) != "}]") {
      return "invalid field list in filter directive (expected target[{field,...}])";
    }
    std::string_view fields = rest.substr(2, rest.size() - 4);
    std::size_t start = 0;
    while (start <= fields.size()) {
      auto comma = fields.find(',', start);
      std::string_view field =
          trim(fields.substr(start, comma == std::string_view::npos ? fields.npos : comma - start));
      if (!valid_name(field)) return "invalid field name in filter directive";
      out.fields.emplace_back(field);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  if (!target.empty()) {
    if (!valid_name(target)) return fmt::format("invalid target '{}' in filter directive", target);
    out.target = std::string(target);
  } else if (out.fields.empty()) {
    return "empty target in filter directive";
  }
  out.level = level.value_or(spdlog::level::trace);
  return std::nullopt;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

FilterParse parse_filter(std::string_view value) {
  FilterParse result;
  auto parts = split_directives(value);
  if (!parts) {
    result.error = "unbalanced brackets in filter directive";
    return result;
  }
  for (std::string_view raw : *parts) {
    std::string_view text = trim(raw);
    if (text.empty()) continue;
    Directive d;
    if (auto err = parse_directive(text, d)) {
      result.directives.clear();
      result.error = std::move(err);
      return result;
    }
    result.directives.push_back(std::move(d));
  }
  return result;
}

spdlog::level::level_enum level_for(const std::vector<Directive>& directives, std::string_view target,
                                    const std::vector<std::string>& fields) {
  const Directive* best = nullptr;
  auto rank = [](const Directive& d) {
    return std::pair<std::size_t, std::size_t>(d.target ? d.target->size() + 1 : 0, d.fields.size());
  };
  for (const Directive& d : directives) {
    if (d.target) {
      // A directive names a module path: it applies to that module and to the modules below it.
      std::string_view t = *d.target;
      bool matches =
          target.substr(0, t.size()) == t && (target.size() == t.size() || target.substr(t.size(), 2) == "::");
      if (!matches) continue;
    }
    bool has_fields = std::all_of(d.fields.begin(), d.fields.end(), [&](const std::string& f) {
      return std::find(fields.begin(), fields.end(), f) != fields.end();
    });
    if (!has_fields) continue;
    if (!best || rank(d) >= rank(*best)) best = &d;
  }
  return best ? best->level : spdlog::level::info;
}

std::string format_line(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                        std::string_view target, std::string_view message, bool colour) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  auto secs = static_cast<std::time_t>(micros >= 0 ? micros / 1'000'000 : (micros - 999'999) / 1'000'000);
  auto frac = micros - static_cast<long long>(secs) * 1'000'000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z ", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  if (colour) {
    out += level_colour(level);
    out += level_column(level);
    out += "\x1b[0m \x1b[2m";
    out += target;
    out += ":\x1b[0m ";
  } else {
    out += level_column(level);
    out += ' ';
    out += target;
    out += ": ";
  }
  out += message;
  return out;
}

namespace {

// What the library meets on a line's way (a sink that throws) would be its English line on standard
// error, again every second: it is said once, in French.
void say_log_error(const std::string& detail) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::fputs(fmt::format("Trovalen ZEZA : une ligne du journal n'a pas pu être écrite ({}) ; les suivantes qui "
                         "échouent ne sont plus signalées.\n",
                         detail)
                 .c_str(),
             stderr);
}

}  // namespace

spdlog::logger& target(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.loggers.find(name); it != r.loggers.end()) return *it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(name), r.sinks);
  logger->set_level(level_of(r, name));
  logger->flush_on(spdlog::level::trace);
  logger->set_error_handler(say_log_error);
  auto& ref = *logger;
  r.loggers.emplace(std::string(name), std::move(logger));
  return ref;
}

namespace {

// Moves a log file larger than the limit aside; a failure leaves the big file in use.
void rotate_if_large(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (!ec && size > kLogRotateBytes) fs::rename(file, file.parent_path() / "trovalen.old.log", ec);
}

}  // namespace

LogFileSink::LogFileSink(fs::path file, LogRotation rotation, std::uintmax_t rotate_bytes)
    : path_(std::move(file)), rotation_(rotation), rotate_bytes_(rotate_bytes), rotate_at_(rotate_bytes) {}

LogFileSink::~LogFileSink() { close_file(); }

std::shared_ptr<LogFileSink> LogFileSink::open(const fs::path& file, LogRotation rotation,
                                               std::uintmax_t rotate_bytes) {
  auto sink = std::make_shared<LogFileSink>(file, rotation, rotate_bytes);
  if (!sink->open_file()) return nullptr;
  sink->set_formatter(std::make_unique<LineFormatter>(false));
  return sink;
}

bool LogFileSink::open_file() {
  file_ = files::open_stream(path_, "ab");
  if (!file_) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path_, ec);
  size_ = ec ? 0 : size;
  return true;
}

void LogFileSink::close_file() {
  if (file_) std::fclose(std::exchange(file_, nullptr));
}

void LogFileSink::allow_rotation() {
  std::lock_guard lock(mutex_);
  rotation_ = LogRotation::allowed;
  // Another start may have written to the file meanwhile: its real size decides.
  std::error_code ec;
  auto size = fs::file_size(path_, ec);
  if (ec) return;
  size_ = size;
  if (size_ > rotate_at_) rotate();
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  if (!file_) return;
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
  const int error = errno;
  if (!written) std::clearerr(file_);
  wrote(written, error);
  if (!written) return;
  size_ += line.size();
  if (rotation_ == LogRotation::allowed && size_ > rotate_at_) rotate();
}

// Each line went to the system as it was written: nothing waits here.
void LogFileSink::flush_() {}

namespace {

// Where the lines go while the log file cannot be written.
enum class LinesGo { lost, to_standard_output };

// Said where the streamer's terminal (or the session's journal) shows it, since the log cannot.
void say_log_file_fault(const fs::path& file, std::error_code cause, LinesGo lines) {
  const std::string text = fmt::format(
      "Trovalen ZEZA : le journal {} ne peut pas être écrit ({}) ; {}\n", file.string(), files::cause_text(cause),
      lines == LinesGo::lost ? "ses lignes sont perdues tant qu'il ne pourra pas l'être."
                             : "ses lignes vont sur la sortie standard.");
  std::fputs(text.c_str(), stderr);
}

}  // namespace

void LogFileSink::wrote(bool ok, int error) {
  if (ok) {
    failing_ = false;
    return;
  }
  if (std::exchange(failing_, true)) return;
  say_log_file_fault(path_, std::error_code(error, std::system_category()), LinesGo::lost);
}

void LogFileSink::rotate() {
  close_file();
  std::error_code ec;
  fs::rename(path_, path_.parent_path() / "trovalen.old.log", ec);
  if (!open_file()) {
    wrote(false, errno);  // lines go on to the other sinks
    return;
  }
  // A file that could not move (held by another program) is tried again once it grew by as much.
  rotate_at_ = ec ? size_ + rotate_bytes_ : rotate_bytes_;
}

std::expected<fs::path, LogFileFault> prepare_log_file(const fs::path& folder, LogRotation rotation) {
  fs::path file = folder / "trovalen.log";
  std::error_code ec;
  files::make_folders(folder, ec);
  // A folder that cannot even be looked at (its parent's rights) is a failure like the others.
  if (ec) {
    std::error_code looked;
    if (!fs::is_directory(folder, looked)) return std::unexpected(LogFileFault{std::move(file), ec});
  }
  if (rotation == LogRotation::allowed) rotate_if_large(file);
  std::FILE* f = files::open_stream(file, "ab");
  if (!f) return std::unexpected(LogFileFault{std::move(file), std::error_code(errno, std::system_category())});
  std::fclose(f);
  return file;
}

void install(const std::expected<fs::path, LogFileFault>& log_file) {
  if (log_file) {
    install(std::optional(*log_file));
    return;
  }
  // The file could not be made (a read-only disk, a folder closed to the user): said as a line that
  // fails is, once, and the lines go to the standard output instead.
  say_log_file_fault(log_file.error().file, log_file.error().code, LinesGo::to_standard_output);
  install(std::optional<fs::path>());
}

void install(const std::optional<fs::path>& log_file) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (r.installed) throw std::runtime_error("Unable to install global subscriber");
  r.installed = true;

  spdlog::sink_ptr sink;
  if (log_file) {
    // The start-up rotation happened (or was deferred) when the file was prepared.
    r.file_sink = LogFileSink::open(*log_file, LogRotation::deferred);
    if (r.file_sink) {
      r.fixed_info = true;
      sink = r.file_sink;
    } else {
      say_log_file_fault(*log_file, std::error_code(errno, std::system_category()), LinesGo::to_standard_output);
    }
  }
  if (!sink) {
    const char* no_colour = std::getenv("NO_COLOR");
    bool colour = !(no_colour && *no_colour);
    sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    sink->set_formatter(std::make_unique<LineFormatter>(colour));
    if (const char* value = std::getenv("SPDLOG_LEVEL")) {
      std::string_view v(value);
      if (!valid_utf8(v)) {
        std::fprintf(stderr, "Ignoring SPDLOG_LEVEL: the value is not valid Unicode\n");
      } else {
        FilterParse parsed = parse_filter(v);
        if (parsed.error) {
          std::fprintf(stderr, "Ignoring SPDLOG_LEVEL=%s: %s\n", value, parsed.error->c_str());
        } else {
          r.directives = std::move(parsed.directives);
        }
      }
    }
  }
  r.sinks->add_sink(sink);
  for (auto& [name, logger] : r.loggers) logger->set_level(level_of(r, name));
}

void rotate_log_file() {
  std::shared_ptr<LogFileSink> sink;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    sink = r.file_sink;
  }
  if (sink) sink->allow_rotation();
}

void add_sink_for_testing(spdlog::sink_ptr sink) { registry().sinks->add_sink(std::move(sink)); }

void remove_sink_for_testing(const spdlog::sink_ptr& sink) { registry().sinks->remove_sink(sink); }

void set_level_for_testing(spdlog::level::level_enum level) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.forced = level;
  for (auto& [name, logger] : r.loggers) logger->set_level(level);
}

}  // namespace trovalen::logging
