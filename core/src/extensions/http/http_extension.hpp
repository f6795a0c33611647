#pragma once
// The HTTP fetch bridge: pages send HTTP requests through the core
// ("plugin:http|fetch", "|fetch_send", "|fetch_read_body", "|fetch_cancel").
// Only http and https, redirects followed only within the same origin, the URL
// checked against the grant's scope exactly as it is sent, header names and
// values that could split the request refused, TLS verified. Nothing of
// headers, bodies or queries is logged.
#include "extensions/http/fetch_engine.hpp"
#include "framework/app.hpp"

namespace ombrix::ext::http {

void register_http(fw::App& app);
void register_http(fw::App& app, const HttpLimits& limits);

}  // namespace ombrix::ext::http
