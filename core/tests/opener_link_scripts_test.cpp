// The two link-click scripts in a real web view (WebKitGTK under Xvfb): which
// clicks reach the shell or the opener, with what address, and whether the
// page's own navigation is cancelled.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "extensions/opener/link_scripts.hpp"

namespace {

using ombrix::Json;

// The ids are what the driver clicks and the relative links resolve against the base address given
// at load time, so "/local" becomes an http address on localhost. In the link around the span the
// click lands on the inner element, so a script has to look upwards for the link. The "handled"
// link cancels its own click before the event bubbles up to the body and the window.
constexpr const char* kPage = R"html(<!doctype html>
<html><body>
  <a id="blank-https" target="_blank" href="https://example.com/a">a</a>
  <a id="blank-mailto" target="_blank" href="mailto:x@example.com">m</a>
  <a id="blank-tel" target="_blank" href="tel:+4412345">t</a>
  <a id="blank-ftp" target="_blank" href="ftp://example.com/f">f</a>
  <a id="blank-js" target="_blank" href="javascript:void(0)">j</a>
  <a id="blank-same-origin" target="_blank" href="/local">l</a>
  <a target="_blank" href="https://example.com/span"><span id="blank-inner">s</span></a>
  <a id="https" href="https://example.com/b">b</a>
  <a id="same-origin" href="/local2">l2</a>
  <a id="tel" href="tel:+4412345">t2</a>
  <a id="mailto" href="mailto:x@example.com">m2</a>
  <a id="ftp" href="ftp://example.com/g">g</a>
  <a id="handled" href="https://example.com/h">h</a>
  <p id="no-link">text</p>
  <script>
    document.getElementById("handled").addEventListener("click", function (e) { e.preventDefault(); });
  </script>
</body></html>)html";

// Runs every case in order. A marker message precedes each click; the page's
// last listener notes whether the click was already cancelled, then cancels it
// so that nothing navigates.
constexpr const char* kDriver = R"js((function () {
  var cases = [
    ["blank-https", "blank-https", {}],
    ["blank-mailto", "blank-mailto", {}],
    ["blank-tel", "blank-tel", {}],
    ["blank-ftp", "blank-ftp", {}],
    ["blank-js", "blank-js", {}],
    ["blank-same-origin", "blank-same-origin", {}],
    ["blank-inner", "blank-inner", {}],
    ["blank-ctrl", "blank-https", {ctrlKey: true}],
    ["plain", "https", {}],
    ["ctrl", "https", {ctrlKey: true}],
    ["shift", "https", {shiftKey: true}],
    ["ctrl-alt", "https", {ctrlKey: true, altKey: true}],
    ["ctrl-meta", "https", {ctrlKey: true, metaKey: true}],
    ["ctrl-middle", "https", {ctrlKey: true, button: 1}],
    ["ctrl-same-origin", "same-origin", {ctrlKey: true}],
    ["ctrl-tel", "tel", {ctrlKey: true}],
    ["shift-mailto", "mailto", {shiftKey: true}],
    ["ctrl-ftp", "ftp", {ctrlKey: true}],
    ["ctrl-handled", "handled", {ctrlKey: true}],
    ["no-link", "no-link", {ctrlKey: true}]
  ];
  var post = function (m) { window.webkit.messageHandlers.invoke.postMessage(JSON.stringify(m)); };
  var current = null, cancelled = {};
  window.addEventListener("click", function (e) { cancelled[current] = e.defaultPrevented; e.preventDefault(); });
  cases.forEach(function (c) {
    current = c[0];
    post({cmd: "case", args: {id: c[0]}});
    var init = {bubbles: true, cancelable: true, composed: true, button: 0};
    for (var k in c[2]) init[k] = c[2][k];
    document.getElementById(c[1]).dispatchEvent(new MouseEvent("click", init));
  });
  post({cmd: "done", args: cancelled});
})();)js";

// Shared between run_page and on_message through a raw pointer, so it must stay in place for as
// long as the loop runs.
struct PageRun {
  // A case that ran without sending anything has an empty list here, while a case that never ran
  // has no entry at all.
  std::map<std::string, std::vector<Json>> messages;  // case -> messages sent by the scripts
  Json cancelled;                                     // case -> default prevented before the page's listener
  bool finished = false;
  // The case whose marker came last. Clicks are dispatched synchronously, each after its own
  // marker, so whatever arrives next belongs to this case.
  std::string current;
  GMainLoop* loop = nullptr;
};

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<PageRun*>(data);
  // Calls cross as JSON text, like the app's own.
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // A missing text is parsed as JSON null, because jsc_value_to_string may return a null pointer.
  Json m = Json::parse(text ? text : "null");
  g_free(text);
  const auto cmd = m.value("cmd", "");
  if (cmd == "case") {
    run->current = m["args"]["id"].get<std::string>();
    // The bare lookup creates the empty list, which is how the test later tells a silent case from
    // one that was skipped.
    run->messages[run->current];
  } else if (cmd == "done") {
    // The driver sends this once, after its last click, so all messages of the scripts are in by
    // now and the loop can end.
    run->cancelled = m["args"];
    run->finished = true;
    g_main_loop_quit(run->loop);
  } else {
    // Any other command was sent by one of the link scripts and is kept whole, so that its name
    // and arguments can both be compared.
    run->messages[run->current].push_back(m);
  }
}

