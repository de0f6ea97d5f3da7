#pragma once
// Runs a piece of work in several forked child processes at once and collects what each one answers, one line
// per child, for tests of what two programs on one machine must agree on.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace tesvar::testing {

// Each child runs `work(i)` and writes its answer and a line break to a shared pipe; returns all lines.
inline std::string answersOfChildren(int count, const std::function<std::string(int)>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::string line = work(i) + "\n";
            [[maybe_unused]] auto w = ::write(fds[1], line.data(), line.size());
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    ::close(fds[1]);
    std::string all;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return all;
}

}  // namespace tesvar::testing
