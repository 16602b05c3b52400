#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kuvra::test {

// The unprivileged account that permission tests run as when the suite runs as root.
inline constexpr unsigned kNobody = 65534;

// Runs `body` in a child process without root's override of file permissions (as kNobody when
// the suite runs as root) and returns its result: 0 means every check in it held. -1 when the
// privilege could not be dropped.
inline int runUnprivileged(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(125);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    if (!WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}

}  // namespace kuvra::test
