// Starts a program and measures, from the moment it is exec'd, when its window
// first shows something the program drew (pixels read from the X server), then
// its idle memory: the sum of
// the proportional set sizes of the program and every process it started.
//
//   window_start --title <window title> [--idle-ms N] [--frame <file.pam>] -- <program> [args…]
//
// Prints one JSON object: {"first_paint_ms":…, "pss_kib":{"total":…,"ui":…,
// "web":…,"network":…,"other":…}, "private_dirty_kib":…, "resident_once_kib":…,
// "processes":…}. PSS moves with whatever else maps the same libraries (other
// programs running meanwhile lower it); the private dirty pages do not, nor do
// the pages resident in the program's processes counted once each (read from
// /proc/<pid>/pagemap, which gives page frames to root only: -1 otherwise).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "window_start: %s\n", text.c_str());
  std::exit(1);
}

double ms_since(timespec start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e6;
}

// Forks, takes the time in the child right before exec, and hands it back through a pipe.
pid_t spawn(char** argv, timespec& exec_time) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) die("pipe failed");
  pid_t pid = fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so that everything it starts can be ended together
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);  // our output is the measurement alone
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (write(fds[1], &t, sizeof t) != sizeof t) _exit(127);
    execvp(argv[0], argv);
    _exit(127);
  }
  close(fds[1]);
  if (read(fds[0], &exec_time, sizeof exec_time) != sizeof exec_time) die("the child did not start");
  close(fds[0]);
  return pid;
}

std::optional<unsigned long> window_pid(Display* dpy, Window w) {
  static Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type{};
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) != Success)
    return std::nullopt;
  std::optional<unsigned long> pid;
  if (data && n == 1 && format == 32) pid = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

bool has_title(Display* dpy, Window w, const std::string& title) {
  char* name = nullptr;
  if (!XFetchName(dpy, w, &name) || !name) return false;
  bool same = title == name;
  XFree(name);
  return same;
}

// The program's shown window of that title, searched two levels below the root
// (a window manager puts clients into frames).
Window find_window(Display* dpy, Window parent, pid_t pid, const std::string& title, int depth) {
  Window root_ret{}, parent_ret{};
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, parent, &root_ret, &parent_ret, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    Window w = children[i];
    if (window_pid(dpy, w) == static_cast<unsigned long>(pid) && has_title(dpy, w, title)) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) found = w;
    } else if (depth > 0) {
      found = find_window(dpy, w, pid, title, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

// What the screen showed before the program started: a window that has not
// drawn yet holds a copy of it (or nothing at all).
struct Backdrop {
  std::unique_ptr<XImage, int (*)(XImage*)> image{nullptr, +[](XImage* i) { return XDestroyImage(i); }};
};

Backdrop grab_screen(Display* dpy, Window root) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, root, &a)) die("cannot read the screen");
  Backdrop s;
  s.image.reset(
      XGetImage(dpy, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap));
  if (!s.image) die("cannot read the screen");
  return s;
}

// True once the window shows something the program drew: a pixel that is
// neither clear (a transparent window's alpha 0) nor what the screen had
// there before the program started. A window the program has only cleared,
// or grown without drawing the new part yet, does not count. That first frame
// goes to `keep` (PAM) when given.
bool painted(Display* dpy, Window w, const Backdrop& before, const std::string& keep) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return false;
  int left = 0, top = 0;
  Window child{};
  if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &left, &top, &child)) return false;
  XImage* img =
      XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!img) return false;
  const bool has_alpha = a.depth == 32;
  XImage* screen = before.image.get();
  auto drawn = [&](int x, int y) {
    const unsigned long p = XGetPixel(img, x, y);
    if (has_alpha && (p >> 24) == 0) return false;
    const int sx = left + x, sy = top + y;
    if (sx < 0 || sy < 0 || sx >= screen->width || sy >= screen->height) return true;
    return (p & 0xffffffUL) != (XGetPixel(screen, sx, sy) & 0xffffffUL);
  };
  bool any = false;
  for (int y = 0; y < a.height && !any; ++y)
    for (int x = 0; x < a.width && !any; ++x) any = drawn(x, y);
  if (any && !keep.empty())
    if (std::FILE* f = std::fopen(keep.c_str(), "wb")) {
      std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", a.width, a.height);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          unsigned long p = XGetPixel(img, x, y);
          unsigned char px[4] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                 static_cast<unsigned char>(p), static_cast<unsigned char>(has_alpha ? p >> 24 : 255)};
          std::fwrite(px, 1, 4, f);
        }
      std::fclose(f);
    }
  XDestroyImage(img);
  return any;
}

struct Proc {
  pid_t pid;
  pid_t ppid;
  std::string comm;
};

std::vector<Proc> processes() {
  std::vector<Proc> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Proc p{std::stoi(name), 0, line.substr(open + 1, close - open - 1)};
    std::sscanf(line.c_str() + close + 2, "%*c %d", &p.ppid);
    out.push_back(std::move(p));
  }
  return out;
}

struct Memory {
  long pss = 0;    // proportional set size: shared pages divided among the processes using them
  long dirty = 0;  // pages this process wrote and alone holds
};

