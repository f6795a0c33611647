#pragma once
// The running application: one host, managed state, the command router,
// extensions, events and the runtime.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/call.hpp"
#include "framework/events.hpp"
#include "framework/host.hpp"
#include "framework/permissions.hpp"
#include "framework/runtime.hpp"
#include "framework/state.hpp"

namespace ombrix::fw {

class App;

struct ExtensionCall {
  Call call;
  std::vector<UrlScope> scopes;  // from the grant that admitted the call
};

// Runs on the main thread; answers through call.reply now or later from any thread.
using ExtensionHandler = std::function<void(App&, ExtensionCall)>;

// Takes a core command call; false when no command has the name.
using CommandHandler = std::function<bool(App&, Call&)>;

class App {
 public:
  App(std::unique_ptr<Host> host, PermissionTables permissions, RuntimeSize runtime = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Host& host() { return *host_; }
  Runtime& runtime() { return *runtime_; }
  EventBus& events() { return events_; }
  StateRegistry& states() { return states_; }
  const PermissionTables& permissions() const { return permissions_; }

  template <class T>
  T& state() const {
    return states_.get<T>();
  }

  // Registers an extension operation under its full name ("plugin:sql|execute").
  void add_extension_op(std::string name, ExtensionHandler handler);
  void set_command_handler(CommandHandler handler) { commands_ = std::move(handler); }

  // Routes one page call (main thread): "plugin:" names through the permission
  // tables to extensions, everything else to the command handler.
  void handle_call(Call call);

  // Sends an event to every page that listens to it and to every native
  // listener (those run on the calling thread). Any thread.
  void emit(const std::string& event, const Json& payload);
  // Emits through one window: nothing is sent when that window is missing.
  // Must run on the main thread (it asks the host about its windows).
  bool emit_via(std::string_view label, const std::string& event, const Json& payload);

  // Ends the program with `code` once the loop unwinds.
  void exit(int code) { host_->exit(code); }

 private:
  void on_window_event(const WindowEvent& e);

  std::unique_ptr<Host> host_;
  PermissionTables permissions_;
  StateRegistry states_;
  EventBus events_;
  std::map<std::string, ExtensionHandler, std::less<>> extensions_;
  CommandHandler commands_;
  std::unique_ptr<Runtime> runtime_;  // declared last: its threads stop first
};

}  // namespace ombrix::fw
