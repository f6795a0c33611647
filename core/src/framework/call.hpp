#pragma once
// One call from a page, as the host delivers it to the router.
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "framework/reply.hpp"

namespace ombrix::fw {

struct RawBytes {
  std::vector<unsigned char> data;
};

using CallArgs = std::variant<Json, RawBytes>;

inline constexpr std::string_view kOwnOrigin = "ombrix://localhost";

struct Call {
  std::string name;    // "get_app_version", "plugin:sql|execute"
  CallArgs args;       // normally a JSON object
  std::string window;  // label of the window hosting the calling page (known to the host, never from the page)
  std::string origin;  // origin of the calling page
  Reply reply;
};

// Arguments as a JSON object: any other value counts as an object without members.
inline const Json& args_object(const CallArgs& a) {
  static const Json empty = Json::object();
  if (auto* j = std::get_if<Json>(&a); j && j->is_object()) return *j;
  return empty;
}

}  // namespace ombrix::fw
