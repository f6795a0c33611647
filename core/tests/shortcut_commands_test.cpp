// The shortcut commands on a recorded desktop: which texts are shortcuts,
// registering a configuration, refusals and their report, and what the
// record of registered shortcuts says afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <stdexcept>

#include "shortcuts/actions.hpp"
#include "shortcuts/shortcut_state.hpp"
#include "support/shortcut_desktop.hpp"

using namespace ombrix;
using test::ShortcutDesktop;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

Json binding(const std::string& action, const std::string& key, bool enabled = true) {
  return {{"action", action}, {"key", key}, {"enabled", enabled}};
}

Json config_of(std::initializer_list<std::pair<std::string, std::string>> keys) {
  Json bindings = Json::object();
  for (const auto& [action, key] : keys) bindings[action] = binding(action, key);
  return {{"bindings", bindings}};
}

// What the default configuration registers, as get_registered_shortcuts
// answers it (by name): each built-in action under its own name, the move
// action once per arrow key.
const std::string kDefaultRegistered = [] {
  std::map<std::string, std::string> registered;
  for (const auto& a : shortcuts::kBuiltinActions) {
    const std::string name(a.name), key(a.default_key);
    if (name != "move_window") {
      registered[name] = key;
      continue;
    }
    for (const char* direction : {"up", "down", "left", "right"})
      registered[name + "_" + direction] = key + "+" + direction;
  }
  Json answer = Json::object();
  for (const auto& [name, key] : registered) answer[name] = key;
  return answer.dump();
}();

// The shortcuts the desktop holds for us, spelled as the record spells them.
std::set<ext::global_shortcut::Shortcut> grabs_of(const Json& registered) {
  std::set<ext::global_shortcut::Shortcut> out;
  for (const auto& [action, text] : registered.items()) out.insert(ShortcutDesktop::keys(text.get<std::string>()));
  return out;
}

// Every key name a shortcut may end with.
std::vector<std::string> every_key_name() {
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'z'; ++c) names.insert(names.end(), {std::string(1, c), std::string("key") + c});
  for (char c = '0'; c <= '9'; ++c)
    names.insert(names.end(),
                 {std::string(1, c), std::string("digit") + c, std::string("num") + c, std::string("numpad") + c});
  for (int f = 1; f <= 24; ++f) names.push_back("f" + std::to_string(f));
  for (const char* n : {"`",
                        "\\",
                        "[",
                        "]",
                        ",",
                        "-",
                        ".",
                        "'",
                        ";",
                        "/",
                        "=",
                        "backquote",
                        "backslash",
                        "bracketleft",
                        "bracketright",
                        "comma",
                        "minus",
                        "period",
                        "quote",
                        "semicolon",
                        "slash",
                        "equal",
                        "up",
                        "arrowup",
                        "down",
                        "arrowdown",
                        "left",
                        "arrowleft",
                        "right",
                        "arrowright",
                        "enter",
                        "space",
                        "tab",
                        "backspace",
                        "delete",
                        "insert",
                        "home",
                        "end",
                        "pageup",
                        "pagedown",
                        "esc",
                        "escape",
                        "capslock",
                        "numlock",
                        "scrolllock",
                        "printscreen",
                        "pause",
                        "pausebreak",
                        "numadd",
                        "numplus",
                        "numpadadd",
                        "numpadplus",
                        "numdecimal",
                        "numpaddecimal",
                        "numdivide",
                        "numpaddivide",
                        "numenter",
                        "numpadenter",
                        "numequal",
                        "numpadequal",
                        "nummultiply",
                        "numpadmultiply",
                        "numsubtract",
                        "numpadsubtract",
                        "volumeup",
                        "audiovolumeup",
                        "volumedown",
                        "audiovolumedown",
                        "volumemute",
                        "audiovolumemute",
                        "mediaplay",
                        "mediapause",
                        "mediaplaypause",
                        "mediastop",
                        "mediatracknext",
                        "mediatrackprev",
                        "mediatrackprevious"})
    names.push_back(n);
  return names;
}

}  // namespace

