/*
 * Builds the web context and settings that views are made with, and answers requests for the app's
 * own scheme from the asset table. Each request passes an origin check and an asset lookup; a miss
 * in either ends it with a not-found error, and a hit becomes a 200 response streamed from memory.
 * The PageServer is reached through a bare pointer registered with the scheme.
 */
#include "framework/gtk/web_context.hpp"

#include "framework/gtk/downloads.hpp"
#include "framework/gtk/web_settings.hpp"

namespace ombrix::fw {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const std::string& text) {
  GErrorHandle err(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, err.get());
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<const PageServer*>(data);
  if (origin_of(webkit_uri_scheme_request_get_uri(request)) != server.origin) {
    finish_not_found(request, "unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = lookup_asset(server.assets, path ? path : "/");
  drop_blob_pages(server.assets);
  if (!asset) {
    finish_not_found(request, asset.error());
    return;
  }
  // WebKit may read the body after this function has returned, so the bytes move into a heap
  // string that the GBytes owns and deletes with its last reference. Only `bytes` is moved out of
  // the asset; its mime and key are still read below.
  auto* bytes = new std::string(std::move(asset->bytes));
  Handle<GBytes, g_bytes_unref> body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, bytes));
  GObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectHandle<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  std::string mime = asset->mime;
  // "text/html" becomes "text/html; charset=utf-8"; other types, such as "image/png", are sent
  // unchanged.
  if (mime.starts_with("text/")) mime += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  // This tests the key of the asset that was found, not the requested path, so another path that
  // the lookup resolves to the index page gets the policy too.
  if (asset->key == "/index.html" && !server.content_security_policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", server.content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::string origin_of(const char* uri) {
  if (!uri) return {};
  std::string_view u(uri);
  auto scheme_end = u.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto host_end = u.find_first_of("/?#", scheme_end + 3);
  return std::string(u.substr(0, host_end));
}

WebContext make_web_context(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir,
                            const std::string& scheme, const PageServer* server) {
  // Errors are collected in `ec` and ignored: a folder that cannot be created does not stop the
  // start.
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  std::filesystem::create_directories(cache_dir, ec);
  GObjectHandle<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  WebContext web;
  web.context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  apply_context_settings(web.context.get());
  // No destroy function is given, so the context never frees the server.
  webkit_web_context_register_uri_scheme(web.context.get(), scheme.c_str(), serve_page, const_cast<PageServer*>(server),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web.context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  route_downloads(web.context.get());
  web.settings.reset(webkit_settings_new());
  apply_web_settings(web.settings.get());
  return web;
}

}  // namespace ombrix::fw
