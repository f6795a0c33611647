/*
 * Decides which permission requests of a page are granted and turns on audio capture in the web
 * view settings. A request signal on a guarded view is first reduced to a plain PermissionAsk,
 * then judged by permission_granted, and the verdict is given back to WebKit on the spot. The
 * policy function touches no WebKit object, so it can be exercised with hand-made values. Settings
 * and guard are separate steps: the settings make capture possible, the guard decides who gets it.
 */
#include "framework/gtk/media_access.hpp"

#include <string_view>

#include "base/handle.hpp"
#include "base/log.hpp"
#include "framework/call.hpp"

namespace ombrix::fw {
namespace {

constexpr std::string_view kTag = "ombrix::framework::gtk";

std::string origin_of_view(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  std::string_view u(uri);
  auto scheme_end = u.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto host_end = u.find_first_of("/?#", scheme_end + 3);
  return std::string(u.substr(0, host_end));
}

PermissionAsk describe(WebKitWebView* view, WebKitPermissionRequest* request) {
  PermissionAsk ask;
  // Our pages have no frames (the content-security policy refuses them), so
  // every request comes from the page the view shows.
  ask.origin = origin_of_view(view);
  // A request of neither type keeps the default kind `other`, which permission_granted refuses.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    ask.kind = PermissionAsk::Kind::user_media;
    ask.audio = webkit_user_media_permission_is_for_audio_device(media);
    ask.video = webkit_user_media_permission_is_for_video_device(media);
    ask.display = webkit_user_media_permission_is_for_display_device(media);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    ask.kind = PermissionAsk::Kind::device_info;
  }
  return ask;
}

gboolean permission_request_cb(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  PermissionAsk ask = describe(view, request);
  if (permission_granted(ask)) {
    webkit_permission_request_allow(request);
  } else {
    log::info(kTag, "refused a {} permission request from `{}`", G_OBJECT_TYPE_NAME(request), ask.origin);
    webkit_permission_request_deny(request);
  }
  // TRUE tells WebKit that the request has been dealt with, whichever way it went.
  return TRUE;
}

}  // namespace

bool permission_granted(const PermissionAsk& ask) {
  if (ask.origin != kOwnOrigin) return false;
  switch (ask.kind) {
    case PermissionAsk::Kind::user_media:
      // A request is granted or refused whole: asking for audio and video together fails, and so
      // does one that names no audio.
      return ask.audio && !ask.video && !ask.display;
    case PermissionAsk::Kind::device_info:
      return true;
    case PermissionAsk::Kind::other:
      return false;
  }
  return false;
}

void enable_microphone_capture(WebKitSettings* settings) {
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // By default a page without the keyboard focus waits for it before capture
  // starts; the overlay records while another application has the focus.
  Handle<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
  // Features are found by identifier; if the name is not in the list, the settings stay as they
  // are.
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* f = webkit_feature_list_get(features.get(), i);
    if (std::string_view(webkit_feature_get_identifier(f)) == "GetUserMediaRequiresFocus")
      webkit_settings_set_feature_enabled(settings, f, FALSE);
  }
}

void guard_permissions(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(permission_request_cb), nullptr);
}

}  // namespace ombrix::fw