TEST(ValidateShortcutKey, AnswersWhetherTheTextIsAShortcutAndLogsWhyNot) {
  ShortcutDesktop h;
  struct Case {
    const char* key;
    bool valid;
    const char* log;  // the line for a refused text
  };
  const Case cases[] = {
      {"Ctrl + Shift + K", true, ""},
      {"f5", true, ""},
      {"alt+num0", true, ""},
      {"CmdOrCtrl+Shift+Enter", true, ""},
      {"ctrl", false, "Invalid shortcut 'ctrl': \"ctrl\" is not recognised as a valid key"},
      {"ctrl+shift", false,
       "Invalid shortcut 'ctrl+shift': Invalid hotkey format: \"ctrl+shift\", an hotkey should have the modifiers "
       "first and only one main key, for example: \"Shift + Alt + K\""},
      {"ctrl++", false, "Invalid shortcut 'ctrl++': Found empty token while parsing hotkey: ctrl++"},
      {"k+ctrl", false, "Invalid shortcut 'k+ctrl': Invalid hotkey format: \"k+ctrl\""},
      {"ctrl+return", false, "Invalid shortcut 'ctrl+return': \"return\" is not recognised as a valid key"},
      {"", false, "Invalid shortcut '': \"\" is not recognised as a valid key"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.call("validate_shortcut_key", {{"key", c.key}}), c.valid ? "true" : "false") << c.key;
    std::string err = testing::internal::GetCapturedStderr();
    if (c.valid)
      EXPECT_EQ(err, "") << c.key;
    else
      EXPECT_THAT(err, HasSubstr(c.log));
  }
  for (const auto& name : every_key_name()) {
    EXPECT_EQ(h.call("validate_shortcut_key", {{"key", "ctrl+alt+" + name}}), "true") << name;
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(h.call("validate_shortcut_key", {{"key", "Super + " + upper}}), "true") << upper;
  }
  EXPECT_EQ(
      h.call("validate_shortcut_key", {{"key", 5}}),
      "error: invalid args `key` for command `validate_shortcut_key`: invalid type: integer `5`, expected a string");
}

TEST(UpdateShortcuts, TheDefaultConfigurationRegistersTwelveAndAllDisabledNone) {
  ShortcutDesktop h;
  EXPECT_EQ(h.call("check_shortcuts_registered"), "false");
  EXPECT_EQ(h.call("get_registered_shortcuts"), "{}");

  testing::internal::CaptureStderr();
  EXPECT_EQ(h.update(test::default_shortcuts_config()), "null");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Updating shortcuts with 9 bindings\n"));
  EXPECT_THAT(err, HasSubstr("Registered shortcut: move_window_left -> ctrl+left\n"));
  EXPECT_EQ(Json::parse(kDefaultRegistered).size(), 12U);
  EXPECT_EQ(h.call("get_registered_shortcuts"), kDefaultRegistered);
  EXPECT_EQ(h.call("check_shortcuts_registered"), "true");
  EXPECT_EQ(h.desktop->grabbed, grabs_of(Json::parse(kDefaultRegistered)));
  EXPECT_THAT(h.take_events(), ElementsAre());

  // The same configuration again: released and grabbed anew, nothing refused.
  EXPECT_EQ(h.update(test::default_shortcuts_config()), "null");
  EXPECT_EQ(h.desktop->grabbed.size(), 12u);

  Json off = test::default_shortcuts_config();
  for (auto& [action, b] : off["bindings"].items()) b["enabled"] = false;
  off["bindings"]["custom"] = binding("custom", "");  // enabled, but no key
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.update(off), "null");
  err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Unregistered shortcut: toggle_window -> ctrl+backslash\n"));
  EXPECT_EQ(h.call("get_registered_shortcuts"), "{}");
  EXPECT_EQ(h.call("check_shortcuts_registered"), "false");
  EXPECT_TRUE(h.desktop->grabbed.empty());
}

TEST(UpdateShortcuts, TheMoveKeyIsTrimmedAndJoinedToEachArrow) {
  ShortcutDesktop h;
  EXPECT_EQ(h.update(config_of({{"move_window", " ctrl + shift "}})), "null");
  EXPECT_EQ(h.call("get_registered_shortcuts"),
            R"({"move_window_down":"ctrl + shift+down","move_window_left":"ctrl + shift+left",)"
            R"("move_window_right":"ctrl + shift+right","move_window_up":"ctrl + shift+up"})");
  // A blank move key is left out; other keys are kept exactly as sent.
  EXPECT_EQ(h.update(config_of({{"move_window", "   "}, {"screenshot", " Ctrl + Shift + S"}})), "null");
  EXPECT_EQ(h.call("get_registered_shortcuts"), R"({"screenshot":" Ctrl + Shift + S"})");
}

