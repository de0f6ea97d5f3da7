// tesvar-dataserver: serves the company databases of a data folder over HTTP.
//
//   tesvar-dataserver --data <folder> --keys <file> [--host 127.0.0.1] [--port 8420]
//                     [--tls-cert <pem> --tls-key <pem>] [--max-reply <MiB>] [--connections-per-address <n>]
//                     [--options <file>]
//   tesvar-dataserver --keys <file> --new-key <company>
//                                    makes a random key for the company, prints it (this once) and appends the
//                                    line of its digest to the keys file
//   tesvar-dataserver --hash-key     reads a key on standard input and prints the line value for the keys file
//   tesvar-dataserver --version      prints the version
//
// --options names the options file of the packaged service: blank lines, "#" comments and one line
// TESVAR_DATASERVER_OPTIONS="<options>", whose options are read as if they stood at that place of the command
// line. Any other line stops the server with its number and why, as a wrong option does: a line the server
// passed over would leave it serving otherwise than its administrator wrote. A file that is not there gives
// no options (the server listens as installed).
//
// The keys file holds one "<company> <sha256-hex of the key> [data]" per line. A key without "data" changes the
// company's schema only by the program's own statements (its schema upgrade, run from the device that opens an
// older company file); "data" marks a key that reads and writes rows and never changes the schema at all. Either
// may send a "CREATE … IF NOT EXISTS" of what the file already holds, which passes over as done. A serving
// server reads the keys file again whenever it changes, and on SIGHUP (systemctl reload): adding or removing a
// key needs no restart. Without a certificate the server speaks plain HTTP and listens only on a loopback
// address (a TLS terminator on this computer may sit in front); any other address needs --tls-cert and
// --tls-key, so keys never cross a network in the clear.
// --max-reply bounds a select's reply (64 MiB unless given). --connections-per-address caps the connections
// of one client address (64 unless given; 0 for no cap, behind a TLS terminator on this computer, through
// which every client comes from 127.0.0.1).
//
// Started by systemd (Type=notify), the server says it is ready only once it listens, so that a reload or a
// client that follows a start finds it serving.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataserver/data_server.h"
#include "dataserver/listener.h"

namespace {
constexpr const char* kUsage =
    "usage: tesvar-dataserver --data <folder> --keys <file> [--host H] [--port P] [--tls-cert F --tls-key F] "
    "[--max-reply MiB] [--connections-per-address N] [--options F] | --keys <file> --new-key <company> | --hash-key "
    "| --version | --help\n";
constexpr const char* kOptionsVariable = "TESVAR_DATASERVER_OPTIONS";

// Everything the server refuses is said in one sentence on standard error (the journal of the service), with
// exit status 2 for a command line that cannot work as given: the service is then not started again.
[[noreturn]] void refuse(const std::string& sentence) {
    std::cerr << "tesvar-dataserver: " << sentence << "\n";
    std::exit(2);
}

std::string trimmed(const std::string& text) {
    const std::size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(" \t\r") - from + 1);
}

