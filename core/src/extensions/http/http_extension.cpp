/*
 * Registers the four page operations of the bridge on one FetchEngine. A fetch call is checked
 * first and answered with what the engine's start returns; the other three name their request by
 * the `rid` argument. Bad arguments are answered at once, while engine results are answered from a
 * callback.
 */
#include "extensions/http/http_extension.hpp"

#include <memory>

#include "base/result.hpp"
#include "extensions/http/base64.hpp"
#include "extensions/http/fetch_request.hpp"
#include "framework/args.hpp"

namespace ombrix::ext::http {
namespace {

// Headers go out as an array of pairs, not an object, so repeated names such as two set-cookie
// fields both survive in the order received.
Json head_json(const ResponseHead& head) {
  Json headers = Json::array();
  for (const auto& [name, value] : head.headers) headers.push_back(Json::array({name, value}));
  return {
      {"status", head.status}, {"statusText", head.status_text}, {"url", head.url}, {"headers", std::move(headers)}};
}

// A body may hold any bytes but a JSON string only text, hence the base64.
Json chunk_json(const BodyChunk& chunk) { return {{"data", base64_encode(chunk.data)}, {"done", chunk.done}}; }

Result<std::uint64_t> read_rid(const fw::Call& call) {
  return args::required<std::uint64_t>(call, "rid", args::as_u64);
}

}  // namespace

void register_http(fw::App& app) { register_http(app, HttpLimits{}); }

void register_http(fw::App& app, const HttpLimits& limits) {
  // Shared by the four operations; it lives as long as they are registered.
  auto engine = std::make_shared<FetchEngine>(limits);

  app.add_extension_op("plugin:http|fetch", [engine](fw::App&, fw::ExtensionCall c) {
    auto request = read_fetch_request(c.call, c.scopes);
    if (!request) return c.call.reply.err(request.error());
    // Both arguments are moved, so neither may be used after this line; a redirect target needs
    // the scopes too.
    c.call.reply.ok(engine->start(std::move(*request), std::move(c.scopes)));
  });

  app.add_extension_op("plugin:http|fetch_send", [engine](fw::App&, fw::ExtensionCall c) {
    auto rid = read_rid(c.call);
    if (!rid) return c.call.reply.err(rid.error());
    // The callback keeps its own copy of the reply, because `c` is gone once this handler returns.
    engine->head(*rid, [reply = c.call.reply](Result<ResponseHead> head) {
      if (head)
        reply.ok(head_json(*head));
      else
        reply.err(std::move(head.error()));
    });
  });

  app.add_extension_op("plugin:http|fetch_read_body", [engine](fw::App&, fw::ExtensionCall c) {
    auto rid = read_rid(c.call);
    if (!rid) return c.call.reply.err(rid.error());
    engine->read(*rid, [reply = c.call.reply](Result<BodyChunk> chunk) {
      if (chunk)
        reply.ok(chunk_json(*chunk));
      else
        reply.err(std::move(chunk.error()));
    });
  });

  app.add_extension_op("plugin:http|fetch_cancel", [engine](fw::App&, fw::ExtensionCall c) {
    auto rid = read_rid(c.call);
    if (!rid) return c.call.reply.err(rid.error());
    engine->cancel(*rid, [reply = c.call.reply] { reply.ok(nullptr); });
  });
}

}  // namespace ombrix::ext::http
