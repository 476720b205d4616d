/*
 * Forks a child that gives up root before running the body, so only true or false comes back, as
 * the exit status; what the body changes in memory is lost to the test.
 */
#include "OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace other_user {

std::string unavailable()
{
    if (::geteuid() != 0)
        return "acting as a second user needs root (CI runs as root)";
    return {};
}

bool run(const std::function<bool()> &body, uid_t uid, gid_t gid, const std::vector<gid_t> &groups)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Groups first: once the user is changed, nothing else may be.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(3);
        // A throw leaves this false; _exit then skips exit handlers and stdio buffers copied from
        // the parent.
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace other_user