// The line as the refusal quotes it: a line long enough to be something else entirely is cut, and a control
// byte is written as its code, so the journal shows it rather than hides it.
std::string quoted(const std::string& line) {
    std::string shown;
    for (const char c : line.size() > 100 ? line.substr(0, 100) : line) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
            shown += code;
        } else {
            shown += c;
        }
    }
    return "\"" + shown + (line.size() > 100 ? "…" : "") + "\"";
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The options of the options file, in their order; none when there is no such file. Every line that is not
// blank, a comment or the one assignment of TESVAR_DATASERVER_OPTIONS is refused with its number: that
// variable's value as systemd's environment files have it (in double or single quotes, or bare), split at
// white space. The byte order mark an editor may write at the start of the file is passed over; one anywhere
// else, a NUL byte and a comment after the value are refused by name, since none of them shows in an editor
// as what it is.
std::vector<std::string> readOptionsFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        if (errno == ENOENT) {
            std::cerr << "tesvar-dataserver: there is no options file " << path << ": serving with the options of the command line"
                      << std::endl;
            return {};
        }
        refuse("cannot read the options file " + path + ": " + std::strerror(errno ? errno : EACCES));
    }
    const std::string example = std::string(kOptionsVariable) +
                                "=\"--host 0.0.0.0 --port 8420 --tls-cert /etc/tesvar-dataserver/tls/server.pem "
                                "--tls-key /etc/tesvar-dataserver/tls/server.key\"";
    std::vector<std::string> words;
    int assignedOn = 0;
    std::string raw;
    for (int n = 1; std::getline(in, raw); ++n) {
        const std::string at = "line " + std::to_string(n) + " of the options file " + path;
        // The mark some editors put at the start of a UTF-8 file is no part of its first line; anywhere else it
        // is a character the line does not show, and is named.
        if (n == 1 && raw.starts_with(kByteOrderMark)) raw.erase(0, kByteOrderMark.size());
        if (const std::size_t mark = raw.find(kByteOrderMark); mark != std::string::npos)
            refuse(at + " holds a byte order mark (U+FEFF, invisible in an editor) at byte " + std::to_string(mark + 1) +
                   ", which only the start of the file may have: delete it and write the line again, " + example);
        if (const std::size_t nul = raw.find('\0'); nul != std::string::npos)
            refuse(at + " holds a NUL byte at byte " + std::to_string(nul + 1) +
                   ": the file is no plain text (saved as UTF-16, or damaged); save it as UTF-8 text with the line " + example);
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? std::string() : trimmed(line.substr(0, equals));
        if (name.empty() || name.find_first_of(" \t\"'") != std::string::npos)
            refuse(at + " is no options line and would be passed over: " + quoted(line) + "; the options go on one line, " +
                   example);
        if (name != kOptionsVariable)
            refuse(at + " sets " + name + ", which the server does not read; the options go on one line, " + example);
        if (assignedOn != 0)
            refuse(at + " sets " + kOptionsVariable + " again (line " + std::to_string(assignedOn) +
                   " does already) and only one of them would count: keep one");
        assignedOn = n;
        std::string value = trimmed(line.substr(equals + 1));
        // A comment after the value would be read as options, or as a quote left open: it is named, and goes
        // on a line of its own.
        const bool quotedValue = !value.empty() && (value.front() == '"' || value.front() == '\'');
        std::size_t comment = std::string::npos;
        if (quotedValue) {
            const std::size_t close = value.find(value.front(), 1);
            const std::size_t next = close == std::string::npos ? close : value.find_first_not_of(" \t", close + 1);
            if (next != std::string::npos && value[next] == '#') comment = next;
        } else {
            for (std::size_t i = 0; i < value.size() && comment == std::string::npos; ++i)
                if (value[i] == '#' && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')) comment = i;
        }
        if (comment != std::string::npos)
            refuse(at + ": a comment follows the value of " + kOptionsVariable + " (" + quoted(value.substr(comment)) +
                   "), which the server would read as part of it: put the comment on a line of its own, starting with #");
        if (quotedValue) {
            if (value.size() < 2 || value.back() != value.front())
                refuse(at + ": the value of " + kOptionsVariable + " opens a quote it does not close: " + quoted(line));
            value = value.substr(1, value.size() - 2);
        }
        if (value.find_first_of("\"'\\") != std::string::npos)
            refuse(at + ": the value of " + kOptionsVariable + " holds a quote or a backslash, which the server does not read: " +
                   quoted(line) + "; write it as " + example);
        for (std::size_t from = value.find_first_not_of(" \t"); from != std::string::npos;) {
            const std::size_t end = value.find_first_of(" \t", from);
            words.push_back(value.substr(from, end == std::string::npos ? std::string::npos : end - from));
            from = end == std::string::npos ? end : value.find_first_not_of(" \t", end);
        }
    }
    return words;
}

// Tells systemd how the service stands (sd_notify's message: "READY=1", "STOPPING=1", "STATUS=…"), through
// the datagram socket it names in NOTIFY_SOCKET; nothing without one (started by hand, or Type=simple).
void notifyServiceManager(const std::string& message) {
    const char* socketName = std::getenv("NOTIFY_SOCKET");
    if (!socketName || (socketName[0] != '/' && socketName[0] != '@')) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(socketName);
    if (length >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, socketName, length);
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    if (::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), size) < 0)
        std::cerr << "tesvar-dataserver: cannot tell systemd " << message.substr(0, message.find('\n')) << ": "
                  << std::strerror(errno) << std::endl;
    ::close(fd);
}

