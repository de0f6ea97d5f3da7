#pragma once
// Runs a piece of work in several forked child processes at once and collects what each one answers, one line
// per child, for tests of what two programs on one machine must agree on; and runs work in one child to
// measure how far it raised the child's resident memory.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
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

// The kilobytes of one line of /proc/self/status ("VmRSS", "VmHWM"); none when the system has no such line.
inline std::optional<long> procStatusKilobytes(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    return std::nullopt;
}

struct PeakMemory {
    std::string answer;   // what the work answered
    long growthKb = -1;   // how far the peak resident memory rose above where it stood; -1 when unmeasured
};

// Runs `work` in a forked child whose peak resident memory was first reset to what it holds (Linux
// clear_refs), so the figure is the work's own peak, whatever the parent held before: no timing is involved.
inline PeakMemory peakMemoryOf(const std::function<std::string()>& work) {
    const std::string line = answersOfChildren(1, [&](int) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::optional<long> before = procStatusKilobytes("VmRSS");
        const std::optional<long> reset = procStatusKilobytes("VmHWM");
        const std::string answer = work();
        const std::optional<long> peak = procStatusKilobytes("VmHWM");
        // Without a reset high-water mark the figure would include the parent's past: none then.
        const long growth = before && reset && peak && *reset <= *before + 1024 ? *peak - *before : -1;
        return std::to_string(growth) + " " + answer;
    });
    PeakMemory out;
    std::istringstream in(line);
    in >> out.growthKb;
    std::getline(in >> std::ws, out.answer);
    return out;
}

}  // namespace tesvar::testing
