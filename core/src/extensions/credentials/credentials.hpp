#pragma once
// The credential-store extension: the page saves, reads and removes secret
// items by name.
//
//   "plugin:credentials|save"   {name, value} -> null
//   "plugin:credentials|get"    {name}        -> the value, or null when there is no item
//   "plugin:credentials|remove" {name}        -> null (an absent item succeeds)
//
// Every store operation runs on one worker thread in the order the calls
// arrived, so saves keep their order. A store that cannot be read rejects the
// call; the value never appears in an error text or a log line.
#include <memory>

#include "framework/app.hpp"
#include "platform/secret_store.hpp"

namespace ombrix::ext::credentials {

// With the given store: the session's Secret Service in the app, an
// in-memory one in tests.
void register_credentials(fw::App& app, std::shared_ptr<platform::SecretStore> store);

}  // namespace ombrix::ext::credentials