// Tells when the keys file may have changed: its folder is watched, so a file written in place (--new-key
// appends to it) and one put there under its name (an editor saving through a new file) are both seen. A
// folder that cannot be watched leaves SIGHUP (systemctl reload) as the way to have the file read again.
class KeysFileWatch {
public:
    explicit KeysFileWatch(const std::string& keysFile) {
        const std::filesystem::path path(keysFile);
        name_ = path.filename().string();
        const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE) < 0) {
            std::cerr << "tesvar-dataserver: cannot watch " << folder << " (" << std::strerror(errno)
                      << "); systemctl reload (SIGHUP) reads the keys file again" << std::endl;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~KeysFileWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    KeysFileWatch(const KeysFileWatch&) = delete;
    KeysFileWatch& operator=(const KeysFileWatch&) = delete;

    int fd() const { return fd_; }

    // Reads the events waiting; whether one of them was of the keys file.
    bool changed() {
        bool ours = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == event->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return ours;
    }

private:
    std::string name_;
    int fd_ = -1;
};

// The keys file read again: its keys serve from the next request on. A file that does not read (a line
// being typed, a file being replaced) leaves the keys as they were, and says why.
void readKeysAgain(tesvar::dataserver::DataServer& server, const std::string& keysFile) {
    using namespace tesvar::dataserver;
    try {
        const std::vector<AccessKey> keys = loadAccessKeys(keysFile);
        server.setKeys(keys);
        std::cerr << "tesvar-dataserver: read the keys file " << keysFile << " again: " << keys.size()
                  << (keys.size() == 1 ? " key" : " keys") << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "tesvar-dataserver: kept the keys read before: " << e.what() << std::endl;
    }
}
}  // namespace

