// Starts a program and watches it from outside, as an X11 client: the time
// from exec until its window is viewable, until the window is first painted
// (a damage event), and until a key typed once it is painted shows in it
// (idle: it answers typing); then its resident memory once idle.
//   startup_probe PROGRAM [ARGUMENTS...]
// prints: viewable_ms paint_ms idle_ms rss_kb spawn_ns
// (spawn_ns: the monotonic clock at the exec, for the program's own phase
// marks; see bench/run_phases)

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <poll.h>
#include <thread>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
}

// "a" on the keyboard map that Xvfb starts with.
constexpr std::uint8_t kKeycodeA = 38;

bool focused(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_input_focus_reply_t *f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool has = f && f->focus == w;
    std::free(f);
    return has;
}

long residentKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == "Rss:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_probe PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    xcb_damage_query_version_reply_t *version =
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr);
    std::free(version);
    const std::uint8_t damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event;

    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);

    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }

    std::set<xcb_window_t> candidates;
    std::map<xcb_window_t, xcb_damage_damage_t> damages;
    xcb_damage_damage_t damage = XCB_NONE;
    bool typed = false;
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<double> viewableMs, paintMs, idleMs;
    const int fd = xcb_get_file_descriptor(c);
    const auto deadline = start + std::chrono::seconds(60);
    while (!idleMs && Clock::now() < deadline) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *e = reinterpret_cast<xcb_create_notify_event_t *>(event);
            // The program's window of its own size; Qt's helper windows are
            // a few pixels.
            if (e->parent == root && e->width >= 100 && e->height >= 50 && !e->override_redirect) {
                candidates.insert(e->window);
                const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
                xcb_change_window_attributes(c, e->window, XCB_CW_EVENT_MASK, &mask);
                damages[e->window] = xcb_generate_id(c);
                xcb_damage_create(c, damages[e->window], e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(c);
            }
        } else if (type == XCB_MAP_NOTIFY || type == XCB_REPARENT_NOTIFY) {
            // Viewable once the window and every ancestor (the window
            // manager's frame) are mapped.
            for (xcb_window_t w : candidates)
                if (!viewableMs && viewable(c, w)) {
                    viewableMs = msSince(start);
                    window = w;
                    damage = damages[w];
                }
        } else if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            if (e->drawable == window && viewableMs && !paintMs) {
                paintMs = msSince(start);
            } else if (e->drawable == window && typed) {
                idleMs = msSince(start);
            }
            // Once painted and focused, type a key: the damage it causes
            // shows that the event loop is free to answer typing.
            if (paintMs && !typed && focused(c, window)) {
                xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
                xcb_test_fake_input(c, XCB_KEY_PRESS, kKeycodeA, XCB_CURRENT_TIME, root, 0, 0, 0);
                xcb_test_fake_input(c, XCB_KEY_RELEASE, kKeycodeA, XCB_CURRENT_TIME, root, 0, 0, 0);
                xcb_flush(c);
                typed = true;
            }
        } else if (type == XCB_FOCUS_IN && paintMs && !typed && focused(c, window)) {
            xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
            xcb_test_fake_input(c, XCB_KEY_PRESS, kKeycodeA, XCB_CURRENT_TIME, root, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, kKeycodeA, XCB_CURRENT_TIME, root, 0, 0, 0);
            xcb_flush(c);
            typed = true;
        }
        std::free(event);
    }
    long rss = -1;
    if (idleMs) {
        // Let start-up work that trails the first paint settle.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        rss = residentKb(pid);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    if (!idleMs) {
        std::fprintf(stderr, "startup_probe: %s did not answer typing within 60 s\n", argv[1]);
        return 1;
    }
    const long long spawnNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    std::printf("%.1f %.1f %.1f %ld %lld\n", *viewableMs, *paintMs, *idleMs, rss, spawnNs);
    return 0;
}