TEST(UpdateShortcuts, AMoveKeyThatDoesNotParseChangesNothing) {
  ShortcutDesktop h;
  ASSERT_EQ(h.update(test::default_shortcuts_config()), "null");
  auto grabbed = h.desktop->grabbed;
  h.press("ctrl+up");  // a move is running
  auto moved = h.main_position();
  struct Case {
    const char* key;
    const char* error;
  };
  const Case cases[] = {
      {"ctrl+k",
       "Invalid shortcut 'ctrl+k+up' for move_window: Invalid hotkey format: \"ctrl+k+up\", an hotkey should have the "
       "modifiers first and only one main key, for example: \"Shift + Alt + K\""},
      {"ctrl+", "Invalid shortcut 'ctrl++up' for move_window: Found empty token while parsing hotkey: ctrl++up"},
      {"hyper",
       "Invalid shortcut 'hyper+up' for move_window: Invalid hotkey format: \"hyper+up\", an hotkey should "
       "have the modifiers first and only one main key, for example: \"Shift + Alt + K\""},
  };
  for (const auto& c : cases) {
    Json config = test::default_shortcuts_config();
    config["bindings"]["move_window"]["key"] = c.key;
    config["bindings"]["screenshot"]["key"] = "alt+s";  // would change, but the call stops first
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.update(config), std::string("error: ") + c.error);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(std::string(c.error) + "\n"));
    EXPECT_EQ(h.call("get_registered_shortcuts"), kDefaultRegistered);
    EXPECT_EQ(h.desktop->grabbed, grabbed);
  }
  h.host->advance(std::chrono::milliseconds(16));
  EXPECT_EQ(h.main_position().y, moved.y - 12);  // the held move goes on
}

TEST(UpdateShortcuts, RefusalsAreReportedInTheConfigurationsOrder) {
  ShortcutDesktop h;
  h.desktop->held_elsewhere = {ShortcutDesktop::keys("ctrl+shift+s"), ShortcutDesktop::keys("ctrl+backslash")};
  Json config = config_of({{"toggle_dashboard", "ctrl+shift+d"},
                           {"screenshot", "ctrl+shift+s"},
                           {"focus_input", "ctrl+shift+i"},
                           {"toggle_window", "ctrl+backslash"}});
  const std::string refused = "This shortcut is already registered by another program";
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.update(config), "error: Some shortcuts could not be registered: screenshot (ctrl+shift+s) - " + refused +
                                  "; toggle_window (ctrl+backslash) - " + refused);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Failed to register screenshot shortcut: " + refused));
  EXPECT_THAT(h.take_events(), ElementsAre("shortcut-registration-error "
                                           R"([["screenshot","ctrl+shift+s",")" +
                                           refused + R"("],["toggle_window","ctrl+backslash",")" + refused + R"("]])"));
  EXPECT_EQ(h.call("get_registered_shortcuts"), R"({"focus_input":"ctrl+shift+i","toggle_dashboard":"ctrl+shift+d"})");
  EXPECT_EQ(h.desktop->grabbed, grabs_of(Json::parse(h.call("get_registered_shortcuts"))));

  // The order follows the configuration, whichever way round it is written.
  Json reversed = config_of({{"toggle_window", "ctrl+backslash"}, {"screenshot", "ctrl+shift+s"}});
  EXPECT_EQ(h.update(reversed), "error: Some shortcuts could not be registered: toggle_window (ctrl+backslash) - " +
                                    refused + "; screenshot (ctrl+shift+s) - " + refused);
  EXPECT_EQ(h.call("get_registered_shortcuts"), "{}");
  EXPECT_TRUE(h.desktop->grabbed.empty());

  // Without "main" there is no event; the answer is the same.
  h.take_events();
  ASSERT_TRUE(h.host->destroy("main"));
  EXPECT_THAT(h.update(reversed), HasSubstr("error: Some shortcuts could not be registered: toggle_window"));
  EXPECT_THAT(h.take_events(), ElementsAre());
}

TEST(UpdateShortcuts, OneCombinationForTwoActionsRegistersOnceAndBadKeysAreSkipped) {
  ShortcutDesktop h;
  Json config = config_of({{"screenshot", "ctrl+shift+plus"},
                           {"my_action", "Shift+Ctrl+D"},
                           {"toggle_dashboard", "ctrl+shift+d"},
                           {"focus_input", "ctrl+shift+i"}});
  config["bindings"]["focus_input"]["action"] = "something_else";  // the member's name counts
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.update(config),
            "error: Some shortcuts could not be registered: toggle_dashboard (ctrl+shift+d) - This shortcut is already "
            "registered for action 'my_action'");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Skipping invalid shortcut 'ctrl+shift+plus' for action 'screenshot': \"plus\" is not "
                        "recognised as a valid key\n"));
  EXPECT_EQ(h.call("get_registered_shortcuts"), R"({"focus_input":"ctrl+shift+i","my_action":"Shift+Ctrl+D"})");
  EXPECT_THAT(h.take_events(), ElementsAre(HasSubstr(R"([["toggle_dashboard","ctrl+shift+d",)")));
}

