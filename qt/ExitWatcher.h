#pragma once

namespace kobunote::qt {

class Form1;

// Qt ends the process from inside when it loses its display: the xcb plugin
// calls exit(1) once the X server's connection breaks (the server gone, a
// desktop crash, a lost ssh -X or remote session), the Wayland plugin
// _exit(1) from its event thread after its warning, and a fatal error
// abort(). The window is still open then and its memo unsaved, but still in
// memory. For as long as an ExitWatcher lives, such an end saves the
// window's memo first, on the window's own thread, as a system end does:
// written, no box, a rescue file when the write fails.
class ExitWatcher {
public:
    explicit ExitWatcher(Form1 &window);
    ~ExitWatcher();
    ExitWatcher(const ExitWatcher &) = delete;
    ExitWatcher &operator=(const ExitWatcher &) = delete;
};

} // namespace kobunote::qt
