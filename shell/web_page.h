// A page of one of the application's windows, and the bridge object its scripts reach over the
// web channel. Navigations of the top-level page go through the window's allow-list; pages from
// anywhere but the application's own origin get no command, no shell operation and no event,
// even where their window may show them; frames of a page never see the channel.
#pragma once

#include "commands/command_table.h"
#include "shell/capabilities.h"

#include <boost/json/value.hpp>

#include <QPointer>
#include <QString>
#include <QWebChannel>
#include <QWebEnginePage>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace trovalen::shell {

class NavigationGuard;

// What pages need from the shell. The reply and progress functions are called on the UI thread.
class PageHost {
 public:
  using Reply = std::function<void(commands::CommandResult)>;
  using Progress = std::function<void(boost::json::value)>;

  virtual ~PageHost() = default;
  virtual const NavigationGuard& navigation_guard() const = 0;
  // Runs a command for a page of the window labelled `label`.
  virtual void run_command(const std::string& label, const std::string& name, boost::json::value args, Reply reply) = 0;
  // Whether the pages of the window labelled `label` may call the command `name`.
  [[nodiscard]] virtual bool command_allowed_in(const std::string& /*label*/, const std::string& /*name*/) const {
    return true;
  }
  virtual void run_shell_operation(const std::string& label, ShellOperation op, boost::json::value args, Reply reply,
                                   Progress progress) = 0;
  // `error`: the page wrote it as an error (console.error, an uncaught exception, a refused load).
  virtual void console_message(const std::string& label, const QString& message, bool error) = 0;
};

// The object that pages see as `trovalen` on the web channel. Its invokable methods are the only
// entry points; everything else is for the shell.
class PageBridge final : public QObject {
  Q_OBJECT
 public:
  PageBridge(QWebEnginePage* page, std::string label, PageHost* host);

  // A command of the back end: `args` is the JSON text of one object. `document` names the
  // calling document (each page load picks a new one): a new name drops the listeners and the
  // pending replies of the documents before it.
  Q_INVOKABLE void invoke(int id, const QString& document, const QString& name, const QString& args);
  // One of the shell's own operations ("event:listen", "dialog:open", ...).
  Q_INVOKABLE void shell(int id, const QString& document, const QString& operation, const QString& args);

  // Hands an event to the page when it is one of the application's and listens to that name.
  void deliver(const std::string& name, const std::string& payload);

 Q_SIGNALS:
  void reply(int id, bool ok, const QString& json);
  void progress(int id, const QString& json);
  void pushed(const QString& name, const QString& payload);

 private:
  bool app_page() const;
  void answer(std::uint64_t generation, int id, const commands::CommandResult& result);
  void refuse(int id, std::string_view what);
  void enter_document(const QString& document);

  QPointer<QWebEnginePage> page_;
  std::string label_;
  PageHost* host_ = nullptr;
  QString document_;
  std::uint64_t generation_ = 0;
  int next_listener_ = 1;
  std::map<int, std::string> listeners_;  // listener id -> event name
};

class ShellPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  ShellPage(QWebEngineProfile* profile, std::string label, PageHost* host, QObject* parent = nullptr);
  ~ShellPage() override;

  const std::string& label() const { return label_; }
  PageBridge* bridge() const { return bridge_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  void ensure_bridge();
  // Some addresses (about:blank among them) are shown without a navigation request: an address
  // outside the window's allow-list that shows up anyway is refused here, and the last allowed
  // page comes back.
  void on_url_changed(const QUrl& url);

  std::string label_;
  QUrl last_allowed_;
  PageHost* host_ = nullptr;
  QWebChannel channel_;
  QPointer<PageBridge> bridge_;
  QMetaObject::Connection bridge_gone_;
};

// Whether a page's current address is one of the application's own.
[[nodiscard]] bool is_app_url(const QUrl& url);

}  // namespace trovalen::shell
