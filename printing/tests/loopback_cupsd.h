#pragma once
// A real CUPS scheduler for one test: cupsd in the foreground with its own configuration, spool, cache, state
// and logs in a temporary folder, listening only on 127.0.0.1 at a port found free, with the queues written
// into its printers.conf before it starts (no command-line tool is needed). It is ready once it answers an
// IPP request listing every queue; it is stopped (SIGTERM, then waited for) when the object goes, also when
// the test failed half-way.
//
// A queue's device text may hold "{root}", the temporary folder. A "cups-pdf:/KEY" queue gets its own
// cups-pdf settings file (the driver reads them only from /etc/cups) sending its PDFs into pdfOutput(); the
// file is removed again with the scheduler.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/temp_folder.h"

extern char** environ;

namespace tesvar::testing {

class LoopbackCupsd {
public:
    struct Queue {
        std::string name;
        std::string device;
        bool accepting = true;
        std::string errorPolicy = "abort-job";  // a failed backend ends the job instead of stopping the queue
    };

    static constexpr const char* kCupsd = "/usr/sbin/cupsd";
    static constexpr const char* kPdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

    // Why a scheduler cannot be started here, "" when it can.
    static std::string unavailableReason() {
        if (::access(kCupsd, X_OK) != 0) return "no cupsd here (Debian's cups)";
        if (::access(kPdfDriver, R_OK) != 0) return "no cups-pdf driver here (Debian's printer-driver-cups-pdf)";
        if (::geteuid() != 0) return "cupsd runs its drivers as another user only when started as root";
        return "";
    }

    explicit LoopbackCupsd(std::vector<Queue> queues) : queues_(std::move(queues)) {
        ::chmod(folder_.path().c_str(), 0755);  // the drivers run as lp and must reach the spool
        for (const char* sub : {"conf", "conf/ppd", "spool", "spool/tmp", "cache", "state", "log", "pdf-out", "not-a-file"})
            std::filesystem::create_directories(folder_.path() / sub);
        for (Queue& q : queues_) {
            for (std::size_t at; (at = q.device.find("{root}")) != std::string::npos;) q.device.replace(at, 6, folder_.path().string());
            std::filesystem::copy_file(kPdfDriver, folder_.path() / "conf/ppd" / (q.name + ".ppd"));
            if (q.device.starts_with("cups-pdf:/")) writePdfDriverSettings(q.device.substr(10));
        }
        writeFile("conf/printers.conf", printersConf());
        // A port taken between finding it and cupsd binding it makes cupsd exit: another port is tried.
        for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
            port_ = freePort();
            writeFile("conf/cupsd.conf", cupsdConf());
            writeFile("conf/cups-files.conf", filesConf());
            start();
            ready_ = waitUntilAnswering();
            if (!ready_) stop();
        }
    }
    ~LoopbackCupsd() {
        stop();
        for (const auto& file : driverSettings_) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }
    LoopbackCupsd(const LoopbackCupsd&) = delete;
    LoopbackCupsd& operator=(const LoopbackCupsd&) = delete;

    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::filesystem::path root() const { return folder_.path(); }
    // Where the cups-pdf queue writes its PDFs; empty when its settings file could not be written.
    std::filesystem::path pdfOutput() const { return driverSettings_.empty() ? std::filesystem::path() : folder_.path() / "pdf-out"; }
    std::string errorLog() const { return readFile("log/error_log") + readFile("log/stdout"); }

private:
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(s);
        return port;
    }

    void writeFile(const std::string& name, const std::string& text) const {
        std::ofstream out(folder_.path() / name, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(folder_.path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void writePdfDriverSettings(const std::string& key) {
        const std::filesystem::path file = std::filesystem::path("/etc/cups") / ("cups-pdf-" + key + ".conf");
        std::ofstream out(file, std::ios::trunc);
        if (!out) return;
        const std::string root = folder_.path().string();
        out << "Out " << root << "/pdf-out\nAnonDirName " << root << "/pdf-out\nLog " << root << "/log\n";
        if (out.flush()) driverSettings_.push_back(file);
    }

    std::string printersConf() const {
        std::ostringstream out;
        for (const Queue& q : queues_)
            out << "<Printer " << q.name << ">\nInfo " << q.name << "\nDeviceURI " << q.device
                << "\nState Idle\nAccepting " << (q.accepting ? "Yes" : "No") << "\nShared No\nJobSheets none none\n"
                << "ErrorPolicy " << q.errorPolicy << "\n</Printer>\n";
        return out.str();
    }
    std::string cupsdConf() const {
        return "Listen 127.0.0.1:" + std::to_string(port_) +
               "\nLogLevel info\nBrowsing No\nDefaultAuthType None\nWebInterface No\nMaxJobs 0\n"
               "PreserveJobHistory Yes\n<Location />\nOrder allow,deny\nAllow 127.0.0.1\n</Location>\n"
               "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
    }
    std::string filesConf() const {
        const std::string r = folder_.path().string();
        return "ServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nTempDir " + r + "/spool/tmp\nCacheDir " + r +
               "/cache\nStateDir " + r + "/state\nErrorLog " + r + "/log/error_log\nAccessLog " + r +
               "/log/access_log\nPageLog " + r + "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\nFileDevice Yes\n";
    }

    void start() {
        const std::string conf = (folder_.path() / "conf/cupsd.conf").string();
        const std::string files = (folder_.path() / "conf/cups-files.conf").string();
        const std::string log = (folder_.path() / "log/stdout").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args{kCupsd, "-f", "-c", conf, "-s", files};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kCupsd, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    // Until the scheduler lists every queue, it exits, or a minute passes (a loaded machine still gets there).
    bool waitUntilAnswering() {
        if (!pid_) return false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            if (http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr)) {
                cups_dest_t* dests = nullptr;
                const int count = cupsGetDests2(http, &dests);
                cupsFreeDests(count, dests);
                httpClose(http);
                if (count == int(queues_.size())) return true;
            }
            // Nothing to wait on but the port itself: the next attempt comes after a short pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    void stop() {
        if (!pid_) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = 0;
    }

    TempFolder folder_;
    std::vector<Queue> queues_;
    std::vector<std::filesystem::path> driverSettings_;
    pid_t pid_ = 0;
    int port_ = 0;
    bool ready_ = false;
};

}  // namespace tesvar::testing
