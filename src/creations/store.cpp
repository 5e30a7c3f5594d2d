#include "creations/store.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"

#include <future>
#include <system_error>

namespace trovalen::creations {
namespace {

constexpr auto store_log = logging::logger<"trovalen_app::creations">;

}  // namespace

std::expected<void, std::string> save_creations_file(const std::filesystem::path& path, const CreationList& list) {
  // Laid out into the file piece by piece: 100 creations of 300 elements make 36 MB of text, which
  // held whole cost more in growing and first touching its memory than in writing it.
  auto saved = jsonfile::save_json_file_laid_out(path, json::Writer::Form::pretty,
                                                 [&](json::Writer& out) { write_creations_file(out, list); });
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

CreationsStore::CreationsStore(StoreFolders folders, CreationList list, LoadState state)
    : folders_(std::move(folders)),
      loaded_cleanly_(state.loaded_cleanly),
      set_aside_before_save_(state.set_aside_before_save),
      list_(std::make_shared<const CreationList>(std::move(list))) {}

std::filesystem::path CreationsStore::image_folder(std::string_view key) const {
  return folders_.images_dir / std::string(key);
}

std::shared_ptr<const CreationList> CreationsStore::snapshot() const {
  std::lock_guard lock(list_mutex_);
  return list_;
}

std::optional<Creation> CreationsStore::find_creation(std::string_view key) const {
  auto list = snapshot();
  for (const Creation& creation : *list) {
    if (creation.key == key) return creation;
  }
  return std::nullopt;
}

bool CreationsStore::contains(std::string_view key) const {
  auto list = snapshot();
  for (const Creation& creation : *list) {
    if (creation.key == key) return true;
  }
  return false;
}

std::expected<void, std::string> CreationsStore::save_locked(CreationList list) {
  if (set_aside_before_save_) {
    // What the load dropped or relinked is still in the file: it goes aside before it is gone.
    std::error_code ec;
    if (std::filesystem::exists(folders_.file, ec)) {
      auto aside = jsonfile::copy_file_aside(folders_.file);
      if (!aside) return std::unexpected(std::string(kNotSavedPrefix) + files::cause_text(aside.error()));
      store_log().warn("{} mis de côté avant le premier enregistrement : {}", folders_.file.string(), *aside);
    }
    set_aside_before_save_ = false;
  }
  auto installed = std::make_shared<const CreationList>(std::move(list));
  std::function<void(const CreationList&)> hook;
  ChangeText make_text;
  DeliverText deliver_text;
  {
    std::lock_guard lock(hook_mutex_);
    hook = hook_;
    make_text = make_text_;
    deliver_text = deliver_text_;
  }
  // The interface's text of the list (18 MB for 100 creations of 300 elements) is laid out while
  // this thread writes the file and waits for the disk to flush it, instead of after.
  std::future<std::string> text;
  if (make_text && deliver_text) {
    try {
      text = std::async(std::launch::async, [make_text, installed] { return make_text(*installed); });
    } catch (const std::system_error&) {
      // No thread to be had: the text is laid out after the save.
    }
  }
  if (auto saved = save_creations_file(folders_.file, *installed); !saved) {
    if (text.valid()) text.wait();
    return std::unexpected(std::string(kNotSavedPrefix) + saved.error());
  }
  {
    std::lock_guard lock(list_mutex_);
    list_ = installed;
  }
  changes_.notify();
  if (hook) hook(*installed);
  if (text.valid()) {
    deliver_text(text.get());
  } else if (make_text && deliver_text) {
    deliver_text(make_text(*installed));
  }
  return {};
}

void CreationsStore::set_change_hook(std::function<void(const CreationList&)> hook) {
  std::lock_guard lock(hook_mutex_);
  hook_ = std::move(hook);
}

void CreationsStore::set_change_text(ChangeText make, DeliverText deliver) {
  std::lock_guard lock(hook_mutex_);
  make_text_ = std::move(make);
  deliver_text_ = std::move(deliver);
}

CreationsStore::ZezaSubscription::ZezaSubscription(async::Broadcast<SharedZezaEvent>::Receiver r,
                                                   std::shared_ptr<std::atomic<int>> listeners)
    : receiver(std::move(r)), listeners_(std::move(listeners)) {
  listeners_->fetch_add(1);
}

CreationsStore::ZezaSubscription::ZezaSubscription(ZezaSubscription&& other) noexcept
    : receiver(std::move(other.receiver)), listeners_(std::move(other.listeners_)) {}

CreationsStore::ZezaSubscription::~ZezaSubscription() {
  if (listeners_) listeners_->fetch_sub(1);
}

CreationsStore::ZezaSubscription CreationsStore::subscribe_zeza() const {
  return ZezaSubscription(zeza_.subscribe(), zeza_listeners_);
}

void CreationsStore::offer_zeza_event(const ZezaEvent& event) const {
  const bool wanted = event.kind.is<ZezaEventKind::Gift>() || event.kind.is<ZezaEventKind::Follow>() ||
                      event.kind.is<ZezaEventKind::Share>() || event.kind.is<ZezaEventKind::Subscribe>();
  if (!wanted || zeza_listeners_->load() == 0) return;
  zeza_.send(std::make_shared<const ZezaEvent>(event));
}

void CreationsStore::keep_image(std::string_view key, std::string_view name) {
  std::lock_guard lock(kept_mutex_);
  kept_.emplace(std::string(key), std::string(name));
}

bool CreationsStore::is_kept(std::string_view key, std::string_view name) const {
  std::lock_guard lock(kept_mutex_);
  return kept_.contains(std::pair<std::string, std::string>(key, name));
}

void CreationsStore::forget_kept_images(std::string_view key) {
  std::lock_guard lock(kept_mutex_);
  for (auto it = kept_.begin(); it != kept_.end();) {
    it = it->first == key ? kept_.erase(it) : std::next(it);
  }
}

}  // namespace trovalen::creations
