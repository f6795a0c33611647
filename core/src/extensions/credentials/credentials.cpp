/*
 * Serves the page's save, get and remove calls on a secret store. Arguments are checked in the
 * handler, and a bad one is answered there at once; valid calls are queued on a single worker
 * thread, which talks to the store and sends the reply. A rejected call can therefore be answered
 * before calls that arrived earlier. Error texts are built so that they do not carry the value
 * being saved.
 */
#include "extensions/credentials/credentials.hpp"

#include <fmt/format.h>

#include "base/result.hpp"
#include "framework/args.hpp"
#include "framework/serial_worker.hpp"

namespace ombrix::ext::credentials {
namespace {

constexpr std::string_view kRedacted = "[redacted]";

// The store and its worker, shared by the three handlers. Members are destroyed in reverse order,
// so `worker` must stay declared after `store`.
struct Service {
  explicit Service(std::shared_ptr<platform::SecretStore> s) : store(std::move(s)) {}
  std::shared_ptr<platform::SecretStore> store;
  fw::SerialWorker worker{"ombrix-secrets"};  // destroyed first: drains while the store exists
};

// A store's reason with every copy of the value blanked out.
std::string without_value(std::string text, const std::string& value) {
  // An empty value would match at every position, and the loop below would insert markers without
  // end.
  if (value.empty()) return text;
  // The search resumes after the inserted marker: a value such as "red" also occurs inside
  // "[redacted]" and would otherwise be replaced again for ever.
  for (auto pos = text.find(value); pos != std::string::npos; pos = text.find(value, pos + kRedacted.size()))
    text.replace(pos, value.size(), kRedacted);
  return text;
}

std::string failed(std::string_view what, const std::string& name, const std::string& reason) {
  return fmt::format("Failed to {} credential \"{}\": {}", what, name, reason);
}

// The value argument; its reasons name the JSON type but never echo what was sent.
Result<std::string> read_value(const fw::Call& call) {
  auto m = args::member(call, "value");
  if (!m) return std::unexpected(m.error());
  // Three cases are kept apart: the lookup failed, the key is absent, or the value has the wrong
  // type.
  if (!*m)
    return std::unexpected(args::failure(call.name, "value", "command " + call.name + " missing required key value"));
  if (!(*m)->is_string())
    return std::unexpected(
        args::failure(call.name, "value", fmt::format("invalid type: {}, expected a string", (*m)->type_name())));
  return (*m)->get<std::string>();
}

// An item name: a non-empty text without NUL. The store keeps names as C
// strings, so "a\0x" would otherwise reach the item "a".
std::expected<std::string, args::Reason> item_name(const Json& v) {
  auto name = args::as_string(v);
  if (!name) return name;
  if (name->empty()) return std::unexpected("a credential name cannot be empty");
  if (name->find('\0') != std::string::npos) return std::unexpected("a credential name cannot contain a NUL character");
  return name;
}

// Queues `work` (which answers the call) on the store's thread.
template <class F>
void enqueue(Service& service, const fw::Reply& reply, F work) {
  // Keeps its own copy of the reply, so that the call can still be answered when `work` throws.
  // The exception's text is left out of the answer because it might contain the secret.
  service.worker.post([reply, work = std::move(work)]() mutable {
    try {
      work();
    } catch (const std::exception&) {
      reply.err("Failed to reach the credential store: internal error");
    }
  });
}

void save(Service& service, fw::ExtensionCall call) {
  auto name = args::required<std::string>(call.call, "name", item_name);
  if (!name) return call.call.reply.err(name.error());
  auto value = read_value(call.call);
  if (!value) return call.call.reply.err(value.error());
  enqueue(service, call.call.reply,
          [&service, reply = call.call.reply, name = std::move(*name), value = std::move(*value)] {
            auto r = service.store->save(name, value);
            if (r) return reply.ok(nullptr);
            // The finished message is filtered as a whole, so a value repeated in the name or in
            // the store's reason is blanked as well.
            reply.err(without_value(failed("save", name, r.error()), value));
          });
}

void get(Service& service, fw::ExtensionCall call) {
  auto name = args::required<std::string>(call.call, "name", item_name);
  if (!name) return call.call.reply.err(name.error());
  enqueue(service, call.call.reply, [&service, reply = call.call.reply, name = std::move(*name)] {
    auto r = service.store->get(name);
    // Two levels of result: a failed read is an error, while a successful read without an item
    // answers null, so the page can tell them apart.
    if (!r) return reply.err(failed("read", name, r.error()));
    if (!*r) return reply.ok(nullptr);
    reply.ok(Json(std::move(**r)));
  });
}

void remove(Service& service, fw::ExtensionCall call) {
  auto name = args::required<std::string>(call.call, "name", item_name);
  if (!name) return call.call.reply.err(name.error());
  enqueue(service, call.call.reply, [&service, reply = call.call.reply, name = std::move(*name)] {
    auto r = service.store->remove(name);
    if (r) return reply.ok(nullptr);
    reply.err(failed("remove", name, r.error()));
  });
}

}  // namespace

void register_credentials(fw::App& app, std::shared_ptr<platform::SecretStore> store) {
  auto service = std::make_shared<Service>(std::move(store));
  app.add_extension_op("plugin:credentials|save",
                       [service](fw::App&, fw::ExtensionCall call) { save(*service, std::move(call)); });
  app.add_extension_op("plugin:credentials|get",
                       [service](fw::App&, fw::ExtensionCall call) { get(*service, std::move(call)); });
  app.add_extension_op("plugin:credentials|remove",
                       [service](fw::App&, fw::ExtensionCall call) { remove(*service, std::move(call)); });
}

}  // namespace ombrix::ext::credentials
