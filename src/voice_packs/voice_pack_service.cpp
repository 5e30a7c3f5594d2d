#include "voice_packs/voice_packs_setup.h"

#include <mutex>

namespace trovalen::voice_packs {
namespace {

class PackService final : public tts::VoicePackService {
 public:
  PackService(std::shared_ptr<PackTable> table, std::shared_ptr<VoicePackState> state,
              tts::VoiceDownloadStatus unavailable)
      : table_(std::move(table)), state_(std::move(state)), unavailable_(std::move(unavailable)) {}

  std::vector<tts::VoicePackLine> packs() const override {
    std::vector<tts::VoicePackLine> lines;
    for (const VoicePack& pack : kVoicePacks) {
      const PackState state = table_->pack_state(pack.id);
      lines.push_back(tts::VoicePackLine{std::string(pack.id), std::string(pack.name), std::string(pack.summary),
                                         std::string(pack.licence), state.installed, state.installed_bytes});
    }
    return lines;
  }

  tts::VoiceDownloadStatus download_status() const override {
    if (state_) return state_->snapshot();
    std::lock_guard lock(mutex_);
    return unavailable_;
  }

  tts::VoiceDownloadStatus start_download(bool during_zeza) override {
    if (!state_) {
      tts::VoiceDownloadStatus copy;
      std::function<void(const tts::VoiceDownloadStatus&)> listener;
      {
        std::lock_guard lock(mutex_);
        if (during_zeza) unavailable_.during_zeza = true;
        copy = unavailable_;
        listener = listener_;
      }
      if (listener) listener(copy);
      return copy;
    }
    // A permission given is never taken back here; the event goes at once; the run waiting at
    // its live gate, or the task waiting after a failed run, looks again.
    if (during_zeza) state_->allow_during_zeza.store(true);
    state_->publish_now(
        [this](tts::VoiceDownloadStatus& status) { status.during_zeza = state_->allow_during_zeza.load(); });
    state_->wake_up.notify();
    return state_->snapshot();
  }

  bool pack_ready(std::string_view pack) const override { return table_->voice_pack_state(pack); }

  void set_status_listener(std::function<void(const tts::VoiceDownloadStatus&)> listener) override {
    if (state_) {
      state_->set_status_emitter(std::move(listener));
      return;
    }
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }

 private:
  std::shared_ptr<PackTable> table_;
  std::shared_ptr<VoicePackState> state_;
  mutable std::mutex mutex_;
  tts::VoiceDownloadStatus unavailable_;
  std::function<void(const tts::VoiceDownloadStatus&)> listener_;
};

}  // namespace

std::shared_ptr<tts::VoicePackService> voice_pack_service(std::shared_ptr<PackTable> table,
                                                          std::shared_ptr<VoicePackState> state,
                                                          tts::VoiceDownloadStatus unavailable) {
  return std::make_shared<PackService>(std::move(table), std::move(state), std::move(unavailable));
}

}  // namespace trovalen::voice_packs
