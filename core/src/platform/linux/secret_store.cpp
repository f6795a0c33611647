/*
 * Saves, reads and deletes named secrets in the user's keyring through libsecret. Each store
 * method first obtains the service, then works on items selected by the schema and the name
 * attribute; reading and deleting go through a common search that returns a list of owned items.
 * Nothing is kept between calls but the constant schema, and the handles release GLib objects on
 * every return path. Failures travel back as text, with a locked keyring reported by one fixed
 * message.
 */
#include "platform/linux/secret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

#include "base/handle.hpp"
#include "base/result.hpp"
#include "platform/linux/gobject_handle.hpp"

namespace ombrix::platform {
namespace {

constexpr const char* kLocked = "the keyring is locked";

// Built once, on first use, and alive until the program ends. Value-initialising the struct leaves
// the remaining attribute slots null, which marks the end of the attribute list.
const SecretSchema& credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = kCredentialSchemaName;
    s.flags = SECRET_SCHEMA_NONE;  // the schema name is matched as well: only our items
    s.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

// ---- owners of the GLib objects we get -----------------------------------

using ServicePtr = GObjectHandle<SecretService>;
using CollectionPtr = GObjectHandle<SecretCollection>;
using AttributesPtr = Handle<GHashTable, g_hash_table_unref>;
using ValuePtr = Handle<SecretValue, secret_value_unref>;

// A list of items, each one a reference of ours.
void free_items(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemList = Handle<GList, free_items>;

// An empty GList is a null pointer, so the loop then runs zero times. There is no early exit:
// callbacks that are done return at once for the remaining items.
template <class F>
void each_item(const ItemList& items, F&& f) {
  for (GList* l = items.get(); l; l = l->next) f(SECRET_ITEM(l->data));
}

bool any_locked(const ItemList& items) {
  bool locked = false;
  each_item(items, [&](SecretItem* i) { locked = locked || secret_item_get_locked(i); });
  return locked;
}

// ---- steps -------------------------------------------------------------------

std::string message_of(const GErrorHandle& err) { return err && err->message ? err->message : "unknown error"; }

// Matches on error domain and code, not on the message, so every locked failure gives the same
// text.
std::string failure_reason(const GErrorHandle& err) {
  if (g_error_matches(err.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return kLocked;
  return message_of(err);
}

// The session is opened up front because secret values are transferred through it.
Result<ServicePtr> connect() {
  GErrorHandle err;
  ServicePtr s(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, out_param(err)));
  if (!s) return std::unexpected("the Secret Service is not available (" + message_of(err) + ")");
  return s;
}

// The variadic list ends at the null pointer, cast so that it is passed as a string pointer.
AttributesPtr attributes_for(const std::string& name) {
  return AttributesPtr(
      secret_attributes_build(&credential_schema(), "name", name.c_str(), static_cast<const char*>(nullptr)));
}

// Our items with this name, locked ones included. With `unlock` the service
// may ask the user to unlock the keyring first.
Result<ItemList> search(SecretService* svc, const std::string& name, bool load_secrets) {
  auto attrs = attributes_for(name);
  // Without the ALL flag a search stops at one match, and remove() would leave duplicates behind.
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  GErrorHandle err;
  ItemList found(secret_service_search_sync(svc, &credential_schema(), attrs.get(),
                                            static_cast<SecretSearchFlags>(flags), nullptr, out_param(err)));
  // The error decides, not the list: a null list without an error just means that nothing matched.
  if (err) return std::unexpected(failure_reason(err));
  return found;
}

// Whether the keyring our items go to exists and is locked.
Result<bool> default_collection_locked(SecretService* svc) {
  GErrorHandle err;
  CollectionPtr c(secret_collection_for_alias_sync(svc, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                                   out_param(err)));
  // A null collection without an error means no default keyring exists, which counts as not
  // locked.
  if (err) return std::unexpected(failure_reason(err));
  return c && secret_collection_get_locked(c.get());
}

}  // namespace

// An item with the same attributes in the default collection is updated, so saving a name twice
// replaces its value.
Result<> LibsecretStore::save(const std::string& name, const std::string& value) {
  auto svc = connect();
  if (!svc) return std::unexpected(svc.error());
  auto attrs = attributes_for(name);
  // The explicit length keeps values with embedded NUL bytes whole; get() reads by length as well.
  ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
  const std::string label = "Ombrix: " + name;
  GErrorHandle err;
  if (!secret_service_store_sync(svc->get(), &credential_schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                 label.c_str(), secret.get(), nullptr, out_param(err)))
    return std::unexpected(err ? failure_reason(err) : std::string("the keyring refused the item"));
  return {};
}

// An empty optional means no such item; a keyring that is locked or fails gives an error instead.
Result<std::optional<std::string>> LibsecretStore::get(const std::string& name) {
  auto svc = connect();
  if (!svc) return std::unexpected(svc.error());
  auto items = search(svc->get(), name, /*load_secrets=*/true);
  if (!items) return std::unexpected(items.error());

  std::optional<std::string> value;
  bool unreadable = false;
  each_item(*items, [&](SecretItem* item) {
    // The first readable item wins; later duplicates and locked items are skipped.
    if (value || secret_item_get_locked(item)) return;
    ValuePtr secret(secret_item_get_secret(item));
    if (!secret) {
      unreadable = true;
      return;
    }
    gsize len = 0;
    const gchar* data = secret_value_get(secret.get(), &len);
    value.emplace(data, len);
  });
  // The order matters: a readable value counts even if a duplicate is locked, and a locked item is
  // reported ahead of an unreadable one.
  if (value) return value;
  if (any_locked(*items)) return std::unexpected(kLocked);
  if (unreadable) return std::unexpected("the keyring did not hand out the item");

  // No item of ours. A locked keyring may hide items from some services:
  // report it instead of answering "no item".
  auto locked = default_collection_locked(svc->get());
  if (!locked) return std::unexpected(locked.error());
  if (*locked) return std::unexpected(kLocked);
  return std::optional<std::string>{};
}

Result<> LibsecretStore::remove(const std::string& name) {
  auto svc = connect();
  if (!svc) return std::unexpected(svc.error());
  auto items = search(svc->get(), name, /*load_secrets=*/false);
  if (!items) return std::unexpected(items.error());
  // Checked before the first deletion, so a locked duplicate stops the call with nothing removed.
  // With no match at all the call succeeds.
  if (any_locked(*items)) return std::unexpected(kLocked);
  std::optional<std::string> failed;
  each_item(*items, [&](SecretItem* item) {
    // After the first failure the rest are left alone; items already deleted stay deleted.
    if (failed) return;
    GErrorHandle err;
    if (!secret_item_delete_sync(item, nullptr, out_param(err))) failed = failure_reason(err);
  });
  if (failed) return std::unexpected(*failed);
  return {};
}

std::unique_ptr<SecretStore> make_system_secret_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace ombrix::platform
