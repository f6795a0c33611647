/*
 * Decides whether a window at a page origin may run an operation, and collects the URL scopes that
 * go with the permission. A matching deny grant is looked for first and wins over any allow grant;
 * an operation without a matching allow grant is refused. URLs are then judged against the
 * collected scopes by wildcard patterns, again with deny winning.
 */
#include "framework/permissions.hpp"

#include <algorithm>

#include "base/result.hpp"

namespace ombrix::fw {

bool glob_match(std::string_view p, std::string_view t) {
  // Iterative wildcard match; runs of '*' collapse to one.
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      star = pi;
      mark = ti;
    } else if (pi < p.size() && p[pi] == t[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching resumes behind it: "*ab" on "aab"
      // fails at the second a, mark moves to 1, and "ab" then matches.
      pi = star;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

Result<Admission> admit(const PermissionTables& tables, std::string_view op, std::string_view window,
                        std::string_view origin) {
  auto refuse = [&] { return std::unexpected("Command " + std::string(op) + " not allowed by ACL"); };
  auto applies = [&](const Grant& g) {
    return g.origin == origin && std::ranges::find(g.windows, window) != g.windows.end();
  };
  if (auto d = tables.deny.find(op); d != tables.deny.end() && std::ranges::any_of(d->second, applies)) return refuse();
  auto a = tables.allow.find(op);
  if (a == tables.allow.end()) return refuse();
  Admission adm;
  bool any = false;
  for (const auto& g : a->second) {
    if (!applies(g)) continue;
    any = true;
    if (g.scope)
      if (auto s = tables.command_scopes.find(*g.scope); s != tables.command_scopes.end())
        adm.scopes.push_back(s->second);
  }
  if (!any) return refuse();
  // "plugin:<ext>|<op>" -> the extension's global scope
  auto colon = op.find(':');
  auto bar = op.find('|');
  // For "plugin:sql|execute" colon is 6 and bar is 10, so ext is the 3 characters "sql".
  if (colon != std::string_view::npos && bar != std::string_view::npos && bar > colon) {
    auto ext = op.substr(colon + 1, bar - colon - 1);
    if (auto g = tables.global_scopes.find(ext); g != tables.global_scopes.end()) adm.scopes.push_back(g->second);
  }
  return adm;
}

bool url_in_scopes(const std::vector<UrlScope>& scopes, std::string_view url) {
  bool allowed = false;
  for (const auto& s : scopes) {
    for (const auto& d : s.deny)
      if (glob_match(d, url)) return false;
    // An allow match cannot return yet, since a later scope may still deny the URL.
    for (const auto& a : s.allow)
      if (glob_match(a, url)) allowed = true;
  }
  return allowed;
}

}  // namespace ombrix::fw
