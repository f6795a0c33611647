// A page call read from the text the page sends: member order as written, and
// odd characters that cost only themselves, not the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/call_message.hpp"
#include "framework/reply.hpp"

namespace {

using ombrix::Json;
namespace fw = ombrix::fw;

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(CallMessage, MembersKeepTheOrderThePageWrote) {
  auto call = fw::read_call_message(R"({"cmd":"c","args":{"z":1,"a":{"y":2,"b":3},"m":[{"q":1,"c":2}]}})");
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->cmd, "c");
  EXPECT_EQ(keys(call->args), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(keys(call->args["a"]), (std::vector<std::string>{"y", "b"}));
  EXPECT_EQ(keys(call->args["m"][0]), (std::vector<std::string>{"q", "c"}));
  EXPECT_EQ(call->args.dump(), R"({"z":1,"a":{"y":2,"b":3},"m":[{"q":1,"c":2}]})");
}

TEST(CallMessage, ALoneSurrogateBecomesAReplacementCharacter) {
  struct Case {
    const char* what;
    std::string sent;      // the string value as JSON.stringify writes it
    std::string received;  // as UTF-8
  };
  const Case cases[] = {
      {"lone high", R"("a\ud800b")", "a\uFFFDb"},
      {"lone low", R"("a\uDC00b")", "a\uFFFDb"},
      {"high at the end", R"("a\ud83d")", "a\uFFFD"},
      {"high before a plain escape", R"("\ud83d\u0041")", "\uFFFDA"},
      {"two highs", R"("\ud83d\ud83d\ude00")", "\uFFFD\U0001F600"},
      {"low then high", R"("\ude00\ud83d")", "\uFFFD\uFFFD"},
      {"a pair stays", R"("\ud83d\ude00")", "\U0001F600"},
      {"an escaped backslash is no escape", R"("\\ud800")", "\\ud800"},
      {"an escaped backslash, then a lone high", R"("\\\ud800")", "\\\uFFFD"},
      {"a lone high after a long plain text", "\"" + std::string(100000, 'a') + R"(\uD800")",
       std::string(100000, 'a') + "\uFFFD"},
      {"a byte that is not UTF-8 and a lone high", "\"\xFF\\ud800\"", "\uFFFD\uFFFD"},
      {"a byte that is not UTF-8", "\"a\xFF\x62\"", "a\uFFFDb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto call = fw::read_call_message(R"({"cmd":"c","args":{"name":"ok","value":)" + c.sent + "}}");
    ASSERT_TRUE(call.has_value()) << call.error();
    EXPECT_EQ(call->args["name"], "ok");  // the rest of the call is untouched
    EXPECT_EQ(call->args["value"], c.received);
  }
  // Keys are strings too; the text between strings is copied as it is.
  EXPECT_EQ(fw::mend_lone_surrogates(R"({"k\ud800":[1,"\ud800"]} )"), R"({"k\ufffd":[1,"\ufffd"]} )");
}

TEST(CallMessage, WhatIsNoCallIsMalformed) {
  for (const char* text : {"", "null", "[]", R"("cmd")", R"({"args":{}})", R"({"cmd":7})", R"({"cmd":"c",)",
                           R"({"cmd":"c","args":"\x"})"}) {
    SCOPED_TRACE(text);
    auto call = fw::read_call_message(text);
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error(), "malformed call");
  }
  auto bare = fw::read_call_message(R"({"cmd":"get_app_version"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->args, Json::object());
}

// Answers are written as the JSON writer writes them, whichever way a string
// takes: plain text is copied, anything with a character to escape or past
// ASCII goes through the writer.
TEST(AnswerText, SameTextAsTheJsonWriterForEveryKindOfString) {
  const std::string cases[] = {
      "",
      "iVBORw0KGgoAAAANSUhEUgAA+/9=",
      "slash / and DEL \x7f and tilde ~",
      "quote \" inside",
      "backslash \\ inside",
      std::string("nul \0 inside", 12),
      "tab\tnew line\n",
      "\x1f unit separator",
      "caf\xc3\xa9 \xf0\x9f\x98\x80",
      "broken \xc3 UTF-8 \xff",
  };
  for (const auto& s : cases)
    EXPECT_EQ(fw::answer_text(Json(s)), Json(s).dump(-1, ' ', false, Json::error_handler_t::replace)) << s;
  EXPECT_EQ(fw::answer_text(Json::object({{"a", "b"}})), R"({"a":"b"})");
  EXPECT_EQ(fw::answer_text(nullptr), "null");
}

}  // namespace
