// Which permission requests of a page are granted: audio capture and device
// listing for our own origin, nothing else.
#include <gtest/gtest.h>

#include "framework/gtk/media_access.hpp"

using ombrix::fw::permission_granted;
using ombrix::fw::PermissionAsk;
using Kind = PermissionAsk::Kind;

// Every row is a plain value handed straight to permission_granted, so the decision is tested
// without a web view. The three flags stand for audio, camera and screen, as the row names show.
TEST(MediaAccess, GrantsOnlyAudioCaptureAndDeviceListingToOurOrigin) {
  struct Case {
    const char* what;
    PermissionAsk ask;
    bool granted;
  };
  // A request is judged as a whole: the microphone alone is granted, but adding the camera or the
  // screen refuses all of it. The look-alike host begins with our complete origin, so a prefix
  // comparison would let it in, and the other host of our scheme would pass a check of the scheme
  // alone.
  const Case cases[] = {
      {"microphone", {Kind::user_media, true, false, false, "ombrix://localhost"}, true},
      {"device list", {Kind::device_info, false, false, false, "ombrix://localhost"}, true},
      {"camera", {Kind::user_media, false, true, false, "ombrix://localhost"}, false},
      {"microphone with camera", {Kind::user_media, true, true, false, "ombrix://localhost"}, false},
      {"screen", {Kind::user_media, false, false, true, "ombrix://localhost"}, false},
      {"screen with its sound", {Kind::user_media, true, false, true, "ombrix://localhost"}, false},
      {"nothing named", {Kind::user_media, false, false, false, "ombrix://localhost"}, false},
      {"other kinds (location, notifications, ...)", {Kind::other, false, false, false, "ombrix://localhost"}, false},
      {"microphone for a web site", {Kind::user_media, true, false, false, "https://example.com"}, false},
      {"device list for a web site", {Kind::device_info, false, false, false, "https://example.com"}, false},
      {"microphone for another host of our scheme", {Kind::user_media, true, false, false, "ombrix://evil"}, false},
      {"microphone for a look-alike host", {Kind::user_media, true, false, false, "ombrix://localhost.evil"}, false},
      {"microphone without a page", {Kind::user_media, true, false, false, ""}, false},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rest.
  for (const auto& c : cases) EXPECT_EQ(permission_granted(c.ask), c.granted) << c.what;
}
