#include "shell/web_page.h"

#include "base/json.h"
#include "base/logging.h"
#include "shell/bridge_requests.h"
#include "shell/navigation_guard.h"
#include "shell/qt_text.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <QTimer>
#include <QUrl>

namespace trovalen::shell {
namespace {

constexpr auto web_page_log = logging::logger<"trovalen_app">;

std::string origin_of(const QUrl& url) {
  auto parsed = parse_address(utf8(url.toString(QUrl::FullyEncoded)));
  return parsed ? origin_text(*parsed) : std::string("(adresse illisible)");
}

}  // namespace

bool is_app_url(const QUrl& url) { return is_app_address(utf8(url.toString(QUrl::FullyEncoded))); }

PageBridge::PageBridge(QWebEnginePage* page, std::string label, PageHost* host)
    : page_(page), label_(std::move(label)), host_(host) {}

bool PageBridge::app_page() const { return page_ && is_app_url(page_->url()); }

void PageBridge::answer(std::uint64_t generation, int id, const commands::CommandResult& result) {
  if (generation != generation_) return;  // the document that asked is gone
  if (result) {
    Q_EMIT reply(id, true, qs(json::to_compact(*result)));
  } else {
    Q_EMIT reply(id, false, qs(json::to_compact(boost::json::value(result.error()))));
  }
}

void PageBridge::refuse(int id, std::string_view what) {
  std::string origin = page_ ? origin_of(page_->url()) : std::string("(page fermée)");
  web_page_log().warn("{} refusé : page hors de l'app ({}) dans la fenêtre {}", what, origin, label_);
  answer(generation_, id, std::unexpected(std::string("Refusé : cette page n'appartient pas à l'application.")));
}

void PageBridge::enter_document(const QString& document) {
  if (document == document_) return;
  document_ = document;
  ++generation_;
  listeners_.clear();
}

void PageBridge::invoke(int id, const QString& document, const QString& name, const QString& args) {
  std::string command = utf8(name);
  if (!app_page()) {
    refuse(id, fmt::format("commande {}", command));
    return;
  }
  enter_document(document);
  if (!commands_granted(label_, command, true)) {
    web_page_log().warn("commande {} refusée dans la fenêtre {}", command, label_);
    answer(generation_, id, std::unexpected(std::string("Cette action n'est pas possible depuis cette fenêtre.")));
    return;
  }
  if (!host_->command_allowed_in(label_, command)) {
    web_page_log().warn("commande {} refusée dans la fenêtre {}", command, label_);
    answer(generation_, id,
           std::unexpected(std::string("Cette action n'est possible que depuis la fenêtre principale.")));
    return;
  }
  auto parsed = json::parse_strict(json::without_lone_surrogates(utf8(args)));
  if (!parsed) {
    answer(generation_, id,
           std::unexpected(unreadable_arguments(fmt::format("la commande {}", command), parsed.error())));
    return;
  }
  host_->run_command(label_, command, std::move(*parsed),
                     [self = QPointer<PageBridge>(this), generation = generation_, id](commands::CommandResult r) {
                       if (self) self->answer(generation, id, r);
                     });
}

void PageBridge::shell(int id, const QString& document, const QString& operation, const QString& args) {
  std::string name = utf8(operation);
  auto op = parse_shell_operation(name);
  if (!app_page()) {
    refuse(id, fmt::format("opération {}", name));
    return;
  }
  enter_document(document);
  if (!op || !operation_granted(label_, *op, true)) {
    answer(generation_, id, std::unexpected(fmt::format("Opération « {} » non autorisée dans cette fenêtre.", name)));
    return;
  }
  auto parsed = json::parse_strict(json::without_lone_surrogates(utf8(args)));
  if (!parsed) {
    answer(generation_, id, std::unexpected(unreadable_arguments(name, parsed.error())));
    return;
  }
  const boost::json::object* obj = parsed->if_object();

  if (*op == ShellOperation::event_listen) {
    const boost::json::value* event = obj ? obj->if_contains("event") : nullptr;
    if (!event || !event->is_string() || !valid_event_name(event->get_string())) {
      answer(generation_, id, std::unexpected(std::string("Nom d'événement invalide.")));
      return;
    }
    int listener = next_listener_++;
    listeners_[listener] = std::string(event->get_string());
    answer(generation_, id, boost::json::value(listener));
    return;
  }
  if (*op == ShellOperation::event_unlisten) {
    const boost::json::value* listener = obj ? obj->if_contains("id") : nullptr;
    if (listener && listener->is_int64()) listeners_.erase(static_cast<int>(listener->get_int64()));
    answer(generation_, id, nullptr);
    return;
  }

  auto generation = generation_;
  host_->run_shell_operation(
      label_, *op, std::move(*parsed),
      [self = QPointer<PageBridge>(this), generation, id](commands::CommandResult r) {
        if (self) self->answer(generation, id, r);
      },
      [self = QPointer<PageBridge>(this), generation, id](boost::json::value v) {
        if (self && self->generation_ == generation) Q_EMIT self->progress(id, qs(json::to_compact(v)));
      });
}

void PageBridge::deliver(const std::string& name, const std::string& payload) {
  if (!app_page()) return;
  bool listening = false;
  for (const auto& [id, event] : listeners_) {
    if (event == name) {
      listening = true;
      break;
    }
  }
  if (listening) Q_EMIT pushed(qs(name), qs(payload));
}

ShellPage::ShellPage(QWebEngineProfile* profile, std::string label, PageHost* host, QObject* parent)
    : QWebEnginePage(profile, parent), label_(std::move(label)), host_(host) {
  ensure_bridge();
  setWebChannel(&channel_);
  connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { on_url_changed(url); });
}

void ShellPage::on_url_changed(const QUrl& url) {
  if (url.isEmpty()) return;
  const std::string address = utf8(url.toString(QUrl::FullyEncoded));
  if (host_->navigation_guard().allows(label_, address)) {
    last_allowed_ = url;
    return;
  }
  (void)host_->navigation_guard().check(label_, address);  // logs the refusal
  if (!last_allowed_.isEmpty()) {
    QTimer::singleShot(0, this, [this] { setUrl(last_allowed_); });
  }
}

ShellPage::~ShellPage() {
  disconnect(bridge_gone_);
  setWebChannel(nullptr);
  delete bridge_.data();
}

void ShellPage::ensure_bridge() {
  if (bridge_) return;
  bridge_ = new PageBridge(this, label_, host_);
  channel_.registerObject(QStringLiteral("trovalen"), bridge_);
  // A page may ask the channel to delete the object it sees; it comes back for the next call.
  bridge_gone_ =
      connect(bridge_, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { ensure_bridge(); }); });
}

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // Frames are held to the page's content-security policy; the allow-list is the top-level page's.
  if (!is_main_frame) return true;
  return host_->navigation_guard().check(label_, utf8(url.toString(QUrl::FullyEncoded)));
}

QWebEnginePage* ShellPage::createWindow(WebWindowType) { return nullptr; }

void ShellPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                         const QString& source) {
  auto& log = logging::logger<"trovalen_app::webview">();
  log.debug("{} {}:{}: {}", label_, utf8(source), line, utf8(message));
  host_->console_message(label_, message, level == ErrorMessageLevel);
}

}  // namespace trovalen::shell
