#pragma once
// Which window may call which extension operation, and the URL scopes that
// narrow some of them. Fixed at build time; core commands are never checked.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ombrix::fw {

struct UrlScope {
  std::vector<std::string> allow;  // glob patterns: "*" and "**" stand for any run of characters
  std::vector<std::string> deny;
};

struct Grant {
  std::string origin;                // the page origin it applies to
  std::vector<std::string> windows;  // window labels, matched exactly
  std::optional<int> scope;          // command scope number
};

struct PermissionTables {
  std::map<std::string, std::vector<Grant>, std::less<>> allow;  // "plugin:sql|execute" -> grants
  std::map<std::string, std::vector<Grant>, std::less<>> deny;
  std::map<int, UrlScope> command_scopes;
  std::map<std::string, UrlScope, std::less<>> global_scopes;  // extension name -> scope
};

// The scopes a call brings to its extension: its grant's command scopes and the
// extension's global scope.
struct Admission {
  std::vector<UrlScope> scopes;
};

// "Command {} not allowed by ACL" when no grant matches the window and origin.
Result<Admission> admit(const PermissionTables& tables, std::string_view op, std::string_view window,
                        std::string_view origin);

bool glob_match(std::string_view pattern, std::string_view text);

// A URL passes when it matches an allow entry of some scope and no deny entry of any.
bool url_in_scopes(const std::vector<UrlScope>& scopes, std::string_view url);

}  // namespace ombrix::fw
