#include "framework/gtk/ipc.hpp"

#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/call_message.hpp"
#include "framework/gtk/web_context.hpp"

namespace ombrix::fw {
namespace {

// A reply the page waits for, with the script context its answer is made in.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  GObjectHandle<JSCContext> js;
};

// Rejects the call with `text` written as JSON text (a string literal): WebKit
// takes a rejection's message as a C string, which a NUL inside would end, and
// drops one that is not UTF-8. JSON text holds neither a NUL nor odd bytes
// ("\u0000", U+FFFD), and the page's transport reads the text back whole.
void reject(WebKitScriptMessageReply* reply, std::string_view text) {
  std::string json = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  webkit_script_message_reply_return_error_message(reply, json.c_str());
}

// Finished text only: the page parses it. The script string is made from the
// text's bytes as they are: the C-string road (jsc_value_new_string) widens
// the text to UTF-16 and copies it twice more, which took several times
// longer for a screenshot's 1.5 MB answer.
void answer(const PendingReply& pending, const AnswerText& text) {
  if (text) {
    // The bytes are copied into the new string before this returns.
    Handle<GBytes, g_bytes_unref> bytes(g_bytes_new_static(text->data(), text->size()));
    GObjectHandle<JSCValue> value(jsc_value_new_string_from_bytes(pending.js.get(), bytes.get()));
    webkit_script_message_reply_return_value(pending.reply.get(), value.get());
  } else {
    reject(pending.reply.get(), text.error());
  }
}

gboolean invoke_cb(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // The page sends its call as JSON text and gets its answer as JSON text:
  // converting script values would lose the order of object members.
  if (!jsc_value_is_string(message)) {
    reject(reply, "malformed call: send it as JSON text");
    return TRUE;
  }
  // Read with its length: text after a NUL is part of the call, not its end.
  Handle<GBytes, g_bytes_unref> bytes(jsc_value_to_string_as_bytes(message));
  gsize size = 0;
  const void* data_of = bytes ? g_bytes_get_data(bytes.get(), &size) : nullptr;
  auto call_text = std::make_shared<const std::string>(data_of ? static_cast<const char*>(data_of) : "", size);
  bytes.reset();
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  // The window may be gone when a long call has been read: what the call needs of it is taken now.
  WindowHooks* hooks = w->hooks;
  std::string label = w->label;
  std::string origin = origin_of(webkit_web_view_get_uri(w->view));
  hooks->calls->read(std::move(call_text), [hooks, label = std::move(label), origin = std::move(origin),
                                            pending](Result<CallMessage> msg) mutable {
    if (!msg) {
      reject(pending->reply.get(), msg.error());
      return;
    }
    // The answer goes back on the main thread, behind anything queued for the page before it.
    Reply reply_to_page([post = hooks->post, pending](AnswerText text) {
      post([pending, text = std::move(text)] { answer(*pending, text); });
    });
    hooks->call(Call{std::move(msg->cmd), CallArgs(std::move(msg->args)), std::move(label), std::move(origin),
                     std::move(reply_to_page)});
  });
  return TRUE;
}

}  // namespace

void read_calls_without_jit() {
  static const bool set = jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE) != FALSE;
  static_cast<void>(set);
}

void receive_calls(HostWindow& w) {
  webkit_user_content_manager_register_script_message_handler_with_reply(w.content.get(), "invoke", nullptr);
  g_signal_connect(w.content.get(), "script-message-with-reply-received::invoke", G_CALLBACK(invoke_cb), &w);
}

std::string label_script(std::string_view page_global, std::string_view label) {
  std::string global = "window." + std::string(page_global);
  return global + " = Object.assign(" + global + " || {}, {label: " + Json(label).dump() + "});";
}

std::string event_script(std::string_view page_global, std::string_view event, const Json& payload) {
  std::string global = "window." + std::string(page_global);
  return global + " && " + global + ".emit && " + global + ".emit(" + Json(event).dump() + "," +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

}  // namespace ombrix::fw