TEST(UpdateShortcuts, TwoOfOurActionsOnOneCombinationAreReportedAsTheirConflict) {
  ShortcutDesktop h;
  // The same combination however it is spelled, and through the move key.
  EXPECT_EQ(
      h.update(config_of({{"screenshot", "ctrl+shift+s"},
                          {"move_window", "alt"},
                          {"toggle_window", "Shift + Ctrl + S"},
                          {"my_action", "alt+up"}})),
      "error: Some shortcuts could not be registered: toggle_window (Shift + Ctrl + S) - This shortcut is already "
      "registered for action 'screenshot'; my_action (alt+up) - This shortcut is already registered for action "
      "'move_window_up'");
  EXPECT_THAT(
      h.take_events(),
      ElementsAre(
          R"(shortcut-registration-error [["toggle_window","Shift + Ctrl + S","This shortcut is already registered for action )"
          R"('screenshot'"],["my_action","alt+up","This shortcut is already registered for action )"
          R"('move_window_up'"]])"));
  auto registered = Json::parse(h.call("get_registered_shortcuts"));
  EXPECT_EQ(registered["screenshot"], "ctrl+shift+s");
  EXPECT_EQ(registered["move_window_up"], "alt+up");
  EXPECT_FALSE(registered.contains("toggle_window"));
  EXPECT_EQ(h.desktop->grabbed, grabs_of(registered));
}

