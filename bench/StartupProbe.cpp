// Starts a program and watches it from outside, as an X11 client: the time
// from exec until its window is viewable, until the window is first painted
// (a damage event), and until its event loop answers a _NET_WM_PING once
// painted (idle, ready for typing); then its resident memory once idle.
//   startup_probe PROGRAM [ARGUMENTS...]
// prints: viewable_ms paint_ms idle_ms rss_kb

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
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

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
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
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");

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
                const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, e->window, XCB_CW_EVENT_MASK, &mask);
                xcb_damage_create(c, xcb_generate_id(c), e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(c);
            }
        } else if (type == XCB_MAP_NOTIFY || type == XCB_REPARENT_NOTIFY) {
            // Viewable once the window and every ancestor (the window
            // manager's frame) are mapped.
            for (xcb_window_t w : candidates)
                if (!viewableMs && viewable(c, w)) {
                    viewableMs = msSince(start);
                    window = w;
                }
        } else if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            if (!paintMs && e->drawable == window && viewableMs) {
                paintMs = msSince(start);
                xcb_client_message_event_t message{};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = window;
                message.type = protocols;
                message.data.data32[0] = ping;
                message.data.data32[1] = XCB_CURRENT_TIME;
                message.data.data32[2] = window;
                xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
                xcb_flush(c);
            }
        } else if (type == XCB_CLIENT_MESSAGE) {
            const auto *e = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (paintMs && e->type == protocols && e->data.data32[0] == ping && e->data.data32[2] == window)
                idleMs = msSince(start);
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
        std::fprintf(stderr, "startup_probe: %s did not become idle within 60 s\n", argv[1]);
        return 1;
    }
    std::printf("%.1f %.1f %.1f %ld\n", *viewableMs, *paintMs, *idleMs, rss);
    return 0;
}
