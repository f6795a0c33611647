#include "framework/app.hpp"

#include <fmt/format.h>

#include "base/json_nesting.hpp"

namespace ombrix::fw {

App::App(std::unique_ptr<Host> host, PermissionTables permissions, RuntimeSize runtime)
    : host_(std::move(host)), permissions_(std::move(permissions)), runtime_(std::make_unique<Runtime>(runtime)) {
  host_->set_call_handler([this](Call call) { handle_call(std::move(call)); });
  host_->set_window_event_handler([this](const WindowEvent& e) { on_window_event(e); });
}

// Native listeners learn of it; a destroyed window's page listens to nothing any more.
void App::on_window_event(const WindowEvent& e) {
  Json payload{{"label", e.label}};
  switch (e.kind) {
    case WindowEvent::Kind::close_requested:
      events_.call_native(kWindowCloseRequested, payload);
      break;
    case WindowEvent::Kind::destroyed:
      events_.forget_window(e.label);
      events_.call_native(kWindowDestroyed, payload);
      break;
  }
}

App::~App() {
  runtime_.reset();  // join task threads while the rest still exists
}

void App::add_extension_op(std::string name, ExtensionHandler handler) {
  extensions_.insert_or_assign(std::move(name), std::move(handler));
}

namespace {

// Every argument a page sends is measured here, before any command copies,
// writes or walks it: each of those recurses once per level of nesting, so a
// value thousands of levels deep would overflow the stack of the thread
// doing it.
std::optional<std::string> too_deep(const Call& call) {
  const Json* args = std::get_if<Json>(&call.args);
  if (!args) return std::nullopt;
  auto refused = [&](std::string_view key) {
    return fmt::format(
        "invalid args `{}` for command `{}`: the value nests deeper than {} levels of arrays and objects", key,
        call.name, kMaxJsonNesting);
  };
  if (!args->is_object()) {
    if (nests_deeper_than(*args, kMaxJsonNesting)) return refused("args");
    return std::nullopt;
  }
  for (auto it = args->begin(); it != args->end(); ++it)
    if (nests_deeper_than(it.value(), kMaxJsonNesting)) return refused(it.key());
  return std::nullopt;
}

}  // namespace

void App::handle_call(Call call) {
  if (auto refusal = too_deep(call)) {
    call.reply.err(std::move(*refusal));
    return;
  }
  if (call.name.starts_with("plugin:")) {
    auto admitted = admit(permissions_, call.name, call.window, call.origin);
    if (!admitted) {
      call.reply.err(admitted.error());
      return;
    }
    auto it = extensions_.find(call.name);
    if (it == extensions_.end()) {
      call.reply.err("Command " + call.name + " not found");
      return;
    }
    it->second(*this, ExtensionCall{std::move(call), std::move(admitted->scopes)});
    return;
  }
  // Core commands are not subject to the permission tables, but only our own
  // pages may call anything at all.
  if (call.origin != kOwnOrigin) {
    call.reply.err("Command " + call.name + " not allowed by ACL");
    return;
  }
  if (!commands_ || !commands_(*this, call)) call.reply.err("Command " + call.name + " not found");
}

void App::emit(const std::string& event, const Json& payload) {
  for (const auto& label : events_.page_targets(event)) host_->deliver_event(label, event, payload);
  events_.call_native(event, payload);
}

bool App::emit_via(std::string_view label, const std::string& event, const Json& payload) {
  if (!host_->has_window(label)) return false;
  emit(event, payload);
  return true;
}

}  // namespace ombrix::fw