TEST(UpdateShortcuts, AConfigurationTooLargeToRegisterIsRefusedAndChangesNothing) {
  ShortcutDesktop h;
  ASSERT_EQ(h.update(test::default_shortcuts_config()), "null");
  const std::string prefix = "error: invalid args `config` for command `update_shortcuts`: ";
  auto many = [](std::size_t n) {
    Json bindings = Json::object();
    for (std::size_t i = 0; i < n; ++i) {
      const std::string action = "custom_" + std::to_string(i);
      bindings[action] = binding(action, "ctrl+alt+f" + std::to_string(i % 24 + 1), i < 24);
    }
    return Json{{"bindings", bindings}};
  };
  struct Case {
    Json config;
    std::string reason;
  };
  const Case cases[] = {
      {many(5000), "a shortcut configuration holds at most 128 bindings, this one holds 5000"},
      {many(129), "a shortcut configuration holds at most 128 bindings, this one holds 129"},
      {config_of({{"screenshot", "ctrl+" + std::string(100'000, 'k')}}),
       "a shortcut key is at most 256 bytes long, this one is 100005"},
      {config_of({{"screenshot", std::string(251, ' ') + "ctrl+k"}}),
       "a shortcut key is at most 256 bytes long, this one is 257"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(h.update(c.config), prefix + c.reason);
    EXPECT_EQ(h.call("get_registered_shortcuts"), kDefaultRegistered);
  }
  // At the limits the configuration is taken.
  EXPECT_EQ(h.update(many(128)), "null");
  EXPECT_EQ(Json::parse(h.call("get_registered_shortcuts")).size(), 24u);
  EXPECT_EQ(h.update(config_of({{"screenshot", std::string(250, ' ') + "ctrl+k"}})), "null");
  EXPECT_EQ(Json::parse(h.call("get_registered_shortcuts")).size(), 1u);
}

TEST(UpdateShortcuts, AnActionIsRegisteredOnceEvenWhenBoundTwice) {
  // "move_window_up" bound directly and through the move key: one grab, the
  // first in the configuration, so every grab stays in the record.
  ShortcutDesktop h;
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.update(config_of({{"move_window_up", "alt+up"}, {"move_window", "ctrl"}})), "null");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Skipping shortcut 'ctrl+up' for action 'move_window_up': the action is already bound\n"));
  auto registered = Json::parse(h.call("get_registered_shortcuts"));
  EXPECT_EQ(registered["move_window_up"], "alt+up");
  EXPECT_EQ(registered.size(), 4u);
  EXPECT_EQ(h.desktop->grabbed, grabs_of(registered));
  EXPECT_EQ(h.update(config_of({})), "null");
  EXPECT_TRUE(h.desktop->grabbed.empty());
}

TEST(UpdateShortcuts, AConfigurationTheReaderRefusesChangesNothing) {
  ShortcutDesktop h;
  ASSERT_EQ(h.update(test::default_shortcuts_config()), "null");
  const std::string prefix = "error: invalid args `config` for command `update_shortcuts`: ";
  struct Case {
    Json config;
    std::string reason;
  };
  const Case cases[] = {
      {Json::parse(R"({"customActions": []})"), "missing field `bindings`"},
      {Json::parse(R"({"bindings": []})"), "invalid type: sequence, expected a map"},
      {Json::parse(R"({"bindings": {"screenshot": {"key": "alt+s", "enabled": true}}})"), "missing field `action`"},
      {Json::parse(R"({"bindings": {"screenshot": {"action": "screenshot", "key": "alt+s", "enabled": "yes"}}})"),
       "invalid type: string \"yes\", expected a boolean"},
      {Json::parse(R"({"bindings": {"screenshot": ["screenshot", "alt+s"]}})"),
       "invalid length 2, expected struct ShortcutBinding with 3 elements"},
      {Json::parse(R"([{}, 1])"), "invalid length 2, expected fewer elements in array"},
      {Json::parse(R"("bindings")"), "invalid type: string \"bindings\", expected struct ShortcutsConfig"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.update(c.config), prefix + c.reason) << c.config.dump();
    EXPECT_EQ(h.call("get_registered_shortcuts"), kDefaultRegistered);
  }
  EXPECT_EQ(h.call("update_shortcuts"), prefix + "command update_shortcuts missing required key config");

  // Arrays of the field values are records too.
  EXPECT_EQ(h.update(Json::parse(R"([{"screenshot": ["screenshot", "alt+s", true]}])")), "null");
  EXPECT_EQ(h.call("get_registered_shortcuts"), R"({"screenshot":"alt+s"})");
}

TEST(UpdateShortcuts, AFailedUnregisterIsLoggedAndTheUpdateGoesOn) {
  ShortcutDesktop h;
  ASSERT_EQ(h.update(config_of({{"screenshot", "ctrl+shift+s"}})), "null");
  h.desktop->fail_ungrab = "the server went away";
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.update(config_of({{"focus_input", "ctrl+shift+i"}})), "null");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to unregister shortcut ctrl+shift+s: the server went away\n"));
  EXPECT_EQ(h.call("get_registered_shortcuts"), R"({"focus_input":"ctrl+shift+i"})");
}

TEST(ShortcutLocks, APoisonedRecordIsUsedAsItWasLeftWithALogLine) {
  ShortcutDesktop h;
  ASSERT_EQ(h.update(config_of({{"screenshot", "ctrl+shift+s"}})), "null");
  auto& state = h.app.state<shortcuts::RegisteredShortcuts>();
  try {
    // Held while the exception leaves, which poisons the state.
    auto lock = state.shortcuts.lock_even_if_poisoned();  // NOLINT(clang-analyzer-deadcode.DeadStores)
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {}
  ASSERT_TRUE(state.shortcuts.poisoned());

  struct Case {
    const char* command;
    Json args;
    const char* answer;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"get_registered_shortcuts",
       Json::object(),
       R"({"screenshot":"ctrl+shift+s"})",
       {"Mutex poisoned in get_registered_shortcuts, recovering...\n"}},
      {"check_shortcuts_registered",
       Json::object(),
       "true",
       {"Mutex poisoned in check_shortcuts_registered, recovering...\n"}},
      {"update_shortcuts",
       {{"config", config_of({{"focus_input", "ctrl+shift+i"}})}},
       "null",
       {"Mutex poisoned in unregister_all_shortcuts, recovering...\n",
        "Unregistered shortcut: screenshot -> ctrl+shift+s\n", "Mutex poisoned in update_shortcuts, recovering...\n"}},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(h.call(c.command, c.args), c.answer);
    std::string err = testing::internal::GetCapturedStderr();
    for (auto line : c.lines) EXPECT_THAT(err, HasSubstr(line)) << c.command;
  }
  testing::internal::CaptureStderr();
  h.tap("ctrl+shift+i");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Mutex poisoned in handler, recovering...\n"));
  EXPECT_THAT(h.take_events(), ElementsAre("focus-text-input {}"));
}