int main(int argc, char** argv) {
    // systemctl reload sends SIGHUP, and it may come at any moment from the start on (an administrator's
    // kill, a reload right after a restart): its default action would end the server without a word, and
    // systemd would count that as a clean stop. Held from the first instruction, a SIGHUP that comes before
    // the server serves is read by the loop below as any other, and the keys file is read again.
    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &hangup, nullptr);

    using namespace tesvar::dataserver;
    DataServerConfig config;
    std::string keysFile, host = "127.0.0.1", newKeyCompany;
    bool newKey = false;
    int port = 8420;
    // The command line with the options file's options in place of --options <file>; a refused option of the
    // file says so.
    struct Argument {
        std::string text;
        std::string file;  // the options file it comes from; empty for the command line
    };
    std::vector<Argument> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a != "--options") {
            arguments.push_back({a, {}});
            continue;
        }
        if (i + 1 >= argc) refuse("--options needs a value after it");
        const std::string file = argv[++i];
        for (std::string& word : readOptionsFile(file)) arguments.push_back({std::move(word), file});
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string a = arguments[i].text;
        const std::string& from = arguments[i].file;
        const auto refuse = [&from](const std::string& sentence) {
            ::refuse(from.empty() ? sentence : sentence + " (in the options file " + from + ")");
        };
        auto next = [&]() -> std::string {
            if (i + 1 >= arguments.size() || arguments[i + 1].file != from) refuse(a + " needs a value after it");
            return arguments[++i].text;
        };
        // The service's options file gives options of the serving server, never a command of its own.
        if (!from.empty() && (a == "--new-key" || a == "--hash-key" || a == "--help" || a == "-h" || a == "--version" || a == "--options"))
            refuse(a + " is no option of the serving server");
        if (a == "--data") config.dataFolder = next();
        else if (a == "--keys") keysFile = next();
        else if (a == "--host") host = next();
        else if (a == "--port") {
            const std::string text = next();
            if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) > 65535)
                refuse("--port needs a port number from 0 to 65535, not " + text);
            port = std::stoi(text);
        }
        else if (a == "--new-key") {
            newKeyCompany = next();
            newKey = true;
        }
        else if (a == "--tls-cert") config.tlsCertFile = next();
        else if (a == "--tls-key") config.tlsKeyFile = next();
        else if (a == "--max-reply" || a == "--connections-per-address") {
            const std::string text = next();
            std::size_t used = 0;
            unsigned long long n = 0;
            try {
                n = std::stoull(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            const bool reply = a == "--max-reply";
            if (used == 0 || used != text.size() || text[0] == '-' || (reply && (n == 0 || n > (1ull << 20))))
                refuse(a + " needs a whole number" + (reply ? " of MiB from 1" : "") + ", not " + text);
            if (reply) config.maxReply = static_cast<std::size_t>(n) << 20;
            else config.maxConnectionsPerAddress = static_cast<std::size_t>(n);
        }
        else if (a == "--hash-key") {
            std::string key;
            std::getline(std::cin, key);
            // The digest of nothing would let in whoever sends no key at all.
            if (key.find_first_not_of(" \t\r") == std::string::npos) {
                std::cerr << "tesvar-dataserver: --hash-key read no key on its standard input, so there is no line to add; "
                             "make a key with --keys <file> --new-key <company>\n";
                return 2;
            }
            std::cout << keyDigestHex(key) << "\n";
            return 0;
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--version") {
            std::cout << "tesvar-dataserver " << TESVAR_PROGRAM_VERSION << "\n";
            return 0;
        } else {
            refuse("unknown option " + a + " (tesvar-dataserver --help lists the options)");
        }
    }
    if (newKey) {
        if (keysFile.empty()) refuse("--new-key needs the keys file it adds to, given with --keys");
        try {
            const std::string key = addAccessKey(keysFile, newKeyCompany);
            std::cout << key << "\n";
            std::cerr << "tesvar-dataserver: the key of " << newKeyCompany << " is above and is shown only this once (put it "
                      << "into the connection link of each device); its digest is added to " << keysFile
                      << "; a running server lets it in as soon as it sees the file change.\n";
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "tesvar-dataserver: no key was added: " << e.what() << "\n";
            return 1;
        }
    }
    if (config.dataFolder.empty() || keysFile.empty()) refuse("serving needs --data and --keys");
    const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
    if (config.tlsCertFile.empty() != config.tlsKeyFile.empty()) refuse("--tls-cert and --tls-key go together");
    if (!loopback && config.tlsCertFile.empty())
        refuse("listening on " + host + " needs --tls-cert and --tls-key, so that keys never cross the network in the clear");
    // A certificate or key file that is not there cannot start to be there by starting again: said at once,
    // as a wrong options line is, so that systemctl status shows why.
    for (const auto& [option, file] : {std::pair{"--tls-cert", config.tlsCertFile}, std::pair{"--tls-key", config.tlsKeyFile}}) {
        if (file.empty()) continue;
        errno = 0;
        if (std::ifstream(file).fail())
            refuse(std::string("cannot read the file of ") + option + " " + file + ": " + std::strerror(errno ? errno : EACCES));
    }
    try {
        config.keys = loadAccessKeys(keysFile);
        // SIGHUP (systemctl reload) reads the keys file again, as a change of the file does; SIGINT and
        // SIGTERM stop. Blocked here (SIGHUP since the start), the serving threads inherit the mask and only
        // the loop below sees them.
        sigset_t handled;
        sigemptyset(&handled);
        sigaddset(&handled, SIGINT);
        sigaddset(&handled, SIGTERM);
        sigaddset(&handled, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &handled, nullptr);
        const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC);
        if (signals < 0) throw std::runtime_error(std::string("cannot wait for signals: ") + std::strerror(errno));
        KeysFileWatch watch(keysFile);
        DataServer server(std::move(config));
        const int bound = server.start(host, port);
        std::cerr << "tesvar-dataserver: listening on " << tesvar::dataserver::listenAddressText(host, bound) << std::endl;
        // Only now, listening, is the service started: systemctl start returns, and a reload is sent, once
        // requests are answered.
        notifyServiceManager("READY=1\nSTATUS=listening on " + tesvar::dataserver::listenAddressText(host, bound));
        for (;;) {
            pollfd ready[2] = {{signals, POLLIN, 0}, {watch.fd(), POLLIN, 0}};
            if (::poll(ready, watch.fd() >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(std::string("cannot wait for signals: ") + std::strerror(errno));
            }
            bool reread = false;
            if (ready[0].revents & POLLIN) {
                signalfd_siginfo info{};
                if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    if (info.ssi_signo != SIGHUP) break;
                    reread = true;
                }
            }
            if (watch.fd() >= 0 && (ready[1].revents & POLLIN)) reread |= watch.changed();
            if (reread) readKeysAgain(server, keysFile);
        }
        std::cerr << "tesvar-dataserver: stopping" << std::endl;
        notifyServiceManager("STOPPING=1");
        server.stop();
        ::close(signals);
    } catch (const tesvar::dataserver::ListenOptionError& e) {
        // Found only when it listens, yet as wrong as a bad options line: refused the same way, so that the
        // service is not started again with it and the mended line starts at once.
        std::cerr << "tesvar-dataserver: " << e.what() << "; mend the options and start the server again\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tesvar-dataserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
