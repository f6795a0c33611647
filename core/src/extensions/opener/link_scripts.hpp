#pragma once
// Two page scripts that send clicked external links to the desktop instead of
// navigating the page. Both are added to every page at document start.
//
// kShellLinkScript listens on the document body: a link with target "_blank"
// whose address starts with "http://", "https://", "mailto:" or "tel:" goes to
// "plugin:shell|open" and the page's own navigation is cancelled.
//
// kOpenerLinkScript listens on the window (so it runs after the body's
// listener) and skips clicks already handled (default prevented), clicks with
// another than the primary button and clicks with Meta or Alt held. It acts
// on a link whose target is "_blank" or that is clicked with Ctrl or Shift,
// when the link's origin differs from the page's and its scheme is "http:",
// "https:", "mailto:" or "tel:": the address goes to "plugin:opener|open_url"
// and the navigation is cancelled. At most one of the two acts on a click.
#include <string_view>

namespace ombrix::ext::opener {

inline constexpr std::string_view kShellLinkScript = R"js((function () {
  "use strict";
  var prefixes = ["http://", "https://", "mailto:", "tel:"];
  function linkOf(node) {
    for (var el = node; el; el = el.parentElement) {
      if (el instanceof HTMLAnchorElement) return el;
    }
    return null;
  }
  function send(cmd, args) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.invoke) return;
    var pending = handlers.invoke.postMessage(JSON.stringify({ cmd: cmd, args: args }));
    if (pending && typeof pending.catch === "function") {
      pending.catch(function (err) { console.error("Failed to open link:", err); });
    }
  }
  function onClick(e) {
    var a = linkOf(e.target);
    if (!a || a.target !== "_blank") return;
    var href = a.href;
    if (!prefixes.some(function (p) { return href.indexOf(p) === 0; })) return;
    e.preventDefault();
    send("plugin:shell|open", { path: href });
  }
  function attach() { document.body.addEventListener("click", onClick); }
  if (document.body) attach();
  else document.addEventListener("DOMContentLoaded", attach);
})();
)js";

inline constexpr std::string_view kOpenerLinkScript = R"js((function () {
  "use strict";
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  function linkOf(e) {
    var path = typeof e.composedPath === "function" ? e.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) return path[i];
    }
    return null;
  }
  function send(cmd, args) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.invoke) return;
    var pending = handlers.invoke.postMessage(JSON.stringify({ cmd: cmd, args: args }));
    if (pending && typeof pending.catch === "function") {
      pending.catch(function (err) { console.error("Failed to open link:", err); });
    }
  }
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = linkOf(e);
    if (!a || !a.href) return;
    var url;
    try { url = new URL(a.href); } catch (err) { return; }
    // An opaque origin ("null": mailto, tel) never equals the page's.
    var sameOrigin = url.origin !== "null" && url.origin === window.location.origin;
    if (sameOrigin || schemes.indexOf(url.protocol) < 0) return;
    if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    e.preventDefault();
    send("plugin:opener|open_url", { url: url.href });
  });
})();
)js";

}  // namespace ombrix::ext::opener
