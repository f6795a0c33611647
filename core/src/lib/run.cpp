/*
 * Takes the program from its first line to its exit code. It builds the context on a helper
 * thread, derives the paths, creates the GTK host, assembles the app and then gives the calling
 * thread to the host's loop. Windows are created only when the loop reports ready, after the
 * states and the command handler are registered, so a page's first command finds both. A failure
 * on the way prints its reason to stderr and ends the process with code 101.
 */
#include "lib/run.hpp"

#include <malloc.h>
#include <pthread.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "base/log.hpp"
#include "base/result.hpp"
#include "capture/commands.hpp"
#include "framework/app_dirs.hpp"
#include "framework/builtin_ops.hpp"
#include "framework/gtk/gtk_host.hpp"
#include "lib/dispatch.hpp"
#include "lib/extensions.hpp"
#include "lib/managed_state.hpp"
#include "lib/setup.hpp"
#include "platform/linux/services.hpp"
#include "platform/paths.hpp"

namespace ombrix {
namespace {

// _Exit runs no destructors or exit handlers, so a half-built app is not torn down. It need not
// flush streams either, hence the explicit flush.
[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// Builds the context on its own named thread with an 8 MiB stack.
AppContext build_context_on_thread() {
  struct Job {
    std::optional<AppContext> result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 8u << 20 is 8 * 1,048,576 = 8,388,608 bytes.
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  // The plus turns the captureless lambda into the plain function pointer that pthread_create
  // takes. Its data travels through `job`, which sits on this stack and stays valid because the
  // thread is joined before the function returns.
  int rc = pthread_create(
      &thread, &attr,
      +[](void* p) -> void* {
        // Linux allows 15 characters in a thread name; this one has 14.
        pthread_setname_np(pthread_self(), "ombrix-context");
        auto* j = static_cast<Job*>(p);
        // An exception leaving the thread's start function would terminate the process. Caught
        // here, it leaves `result` empty, which is reported after the join.
        try {
          j->result = build_context();
        } catch (...) {}
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    std::_Exit(101);
  }
  return std::move(*job.result);
}

bool automation_requested() {
#ifdef OMBRIX_AUTOMATION
  // Test builds only: WebKitWebDriver starts us with this argument.
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  if (!f) return false;
  std::array<char, 4096> buf{};
  f.read(buf.data(), buf.size());
  // The arguments are separated by NUL bytes, so the view takes its length from gcount; built from
  // the pointer alone it would end after the program's name. The search matches any part of the
  // first 4096 bytes.
  return std::string_view(buf.data(), static_cast<std::size_t>(f.gcount())).find("--automation") !=
         std::string_view::npos;
#else
  return false;
#endif
}

}  // namespace

AppPaths default_paths(const AppConfig& config) {
  return {platform::app_config_dir(config.identifier), platform::app_data_dir(config.identifier),
          platform::current_exe()};
}

// The SQL bridge comes first, so a database that cannot be opened or migrated stops the start
// before anything else is registered.
Result<> assemble(fw::App& app, const AppContext& context, const AppPaths& paths, platform::Services services) {
  if (auto r = register_sql_extension(app, context, paths); !r) return r;
  manage_states(app.states());
  // Must precede the framework extensions, which take the services back out of the state; the
  // parameter is moved from after this line.
  app.states().manage(std::make_shared<platform::Services>(std::move(services)));
  app.states().manage(std::make_shared<fw::AppDirs>(fw::AppDirs{paths.config_dir, paths.data_dir}));
  if (auto r = register_framework_extensions(app, app.state<platform::Services>()); !r) return r;
  fw::register_builtin_ops(app);
  capture::end_selections_when_monitors_change(app);
  app.set_command_handler(dispatch_command);
  return {};
}

Result<> on_ready(fw::App& app, const AppContext& context) {
  // Created in the configured order; the first failure ends the start, and set-up runs only when
  // all of them exist.
  for (const auto& def : context.config.windows)
    if (auto r = app.host().create_window(def); !r)
      return std::unexpected("error while running ombrix application: " + r.error());
  return setup_app(app, setup_config(context, app.state<platform::Services>()));
}

void run() {
  // glibc gives each new thread that allocates its own arena (up to 8 per
  // core), and the pages freed in each stay with it. Two suffice: the core's
  // threads mostly wait, and the heavy work (speech models) maps its buffers.
  mallopt(M_ARENA_MAX, 2);  // NOLINT(concurrency-mt-unsafe): before the first thread starts
  AppContext context = build_context_on_thread();
  AppPaths paths = default_paths(context.config);
  platform::Services services = platform::linux_services();

  fw::GtkHostConfig host_config;
  host_config.page = page_config();
  host_config.assets = context.assets;
  host_config.identifier = context.config.identifier;
  host_config.data_dir = paths.data_dir / "webview";
  host_config.cache_dir = platform::app_cache_dir(context.config.identifier);
  host_config.content_security_policy = context.config.content_security_policy;
  host_config.user_scripts = page_user_scripts();
  host_config.automation = automation_requested();
  // Has to be read before `services` is moved into assemble below.
  host_config.monitors = services.monitors;
  auto host = fw::make_gtk_host(std::move(host_config));
  if (!host) fatal("error while running ombrix application: " + host.error());

  int code = 0;
  {
    fw::App app(std::move(*host), context.permissions);
    if (auto r = assemble(app, context, paths, std::move(services)); !r)
      fatal("error while running ombrix application: " + r.error());
    // Blocks until the loop ends, so the references the callback holds to `app` and `context` stay
    // valid.
    code = app.host().run([&] {
      if (auto r = on_ready(app, context); !r) fatal(r.error());
    });
  }
  // The app above has ended and joined every thread it started.
  std::exit(code);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace ombrix
