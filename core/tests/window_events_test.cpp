// Close requests and destroyed windows reach the event bus's native
// listeners, and a destroyed window's page stops listening.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/app.hpp"
#include "framework/headless/headless_host.hpp"

using namespace ombrix;
using testing::ElementsAre;

namespace {

struct Heard {
  std::vector<std::string> lines;
  std::vector<fw::ScopedListener> listeners;
  explicit Heard(fw::App& app) {
    for (const char* name : {fw::kWindowCloseRequested, fw::kWindowDestroyed})
      listeners.emplace_back(app.events(), app.events().listen(name, [this, name](const Json& payload) {
        lines.push_back(std::string(name) + " " + payload.dump());
      }));
  }
};

fw::WindowDef window(std::string label, bool close_hides = false, bool closable = true) {
  fw::WindowDef def;
  def.label = std::move(label);
  def.close_hides = close_hides;
  def.closable = closable;
  return def;
}

}  // namespace

TEST(WindowEvents, CloseRequestsAndDestroyedWindowsReachNativeListeners) {
  auto owned = std::make_unique<fw::HeadlessHost>();
  fw::HeadlessHost& host = *owned;
  fw::App app(std::move(owned), {});
  Heard heard(app);
  ASSERT_TRUE(host.create_window(window("dashboard", /*close_hides=*/true)));
  ASSERT_TRUE(host.create_window(window("capture-overlay-0", false, /*closable=*/false)));
  ASSERT_TRUE(host.create_window(window("other")));
  ASSERT_TRUE(host.show("dashboard"));

  // A window that hides on close stays; one that refuses stays shown; the others go.
  EXPECT_TRUE(host.request_close("dashboard"));
  EXPECT_TRUE(host.has_window("dashboard"));
  EXPECT_FALSE(host.window("dashboard")->visible);
  EXPECT_TRUE(host.request_close("capture-overlay-0"));
  EXPECT_TRUE(host.has_window("capture-overlay-0"));
  EXPECT_TRUE(host.request_close("other"));
  EXPECT_FALSE(host.has_window("other"));
  ASSERT_TRUE(host.destroy("capture-overlay-0"));

  EXPECT_THAT(heard.lines,
              ElementsAre(R"(window-close-requested {"label":"dashboard"})",
                          R"(window-close-requested {"label":"capture-overlay-0"})",
                          R"(window-close-requested {"label":"other"})", R"(window-destroyed {"label":"other"})",
                          R"(window-destroyed {"label":"capture-overlay-0"})"));
}

TEST(WindowEvents, ADestroyedWindowsPageListensToNothingMore) {
  auto owned = std::make_unique<fw::HeadlessHost>();
  fw::HeadlessHost& host = *owned;
  fw::App app(std::move(owned), {});
  ASSERT_TRUE(host.create_window(window("capture-overlay-0")));
  app.events().page_listen("capture-overlay-0", "captured-selection");
  ASSERT_TRUE(host.destroy("capture-overlay-0"));
  // A new window under the same label has a new page, which has not asked for the event.
  ASSERT_TRUE(host.create_window(window("capture-overlay-0")));
  app.emit("captured-selection", "png");
  host.pump();
  EXPECT_TRUE(host.events().empty());
}