// The driver waits for the end of loading: by then all links exist and the page's own listener on
// "handled" is in place.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED)
    webkit_web_view_evaluate_javascript(view, kDriver, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Scripts and message handler are set up before the page is loaded, since scripts injected at
// document start only act on documents loaded after they were added. Control then stays in the
// main loop until the driver's last message or the timeout.
PageRun run_page() {
  PageRun run;
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  for (std::string_view src : {ombrix::ext::opener::kShellLinkScript, ombrix::ext::opener::kOpenerLinkScript}) {
    // A string_view need not end in a NUL, so the source is copied to get a C string.
    std::string code(src);
    WebKitUserScript* s = webkit_user_script_new(code.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  }
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect(ucm, "script-message-received::invoke", G_CALLBACK(on_message), &run);
  webkit_user_content_manager_register_script_message_handler(ucm, "invoke");

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  // The view holds its own reference to the manager, so ours can go.
  g_object_unref(ucm);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  run.loop = g_main_loop_new(nullptr, FALSE);
  // Keeps a page that never reports from blocking the test: after 60 s the loop ends with
  // `finished` still false, which the test then reports.
  guint timeout = g_timeout_add_seconds(
      60,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      run.loop);
  webkit_web_view_load_html(view, kPage, "http://localhost/");
  g_main_loop_run(run.loop);
  // If the timeout fired, it has already removed itself, and removing it again would make GLib
  // complain. Otherwise it must go before the loop is released, because it holds a pointer to it.
  if (run.finished) g_source_remove(timeout);
  g_main_loop_unref(run.loop);
  gtk_widget_destroy(window);
  return run;
}

// The two commands name their argument differently, `path` here and `url` for the opener, so a
// message also shows which script sent it.
Json shell(const std::string& path) { return {{"cmd", "plugin:shell|open"}, {"args", {{"path", path}}}}; }
Json opener(const std::string& url) { return {{"cmd", "plugin:opener|open_url"}, {"args", {{"url", url}}}}; }

TEST(OpenerLinkScripts, SendExternalLinksToTheDesktopOnce) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
  const PageRun run = run_page();
  ASSERT_TRUE(run.finished) << "the page did not finish its clicks";

  struct Case {
    const char* id;
    // The exact list in order, so a click answered by both scripts would fail. "blank-ctrl" meets
    // the conditions of both and still expects one message.
    std::vector<Json> sent;
    // Taken by the driver's window listener, which is added after the injected scripts and so sees
    // what they did to the event.
    bool cancelled;
  };
  const Case cases[] = {
      // body-level script: target "_blank" and an http(s), mailto or tel address
      {"blank-https", {shell("https://example.com/a")}, true},
      {"blank-mailto", {shell("mailto:x@example.com")}, true},
      {"blank-tel", {shell("tel:+4412345")}, true},
      {"blank-ftp", {}, false},
      {"blank-js", {}, false},
      {"blank-same-origin", {shell("http://localhost/local")}, true},
      {"blank-inner", {shell("https://example.com/span")}, true},
      {"blank-ctrl", {shell("https://example.com/a")}, true},  // the opener skips what the shell handled
      // window-level script: Ctrl/Shift clicks on links to another origin
      {"plain", {}, false},
      {"ctrl", {opener("https://example.com/b")}, true},
      {"shift", {opener("https://example.com/b")}, true},
      {"ctrl-alt", {}, false},
      {"ctrl-meta", {}, false},
      {"ctrl-middle", {}, false},
      {"ctrl-same-origin", {}, false},
      {"ctrl-tel", {opener("tel:+4412345")}, true},
      {"shift-mailto", {opener("mailto:x@example.com")}, true},
      {"ctrl-ftp", {}, false},
      {"ctrl-handled", {}, true},  // cancelled by the page itself: skipped
      {"no-link", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto it = run.messages.find(c.id);
    // Fails for a case the driver never announced; without this, a misspelt id would be
    // dereferenced past the end.
    ASSERT_NE(it, run.messages.end());
    // Member order is the page's own; compare the values.
    EXPECT_EQ(nlohmann::json::parse(Json(it->second).dump()), nlohmann::json::parse(Json(c.sent).dump()));
    // The fallback is the opposite of the expected value, so a case missing from the page's report
    // fails instead of passing by chance.
    EXPECT_EQ(run.cancelled.value(c.id, !c.cancelled), c.cancelled);
  }
}

}  // namespace
