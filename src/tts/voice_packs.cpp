#include "tts/voice_packs.h"

#include "base/json_mapping.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <mutex>

namespace trovalen::tts {
namespace {

struct CatalogueRow {
  std::string_view id;
  std::string_view name;
  std::string_view summary;
  std::string_view licence;
};
constexpr CatalogueRow kCatalogue[] = {
    {kSupertonicPack, "Supertonic 3", "Voix de synthèse IA naturelles en français, calculées sur ce PC.",
     "Modèle : OpenRAIL-M ; code d'inférence : MIT"},
    {kPiperPack, "Voix Piper (français)", "Voix de synthèse IA françaises, hors ligne et légères.",
     "Piper : MIT ; voix : CC BY 4.0"},
};

class UnavailableVoicePacks final : public VoicePackService {
 public:
  explicit UnavailableVoicePacks(std::function<void(const VoiceDownloadStatus&)> listener)
      : listener_(std::move(listener)) {
    status_.state = std::string(kVoicesNotInBuild);
  }

  std::vector<VoicePackLine> packs() const override {
    std::vector<VoicePackLine> lines;
    for (const CatalogueRow& row : kCatalogue) {
      lines.push_back(VoicePackLine{std::string(row.id), std::string(row.name), std::string(row.summary),
                                    std::string(row.licence), false, 0});
    }
    return lines;
  }

  VoiceDownloadStatus download_status() const override {
    std::lock_guard lock(mutex_);
    return status_;
  }

  VoiceDownloadStatus start_download(bool during_zeza) override {
    if (during_zeza) allow_during_zeza_.store(true);
    VoiceDownloadStatus copy;
    std::function<void(const VoiceDownloadStatus&)> listener;
    {
      std::lock_guard lock(mutex_);
      status_.during_zeza = allow_during_zeza_.load();
      copy = status_;
      listener = listener_;
    }
    if (listener) listener(copy);
    return download_status();
  }

  bool pack_ready(std::string_view) const override { return false; }

  void set_status_listener(std::function<void(const VoiceDownloadStatus&)> listener) override {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }

 private:
  std::function<void(const VoiceDownloadStatus&)> listener_;
  std::atomic<bool> allow_during_zeza_{false};
  mutable std::mutex mutex_;
  VoiceDownloadStatus status_;
};

class PackVoiceEngine final : public SpeechEngine {
 public:
  PackVoiceEngine(EngineKind kind, std::shared_ptr<const VoicePackService> packs,
                  std::shared_ptr<const std::atomic<bool>> terms)
      : kind_(kind), packs_(std::move(packs)), terms_(std::move(terms)) {}

  EngineKind kind() const override { return kind_; }

  boost::asio::awaitable<SynthResult> synthesize(std::string, std::string rest, std::uint16_t, std::int16_t) override {
    if (!voice_info(rest)) co_return std::unexpected(fmt::format("{} : voix inconnue ({}).", label(), rest));
    if (!available()) {
      co_return std::unexpected(
          fmt::format("{} : fichiers des voix absents (onglet TTS, « Télécharger les voix »).", label()));
    }
    if (kind_ == EngineKind::supertonic && !(terms_ && terms_->load())) {
      co_return std::unexpected(std::string(
          "Voix Supertonic : acceptez d'abord ses conditions d'utilisation (onglet TTS, « Voix réalistes (hors "
          "ligne) »)."));
    }
    co_return std::unexpected(fmt::format("{} : voix hors ligne indisponibles dans cette version.", label()));
  }

  boost::asio::awaitable<VoicesResult> voices(bool) override { co_return table(available()); }

  std::optional<VoiceInfo> voice_info(std::string_view rest) const override {
    const std::string id = fmt::format("{}:{}", engine_kind_name(kind_), rest);
    for (VoiceInfo& voice : table(available())) {
      if (voice.id == id) return std::move(voice);
    }
    // A Piper voice is known by its speaker, whatever model text precedes it.
    if (kind_ == EngineKind::piper) {
      const std::string speaker = piper_speaker(rest);
      for (VoiceInfo& voice : table(available())) {
        if (voice.id.ends_with("#" + speaker)) return std::move(voice);
      }
    }
    return std::nullopt;
  }

  bool available() const override {
    return packs_ && packs_->pack_ready(kind_ == EngineKind::supertonic ? kSupertonicPack : kPiperPack);
  }

 private:
  std::string_view label() const { return kind_ == EngineKind::supertonic ? "Voix Supertonic" : "Voix Piper"; }
  std::vector<VoiceInfo> table(bool available) const {
    return kind_ == EngineKind::supertonic ? supertonic_voices(available) : piper_voices(available);
  }

  EngineKind kind_;
  std::shared_ptr<const VoicePackService> packs_;
  std::shared_ptr<const std::atomic<bool>> terms_;
};

}  // namespace

// A pack's line, members in the order the pages show them.
BOOST_DESCRIBE_STRUCT(VoicePackLine, (), (id, name, summary, licence, installed, installed_bytes))

boost::json::value to_json(const std::vector<VoicePackLine>& packs) { return json::to_json(packs); }

std::shared_ptr<VoicePackService> unavailable_voice_packs(std::function<void(const VoiceDownloadStatus&)> listener) {
  return std::make_shared<UnavailableVoicePacks>(std::move(listener));
}

std::shared_ptr<SpeechEngine> pack_voice_engine(EngineKind kind, std::shared_ptr<const VoicePackService> packs,
                                                std::shared_ptr<const std::atomic<bool>> terms) {
  return std::make_shared<PackVoiceEngine>(kind, std::move(packs), std::move(terms));
}

}  // namespace trovalen::tts