Memory memory_of(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  Memory m;
  while (f >> key) {
    long value = 0;
    if (key == "Pss:" || key == "Private_Dirty:") f >> value;
    if (key == "Pss:")
      m.pss = value;
    else
      m.dirty += value;
    f.ignore(1 << 12, '\n');
  }
  return m;
}

// The physical pages resident in any of `tree`'s processes, each counted once
// however many of them map it (shared libraries, shared memory), in KiB; -1
// when the page frames cannot be read.
long resident_once(const std::vector<pid_t>& tree) {
  constexpr std::uint64_t kPage = 4096, kPresent = 1ULL << 63, kFrame = (1ULL << 55) - 1;
  std::unordered_set<std::uint64_t> frames;
  std::vector<std::uint64_t> entries(1 << 14);
  for (pid_t pid : tree) {
    const std::string dir = "/proc/" + std::to_string(pid);
    int pagemap = open((dir + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) continue;
    std::ifstream smaps(dir + "/smaps");
    std::string line;
    std::uint64_t start = 0, end = 0;
    while (std::getline(smaps, line)) {
      unsigned long long a = 0, b = 0;
      if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2 && line.find(' ') > line.find('-')) {
        start = a;
        end = b;
        continue;
      }
      long rss = 0;
      if (std::sscanf(line.c_str(), "Rss: %ld kB", &rss) != 1 || rss == 0) continue;
      // Only ranges with resident pages are read: some reserve gigabytes and touch a few pages.
      for (std::uint64_t page = start / kPage; page < end / kPage;) {
        const std::size_t n = std::min<std::uint64_t>(entries.size(), end / kPage - page);
        const ssize_t got =
            pread(pagemap, entries.data(), n * sizeof(std::uint64_t), static_cast<off_t>(page * sizeof(std::uint64_t)));
        if (got <= 0) break;
        const std::size_t count = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        for (std::size_t k = 0; k < count; ++k)
          if (entries[k] & kPresent) {
            const std::uint64_t frame = entries[k] & kFrame;
            if (frame == 0) {  // frames hidden: not root
              close(pagemap);
              return -1;
            }
            frames.insert(frame);
          }
        page += count;
      }
    }
    close(pagemap);
  }
  return static_cast<long>(frames.size() * (kPage / 1024));
}

}  // namespace

int main(int argc, char** argv) {
  std::string title, frame;
  int idle_ms = 4000;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--title" && i + 1 < argc)
      title = argv[++i];
    else if (a == "--idle-ms" && i + 1 < argc)
      idle_ms = std::atoi(argv[++i]);
    else if (a == "--frame" && i + 1 < argc)
      frame = argv[++i];
    else
      die("usage: window_start --title <title> [--idle-ms N] -- <program> [args…]");
  }
  if (title.empty() || i >= argc) die("usage: window_start --title <title> [--idle-ms N] -- <program> [args…]");

  std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
  if (!dpy) die("cannot open the display");
  // Windows come and go while the program starts; asking about one that is gone is no error here.
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  Window root = DefaultRootWindow(dpy.get());

  const Backdrop before = grab_screen(dpy.get(), root);
  timespec exec_time{};
  pid_t pid = spawn(argv + i, exec_time);
  double first_paint = -1;
  Window w = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) die("the program ended before it painted");
    if (!w) w = find_window(dpy.get(), root, pid, title, 2);
    if (w && painted(dpy.get(), w, before, frame)) {
      first_paint = ms_since(exec_time);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (first_paint < 0) {
    kill(-pid, SIGKILL);
    die("no painted window titled \"" + title + "\" within 30 s");
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
  std::map<std::string, long> pss{{"ui", 0}, {"web", 0}, {"network", 0}, {"other", 0}};
  long dirty = 0;
  int count = 0;
  std::vector<pid_t> tree{pid};
  auto all = processes();
  for (std::size_t k = 0; k < tree.size(); ++k)
    for (const auto& p : all)
      if (p.ppid == tree[k]) tree.push_back(p.pid);
  for (pid_t p : tree) {
    std::string comm;
    for (const auto& q : all)
      if (q.pid == p) comm = q.comm;
    const char* kind = p == pid                              ? "ui"
                       : comm.starts_with("WebKitWebProces") ? "web"
                       : comm.starts_with("WebKitNetworkPr") ? "network"
                                                             : "other";
    Memory m = memory_of(p);
    pss[kind] += m.pss;
    dirty += m.dirty;
    ++count;
  }
  long total = 0;
  for (const auto& [k, v] : pss) total += v;
  const long once = resident_once(tree);

  kill(pid, SIGTERM);
  for (int k = 0; k < 300 && waitpid(pid, nullptr, WNOHANG) != pid; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);

  std::printf(
      "{\"first_paint_ms\":%.1f,\"pss_kib\":{\"total\":%ld,\"ui\":%ld,\"web\":%ld,\"network\":%ld,\"other\":%ld},"
      "\"private_dirty_kib\":%ld,\"resident_once_kib\":%ld,\"processes\":%d}\n",
      first_paint, total, pss["ui"], pss["web"], pss["network"], pss["other"], dirty, once, count);
  return 0;
}
