#include "fakes/log_capture.h"

#include "base/logging.h"

namespace trovalen::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogLine> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                      std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { logging::add_sink_for_testing(sink_); }

LogCapture::~LogCapture() { logging::remove_sink_for_testing(sink_); }

std::vector<LogLine> LogCapture::lines() const { return sink_->lines(); }

std::vector<LogLine> LogCapture::find(spdlog::level::level_enum level, std::string_view text) const {
  std::vector<LogLine> out;
  for (auto& l : sink_->lines()) {
    if (l.level == level && l.message.find(text) != std::string::npos) out.push_back(l);
  }
  return out;
}

void LogCapture::clear() { sink_->clear(); }

}  // namespace trovalen::testing
