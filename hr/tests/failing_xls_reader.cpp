// An old-workbook reader that fails as a fault of the library can make the real one fail, for the tests of
// the program's side: its first argument says how; the usual arguments follow.
//   fault, abort, exception       dies at once
//   hang                          never answers
//   garbage                       answers what is no answer, and ends well
//   answer-then-fault             answers a whole sheet, then dies
//   close-then-hang               closes its answer without a word, and goes on running
//   memory                        takes four times its memory allowance, after limiting itself as the real one
//   spin                          computes past its processor time, after limiting itself as the real one
//   descriptors                   refuses the file with what it was handed: its input's size, its other descriptors
// Where the limits did not hold ("memory", "spin"), it answers a whole sheet: a read the test refuses.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hr/government/legacy_workbook_child.h"

namespace {

using namespace tesvar::legacy_workbook;

void answer(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::_Exit(3);
        done += static_cast<std::size_t>(n);
    }
}

std::string wholeSheet() {
    std::string out(1, kRow);
    out.push_back(kCell);
    putU32(out, 1);
    out += "x";
    out.push_back(kEnd);
    return out;
}

std::string handedOver() {
    struct stat st{};
    std::string out = "input ";
    out += ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) ? std::to_string(st.st_size) : "none";
    out += "; descriptors";
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name == std::to_string(::dirfd(dir))) continue;
            if (std::stoi(name) > STDERR_FILENO) out += " " + name;
        }
        ::closedir(dir);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string_view how = argv[1];
    const std::vector<std::string_view> usual(argv + 2, argv + argc);
    const auto settings = readerSettingsOf(usual);
    if (!settings) return 2;
    if (how == "fault") std::raise(SIGSEGV);
    if (how == "abort") std::abort();
    if (how == "exception") throw std::runtime_error("boom");
    if (how == "hang")
        for (;;) ::pause();
    if (how == "garbage") answer("R?C\xFF\xFF");
    if (how == "answer-then-fault") {
        answer(wholeSheet());
        std::raise(SIGSEGV);
    }
    if (how == "close-then-hang") {
        ::close(STDOUT_FILENO);
        for (;;) ::pause();
    }
    if (how == "memory") {
        limitThisReader(*settings);
        void* volatile taken = std::malloc(4 * settings->memoryBytes);
        if (!taken) std::abort();
        answer(wholeSheet());
    }
    if (how == "spin") {
        limitThisReader(*settings);
        volatile std::uint64_t n = 0;
        while (std::clock() < static_cast<std::clock_t>((settings->cpuSeconds + 2) * CLOCKS_PER_SEC)) n = n + 1;
        answer(wholeSheet());
    }
    if (how == "descriptors") answer(refusalAnswer(false, handedOver()));
    std::_Exit(0);
}
