// The program tesvar-dataserver as systemd runs it: a process with its command line and options file, telling
// the service manager through NOTIFY_SOCKET when it serves, and living through a SIGHUP that comes before it does.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/temp_folder.h"
#include "core/testing/test_certificates.h"
#include "database/gateway/server_database.h"
#include "dataserver/data_server.h"

namespace tesvar {
namespace {

// The program started with its arguments, standard output and standard error read through pipes; with a
// notify socket it finds that socket in NOTIFY_SOCKET, as a service of Type=notify does.
class ServerProgram {
public:
    explicit ServerProgram(const std::vector<std::string>& arguments, const std::string& notifySocket = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (notifySocket.empty()) ::unsetenv("NOTIFY_SOCKET");
            else ::setenv("NOTIFY_SOCKET", notifySocket.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(TESVAR_DATASERVER_PROGRAM));
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(TESVAR_DATASERVER_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ServerProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    pid_t pid() const { return pid_; }
    int stderrFd() const { return err_; }

    // Reads what standard error has now; false once it is closed (the program ended).
    bool readStderr() {
        char buffer[4096];
        const ssize_t n = ::read(err_, buffer, sizeof buffer);
        if (n > 0) stderr_.append(buffer, static_cast<std::size_t>(n));
        return n > 0 || (n < 0 && errno == EINTR);
    }
    // Waits for the program to end: its exit status, or 128 and the signal that ended it.
    int exitStatus() {
        while (readStderr()) {
        }
        char buffer[4096];
        for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;) stdout_.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& standardError() const { return stderr_; }
    const std::string& standardOutput() const { return stdout_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string stderr_, stdout_;
};

// The service manager's end of NOTIFY_SOCKET: a datagram socket in the test's folder.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot make the notify socket " + path);
    }
    ~NotifySocket() { ::close(fd_); }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    const std::string& path() const { return path_; }

    // The next message the program sends; none once it ended without sending one.
    std::optional<std::string> next(ServerProgram& program) {
        for (;;) {
            pollfd ready[2] = {{fd_, POLLIN, 0}, {program.stderrFd(), POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (ready[0].revents & POLLIN) {
                char buffer[4096];
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                if (n >= 0) return std::string(buffer, static_cast<std::size_t>(n));
            }
            if ((ready[1].revents & (POLLIN | POLLHUP)) && !program.readStderr()) {
                // Ended: a message it sent just before is still there to read.
                char buffer[4096];
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n >= 0) return std::string(buffer, static_cast<std::size_t>(n));
                return std::nullopt;
            }
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

// The port of "STATUS=listening on <host>:<port>" in a readiness message; 0 when it names none.
int portOf(const std::string& message, const std::string& host) {
    const std::string prefix = "STATUS=listening on " + host + ":";
    const std::size_t at = message.find(prefix);
    return at == std::string::npos ? 0 : std::atoi(message.c_str() + at + prefix.size());
}

int pingStatus(int port, const std::string& key) {
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Get("/api/ping", {{"x-company", "shop"}, {"x-api-key", key}});
    return reply ? reply->status : 0;
}

class ServerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "data");
        std::ofstream(keysFile) << "shop " << dataserver::keyDigestHex(key) << "\n";
    }
    std::vector<std::string> serving(std::vector<std::string> more) const {
        std::vector<std::string> arguments = {"--data", folder.file("data"), "--keys", keysFile};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    testing::TempFolder folder;
    const std::string keysFile = folder.file("keys");
    const std::string key = "the-key-of-shop";
};

TEST_F(ServerProgramTest, VersionIsPrintedAndNothingServes) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, serving({"--port", "0", "--version"})}) {
        ServerProgram program(arguments);
        EXPECT_EQ(program.exitStatus(), 0);
        EXPECT_EQ(program.standardOutput(), std::string("tesvar-dataserver ") + TESVAR_PROGRAM_VERSION + "\n");
        EXPECT_EQ(program.standardError(), "");
    }
}

// Ready is said once the port answers, with where it listens; a stop says it stops and ends cleanly.
TEST_F(ServerProgramTest, ItTellsTheServiceManagerItIsReadyOnlyOnceItServes) {
    NotifySocket notify(folder.file("notify"));
    ServerProgram program(serving({"--host", "127.0.0.1", "--port", "0"}), notify.path());
    const std::optional<std::string> ready = notify.next(program);
    ASSERT_TRUE(ready) << program.standardError();
    EXPECT_EQ(ready->rfind("READY=1\n", 0), 0u) << *ready;
    const int port = portOf(*ready, "127.0.0.1");
    ASSERT_GT(port, 0) << *ready;
    EXPECT_EQ(pingStatus(port, key), 200);
    EXPECT_EQ(pingStatus(port, "another"), 401);

    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(notify.next(program).value_or("(none)"), "STOPPING=1");
    EXPECT_EQ(program.exitStatus(), 0) << program.standardError();
}

// A SIGHUP that comes while the server is still starting (here: while it reads its keys file, a pipe the test
// holds) leaves it to start and serve; before, the signal's default action ended it.
TEST_F(ServerProgramTest, AHangupWhileItStartsDoesNotEndIt) {
    const std::string fifo = folder.file("keys-pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    NotifySocket notify(folder.file("notify"));
    ServerProgram program({"--data", folder.file("data"), "--keys", fifo, "--host", "127.0.0.1", "--port", "0"}, notify.path());
    // The pipe opens for writing once the server opens it to read its keys; should the server end first, the
    // test opens the other end itself so that the writer is not left waiting.
    int opened[2];
    ASSERT_EQ(::pipe2(opened, O_CLOEXEC), 0);
    int writer = -1;
    std::thread opening([&] {
        writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const char done = 1;
        [[maybe_unused]] const ssize_t w = ::write(opened[1], &done, 1);
    });
    bool ended = false;
    for (;;) {
        pollfd ready[2] = {{opened[0], POLLIN, 0}, {program.stderrFd(), POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0 && errno == EINTR) continue;
        if (ready[0].revents & POLLIN) break;
        if ((ready[1].revents & (POLLIN | POLLHUP)) && !program.readStderr()) {
            ended = true;
            ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            break;
        }
    }
    opening.join();
    ::close(opened[0]);
    ::close(opened[1]);
    ASSERT_FALSE(ended) << program.standardError();
    ASSERT_GE(writer, 0);

    ASSERT_EQ(::kill(program.pid(), SIGHUP), 0);
    const std::string line = "shop " + dataserver::keyDigestHex(key) + "\n";
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(writer);

    const std::optional<std::string> ready = notify.next(program);
    ASSERT_TRUE(ready) << "the server ended: " << program.standardError();
    EXPECT_EQ(ready->rfind("READY=1\n", 0), 0u) << *ready;
    const int port = portOf(*ready, "127.0.0.1");
    ASSERT_GT(port, 0) << *ready;
    EXPECT_EQ(pingStatus(port, key), 200);
    EXPECT_EQ(::kill(program.pid(), 0), 0) << "the server ended: " << program.standardError();
}

// Each line of the options file is read or refused with its number and why, with status 2 (the service is
// not started again and systemctl status shows the sentence); none is passed over.
TEST_F(ServerProgramTest, EveryLineOfTheOptionsFileIsReadOrRefused) {
    const testing::TestCertificates certificates = testing::makeTestCertificates(folder.path());
    const std::string options = folder.file("options");
    const std::string comments = "# Options of the Tesvar data server service\n\n#TESVAR_DATASERVER_OPTIONS=\"--host 0.0.0.0\"\n";
    const std::string at = "line 4 of the options file " + options;
    struct Case {
        std::string text;
        std::string refusal;  // empty: it serves
    };
    const std::vector<Case> cases = {
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"\n", ""},
        {comments + "  TESVAR_DATASERVER_OPTIONS = '--host 127.0.0.1  --port 0'\r\n", ""},
        {comments + "TESVAR_DATASERVER_OPTIONS=--host 127.0.0.1 --port 0\n", ""},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0 --tls-cert " + certificates.certFile + " --tls-key " +
             certificates.keyFile + "\"\n",
         ""},
        // The options as a sentence of a manual writes them, without the variable: passed over before.
        {comments + "--host 0.0.0.0 --tls-cert " + certificates.certFile + " --tls-key " + certificates.keyFile + "\n",
         at + " is no options line and would be passed over: \"--host 0.0.0.0 --tls-cert"},
        {comments + "TESVAR_DATASERVER_OPTION=\"--host 127.0.0.1 --port 0\"\n",
         at + " sets TESVAR_DATASERVER_OPTION, which the server does not read; the options go on one line, "
              "TESVAR_DATASERVER_OPTIONS=\"--host 0.0.0.0 --port 8420 --tls-cert"},
        {comments + "export TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"\n", at + " is no options line"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"\nTESVAR_DATASERVER_OPTIONS=\"--port 0\"\n",
         "line 5 of the options file " + options + " sets TESVAR_DATASERVER_OPTIONS again (line 4 does already)"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\n", at + ": the value of TESVAR_DATASERVER_OPTIONS opens a quote"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host \"127.0.0.1\" --port 0\"\n", at + ": the value of TESVAR_DATASERVER_OPTIONS holds a quote"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --prot 0\"\n",
         "unknown option --prot (tesvar-dataserver --help lists the options) (in the options file " + options + ")"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port\"\n", "--port needs a value after it (in the options file"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 0.0.0.0 --port 0\"\n", "listening on 0.0.0.0 needs --tls-cert and --tls-key"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--port 0 --hash-key\"\n", "--hash-key is no option of the serving server"},
        // The mark an editor writes at the start of a UTF-8 file is passed over; anywhere else it is named, as
        // are a NUL byte and a comment after the value.
        {"\xEF\xBB\xBF" + comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"\n", ""},
        {"\xEF\xBB\xBFTESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"\n", ""},
        {comments + "\xEF\xBB\xBFTESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"\n",
         at + " holds a byte order mark (U+FEFF, invisible in an editor) at byte 1, which only the start of the file may have"},
        {comments + std::string("TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"\0\n", 55),
         at + " holds a NUL byte at byte 54: the file is no plain text (saved as UTF-16, or damaged)"},
        {comments + "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0\"  # the shop's port\n",
         at + ": a comment follows the value of TESVAR_DATASERVER_OPTIONS (\"# the shop's port\"), which the server would read as "
              "part of it: put the comment on a line of its own, starting with #"},
        {comments + "TESVAR_DATASERVER_OPTIONS=--host 127.0.0.1 --port 0 # moved\n",
         at + ": a comment follows the value of TESVAR_DATASERVER_OPTIONS (\"# moved\")"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(options, std::ios::trunc) << c.text;
        NotifySocket notify(folder.file("notify" + std::to_string(++n)));
        // The command line's own port is overridden by the file's, as options later on a command line are.
        ServerProgram program(serving({"--port", "1", "--options", options}), notify.path());
        if (c.refusal.empty()) {
            const std::optional<std::string> ready = notify.next(program);
            ASSERT_TRUE(ready) << program.standardError();
            const int port = portOf(*ready, "127.0.0.1");
            ASSERT_GT(port, 1) << *ready;
            if (c.text.find("--tls-cert") == std::string::npos) {
                EXPECT_EQ(pingStatus(port, key), 200);
            } else {
                ServerDatabase db("https://127.0.0.1:" + std::to_string(port), key, "shop", {.caFile = certificates.caFile});
                EXPECT_EQ(db.connectionProblem(), std::nullopt);
            }
            continue;
        }
        EXPECT_EQ(program.exitStatus(), 2) << program.standardError();
        EXPECT_NE(program.standardError().find("tesvar-dataserver: " + c.refusal), std::string::npos) << program.standardError();
        EXPECT_EQ(std::count(program.standardError().begin(), program.standardError().end(), '\n'), 1) << program.standardError();
    }
}

// A port or address it may not listen on, or TLS files that are there but hold no usable pair, are found
// only when it listens; they are as wrong as a bad options line and refused the same way (status 2, the
// service is not started again and its next start takes the mended line). A port another program holds
// now is a fault of the moment: status 1, and the service manager tries again.
TEST_F(ServerProgramTest, OptionsItCannotListenWithAreRefusedAsABadLineIs) {
    const testing::TestCertificates certificates = testing::makeTestCertificates(folder.path());
    std::filesystem::create_directories(folder.path() / "other");
    const testing::TestCertificates other = testing::makeTestCertificates(folder.path() / "other");
    const std::string request = folder.file("request.pem");
    std::ofstream(request) << "-----BEGIN CERTIFICATE REQUEST-----\nMIIBVjCBwAIBADAXMRUwEwYDVQQDDAwxMjcuMC4wLjE=\n"
                              "-----END CERTIFICATE REQUEST-----\n";
    // A port held by a listener of the test's own.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string heldPort = std::to_string(ntohs(address.sin_port));
    // Port 443 is refused only to a user without the right (not to root, or where low ports are open).
    bool lowPortRefused = false;
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in low = address;
        low.sin_port = htons(443);
        lowPortRefused = ::bind(probe, reinterpret_cast<sockaddr*>(&low), sizeof low) != 0 && (errno == EACCES || errno == EPERM);
        ::close(probe);
    }
    const std::string tls = " --tls-cert " + certificates.certFile + " --tls-key " + certificates.keyFile;
    struct Case {
        std::string options;
        int status;
        std::string said;
    };
    std::vector<Case> cases = {
        {"--host 192.0.2.1 --port 0" + tls, 2, "cannot listen on 192.0.2.1:0"},
        // An IPv6 address is written in brackets, its port after them.
        {"--host 2001:db8::10 --port 8420" + tls, 2, "cannot listen on [2001:db8::10]:8420"},
        {"--host 127.0.0.1 --port 0 --tls-cert " + request + " --tls-key " + certificates.keyFile, 2,
         "cannot use the TLS certificate " + request},
        {"--host 127.0.0.1 --port 0 --tls-cert " + certificates.certFile + " --tls-key " + other.keyFile, 2,
         "cannot use the TLS key " + other.keyFile},
        {"--host 127.0.0.1 --port 0 --tls-cert " + certificates.keyFile + " --tls-key " + certificates.keyFile, 2,
         "cannot use the TLS certificate " + certificates.keyFile},
        {"--host 127.0.0.1 --port " + heldPort, 1, "cannot listen on 127.0.0.1:" + heldPort},
    };
    if (lowPortRefused) cases.push_back({"--host 127.0.0.1 --port 443", 2, "cannot listen on 127.0.0.1:443"});
    const std::string options = folder.file("options");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::ofstream(options, std::ios::trunc) << "TESVAR_DATASERVER_OPTIONS=\"" << c.options << "\"\n";
        NotifySocket notify(folder.file("notify" + std::to_string(++n)));
        ServerProgram program(serving({"--options", options}), notify.path());
        EXPECT_EQ(notify.next(program), std::nullopt) << "never ready";
        EXPECT_EQ(program.exitStatus(), c.status) << program.standardError();
        EXPECT_NE(program.standardError().find("tesvar-dataserver: " + c.said), std::string::npos) << program.standardError();
        EXPECT_EQ(std::count(program.standardError().begin(), program.standardError().end(), '\n'), 1) << program.standardError();
    }
    ::close(held);
    // The mended line serves at once.
    std::ofstream(options, std::ios::trunc) << "TESVAR_DATASERVER_OPTIONS=\"--host 127.0.0.1 --port 0" << tls << "\"\n";
    NotifySocket notify(folder.file("notify-mended"));
    ServerProgram program(serving({"--options", options}), notify.path());
    const std::optional<std::string> ready = notify.next(program);
    ASSERT_TRUE(ready) << program.standardError();
    ServerDatabase db("https://127.0.0.1:" + std::to_string(portOf(*ready, "127.0.0.1")), key, "shop", {.caFile = certificates.caFile});
    EXPECT_EQ(db.connectionProblem(), std::nullopt);
}

// An options file that is not there gives no options: the server listens as its command line says.
TEST_F(ServerProgramTest, NoOptionsFileServesAsTheCommandLineSays) {
    NotifySocket notify(folder.file("notify"));
    ServerProgram program(serving({"--host", "127.0.0.1", "--port", "0", "--options", folder.file("none")}), notify.path());
    const std::optional<std::string> ready = notify.next(program);
    ASSERT_TRUE(ready) << program.standardError();
    EXPECT_EQ(pingStatus(portOf(*ready, "127.0.0.1"), key), 200);
}

}  // namespace
}  // namespace tesvar
