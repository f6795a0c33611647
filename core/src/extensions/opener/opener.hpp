#pragma once
// The link opener: "plugin:opener|open_url" {url} opens an address in the
// user's browser or mail/phone handler. The address must pass the URL scope
// the call was admitted with (the opener's global scope) and be a mailto,
// tel, http or https address; otherwise "Not allowed to open url {url}".
// A program to open with (`with`) is never taken from the page: such a call
// is refused with "Not allowed to open url {url} with {program}".
#include "extensions/opener/launch.hpp"
#include "framework/app.hpp"

namespace ombrix::ext::opener {

void register_opener(fw::App& app, Launcher launcher);

}  // namespace ombrix::ext::opener
