/*
 * Switches start at log-in on and off by writing or deleting one desktop entry file, and answers
 * the page's three operations for it. The file itself is the only state: nothing is cached, so a
 * change made outside the program shows up in the next query. Registration checks the
 * configuration once, and the three handlers then share one immutable copy of it.
 */
#include "extensions/autostart/autostart.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/errno_text.hpp"
#include "base/handle.hpp"
#include "base/result.hpp"
#include "extensions/autostart/desktop_entry.hpp"
#include "platform/paths.hpp"

namespace ombrix::ext::autostart {
namespace fs = std::filesystem;
namespace {

// Writes `content` to a temporary file beside `file` and renames it over
// `file`: readers see the old entry or the new one, never a part.
Result<> write_atomically(const fs::path& file, std::string_view content) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected("cannot create " + file.parent_path().native() + ": " + ec.message());

  // The temporary file must be in the target's own directory, because a rename cannot cross file
  // systems. `mkostemp` replaces the X's in place, so `temp` holds the real name afterwards, which
  // the clean-up and the rename both use.
  std::string temp = (file.parent_path() / ("." + file.filename().native() + ".XXXXXX")).native();
  FdHandle fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return std::unexpected("cannot create a file in " + file.parent_path().native() + ": " + errno_text(errno));
  // Removes the temporary file on each early return below; it is disarmed once the rename has used
  // up that name.
  struct Unlinker {
    const std::string& path;
    bool armed = true;
    ~Unlinker() {
      if (armed) ::unlink(path.c_str());
    }
  } cleanup{temp};

  // Reads errno when called, so it has to come directly after the call that failed.
  auto fail = [&](std::string_view what) {
    return std::unexpected("cannot " + std::string(what) + " " + file.native() + ": " + errno_text(errno));
  };
  // `mkostemp` creates the file readable by its owner only; this gives it the usual mode of a
  // configuration file.
  if (::fchmod(fd.get(), 0644) != 0) return fail("write");
  // A write may take only part of the data or be interrupted by a signal, so the loop carries on
  // from `done`.
  for (std::size_t done = 0; done < content.size();) {
    ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that a crash cannot leave the final name pointing at content
  // that never reached the disk.
  if (::fsync(fd.get()) != 0) return fail("write");
  // `release` gives up ownership first, so the handle does not close the same descriptor again.
  if (::close(fd.release()) != 0) return fail("write");  // a late write error shows up here
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail("replace");
  cleanup.armed = false;
  return {};
}

// The name becomes part of a path: a slash would lead into another directory, and a NUL would cut
// the name short in the C calls.
bool valid_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

template <class T>
void answer(const fw::Reply& reply, const Result<T>& r) {
  if (!r) return reply.err(r.error());
  if constexpr (std::is_void_v<T>)
    reply.ok(nullptr);
  else
    reply.ok(Json(*r));
}

}  // namespace

Result<fs::path> current_exe() {
  fs::path p = platform::current_exe();
  if (p.empty()) return std::unexpected("cannot read the program's path from /proc/self/exe");
  return p;
}

fs::path entry_path(std::string_view app_name) {
  return platform::xdg_config_home() / "autostart" / (std::string(app_name) + ".desktop");
}

Result<> enable(const AutostartConfig& config) {
  auto written = write_atomically(entry_path(config.app_name), desktop_entry(config.app_name, config.exe));
  if (!written) return std::unexpected("Failed to enable autostart: " + written.error());
  return {};
}

Result<> disable(const AutostartConfig& config) {
  const auto path = entry_path(config.app_name);
  // An entry that is already gone counts as success, so disabling twice is fine.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected("Failed to disable autostart: cannot remove " + path.native() + ": " + errno_text(errno));
  return {};
}

Result<bool> is_enabled(const AutostartConfig& config) {
  std::error_code ec;
  bool exists = fs::is_regular_file(entry_path(config.app_name), ec);
  // A missing file can set `ec` as well; that one error means "not enabled", while others, such as
  // a denied permission, are reported.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return std::unexpected("Failed to read autostart state: " + ec.message());
  return exists;
}

Result<> register_autostart(fw::App& app, AutostartConfig config) {
  if (!valid_name(config.app_name)) return std::unexpected("invalid autostart entry name \"" + config.app_name + "\"");
  if (!config.exe.is_absolute())
    return std::unexpected("the program path \"" + config.exe.native() + "\" is not absolute");
  auto shared = std::make_shared<const AutostartConfig>(std::move(config));
  app.add_extension_op("plugin:autostart|enable",
                       [shared](fw::App&, fw::ExtensionCall call) { answer(call.call.reply, enable(*shared)); });
  app.add_extension_op("plugin:autostart|disable",
                       [shared](fw::App&, fw::ExtensionCall call) { answer(call.call.reply, disable(*shared)); });
  app.add_extension_op("plugin:autostart|is_enabled",
                       [shared](fw::App&, fw::ExtensionCall call) { answer(call.call.reply, is_enabled(*shared)); });
  return {};
}

}  // namespace ombrix::ext::autostart
