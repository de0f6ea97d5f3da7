#include "dataserver/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace tesvar::dataserver {

std::string listenAddressText(const std::string& host, int port) {
    const bool bracketed = host.find(':') != std::string::npos && !(host.starts_with('[') && host.ends_with(']'));
    return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait on a socket lasts before the limits and the stop flag are looked at again.
constexpr int kSliceMs = 100;
constexpr ssize_t kWouldBlock = -2;

const std::string& busyReply() {
    static const std::string reply = [] {
        const std::string body = "{\"error\":\"الخادم مشغول — أعد المحاولة\"}";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
    }();
    return reply;
}

std::string addressText(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    }
    return text;
}

int portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return 0;
}

// Set on a connection's thread that is to end with its connection.
thread_local bool tlEndThread = false;

bool waitOn(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, kSliceMs) > 0;
}

}  // namespace

class Listener::Impl {
public:
    Impl(ListenerLimits limits, Serve serve) : limits_(std::move(limits)), serve_(std::move(serve)) {
        if (!limits_.clock) limits_.clock = [] { return Clock::now(); };
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the listener's wake pipe");
        if (limits_.tlsCertFile.empty() != limits_.tlsKeyFile.empty())
            throw std::runtime_error("a TLS certificate needs its key, and a key its certificate");
        if (!limits_.tlsCertFile.empty()) {
            // A reply written to a client that has gone must not end the process.
            std::signal(SIGPIPE, SIG_IGN);
            tls_ = SSL_CTX_new(TLS_server_method());
            // Which of the two files is wrong, and OpenSSL's reason, so that the administrator knows what to mend.
            std::string fault;
            ERR_clear_error();
            bool setUp = true;
            if (!tls_ || SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION) != 1) {
                fault = "cannot set up TLS";
                setUp = false;
            }
            else if (SSL_CTX_use_certificate_chain_file(tls_, limits_.tlsCertFile.c_str()) != 1)
                fault = "cannot use the TLS certificate " + limits_.tlsCertFile;
            else if (SSL_CTX_use_PrivateKey_file(tls_, limits_.tlsKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
                fault = "cannot use the TLS key " + limits_.tlsKeyFile;
            else if (SSL_CTX_check_private_key(tls_) != 1)
                fault = "the TLS key " + limits_.tlsKeyFile + " is not the key of the certificate " + limits_.tlsCertFile;
            if (!fault.empty()) {
                if (const unsigned long code = ERR_peek_last_error(); code != 0) {
                    char reason[256];
                    ERR_error_string_n(code, reason, sizeof reason);
                    fault += std::string(" (") + reason + ")";
                }
                ERR_clear_error();
                SSL_CTX_free(tls_);
                ::close(wake_[0]);
                ::close(wake_[1]);
                // Files that are there but hold no usable pair (a request, another key) stay so until mended.
                if (setUp) throw ListenOptionError(fault);
                throw std::runtime_error(fault);
            }
            SSL_CTX_set_options(tls_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
            SSL_CTX_set_mode(tls_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        }
    }

    ~Impl() {
        if (listenFd_ >= 0) ::close(listenFd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        SSL_CTX_free(tls_);
    }

    int bind(const std::string& host, int port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        const std::string where = listenAddressText(host, port);
        if (const int e = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); e != 0 || !found) {
            // A name no resolver knows stays unknown; a resolver that cannot answer now may answer later.
            if (e == EAI_NONAME) throw ListenOptionError("cannot listen on " + where + ": " + ::gai_strerror(e));
            throw std::runtime_error("cannot listen on " + where + (e != 0 ? std::string(": ") + ::gai_strerror(e) : ""));
        }
        int fd = -1, fault = 0;
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                fault = errno;
                continue;
            }
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
                fault = errno;
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0) {
            const std::string text = "cannot listen on " + where + (fault ? std::string(": ") + std::strerror(fault) : "");
            // A port this user may not take (below 1024 without the right) and an address this computer does
            // not have are the options' fault; a port another program holds may be free on the next start.
            if (fault == EACCES || fault == EPERM)
                throw ListenOptionError(text + " (a port below 1024 needs rights the server does not have; choose one from 1024)");
            if (fault == EADDRNOTAVAIL || fault == EAFNOSUPPORT)
                throw ListenOptionError(text + " (no such address on this computer)");
            throw std::runtime_error(text);
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        listenFd_ = fd;
        return portOf(bound);
    }

    void run() {
        while (!stopping_) {
            pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
            if (stopping_) break;
            if (!(p[0].revents & POLLIN)) continue;
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors: give running connections a moment to end instead of spinning.
                if (errno == EMFILE || errno == ENFILE) waitOn(wake_[0], POLLIN);
                continue;
            }
            admit(fd, peer);
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeWorkers_.notify_all();
        for (auto& t : workers_) t.join();
        workers_.clear();
        ::close(listenFd_);
        listenFd_ = -1;
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeWorkers_.notify_all();
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
    }

    Clock::time_point now() const { return limits_.clock(); }
    bool stopping() const { return stopping_.load(std::memory_order_relaxed); }
    const ListenerLimits& limits() const { return limits_; }

    class Connection;

private:
    struct Accepted {
        int fd;
        sockaddr_storage peer;
        std::string address;
        Clock::time_point at;
    };

    void admit(int fd, const sockaddr_storage& peer) {
        Accepted a{fd, peer, addressText(peer), now()};
        {
            std::lock_guard lock(mutex_);
            std::size_t& fromAddress = perAddress_[a.address];
            // With no cap per address (a TLS terminator on this computer) there is no share either.
            const bool capped = limits_.maxConnectionsPerAddress != 0;
            const bool crowded = 4 * connections_ >= 3 * limits_.maxConnections;
            const std::size_t share = std::max<std::size_t>(1, limits_.maxConnections / 16);
            const bool room = connections_ < limits_.maxConnections &&
                              (!capped || (fromAddress < limits_.maxConnectionsPerAddress && !(crowded && fromAddress >= share)));
            if (room) {
                joinEndedLocked();
                jobs_.push_back(std::move(a));
                bool started = idle_ >= jobs_.size();
                if (!started) {
                    try {
                        workers_.emplace_back([this] { work(); });
                        started = true;
                    } catch (const std::system_error&) {
                        // No thread to be had: this connection is refused like one over a cap.
                        a = std::move(jobs_.back());
                        jobs_.pop_back();
                    }
                }
                if (started) {
                    ++fromAddress;
                    ++connections_;
                    wakeWorkers_.notify_one();
                    return;
                }
            }
            if (fromAddress == 0) perAddress_.erase(a.address);
        }
        // Over a cap: a plain client reads why; a TLS client only sees the connection close.
        if (!tls_) {
            const ssize_t sent = ::send(fd, busyReply().data(), busyReply().size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            static_cast<void>(sent);
        }
        ::close(fd);
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wakeWorkers_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;
            Accepted a = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            serveConnection(a.fd, a.peer, a.at);
            lock.lock();
            --connections_;
            if (auto it = perAddress_.find(a.address); it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
            if (tlEndThread) {
                // Joined by the next admission, or at the end of run().
                ended_.push_back(std::this_thread::get_id());
                return;
            }
        }
    }

    // Threads that ended on their own: their objects go (called with the lock held).
    void joinEndedLocked() {
        for (const std::thread::id id : ended_) {
            const auto it = std::find_if(workers_.begin(), workers_.end(), [&](const std::thread& t) { return t.get_id() == id; });
            if (it == workers_.end()) continue;
            it->join();
            workers_.erase(it);
        }
        ended_.clear();
    }

    void serveConnection(int fd, const sockaddr_storage& peer, Clock::time_point acceptedAt);

    ListenerLimits limits_;
    Serve serve_;
    SSL_CTX* tls_ = nullptr;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards the members below
    std::condition_variable wakeWorkers_;
    std::deque<Accepted> jobs_;
    std::vector<std::thread> workers_;
    std::vector<std::thread::id> ended_;
    std::size_t idle_ = 0;
    std::size_t connections_ = 0;
    std::map<std::string, std::size_t> perAddress_;

public:
    std::atomic<std::size_t> bodiesArriving_{0};
};

namespace {
thread_local Listener::Impl::Connection* tlConnection = nullptr;
}

// One client connection as cpp-httplib's request processing reads and writes it.
class Listener::Impl::Connection final : public httplib::Stream {
public:
    Connection(Impl& owner, int fd, const sockaddr_storage& peer, Clock::time_point acceptedAt)
        : owner_(owner), fd_(fd), peer_(peer), readyAt_(acceptedAt) {
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // small replies go out at once
    }
    ~Connection() override {
        endBody();
        if (ssl_) {
            SSL_shutdown(ssl_);  // one try: the client may already be gone
            SSL_free(ssl_);
        }
        ::close(fd_);
    }

    bool handshake(SSL_CTX* ctx) {
        ssl_ = SSL_new(ctx);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return false;
        const auto until = readyAt_ + owner_.limits().headTimeout;
        for (;;) {
            ERR_clear_error();
            const int r = SSL_accept(ssl_);
            if (r == 1) return true;
            const int e = SSL_get_error(ssl_, r);
            if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || owner_.stopping() || owner_.now() >= until) return false;
            waitOn(fd_, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
        }
    }

    // Waits for the first byte of the next request; false when the connection stays idle too long or ends.
    // The limits count from the moment the connection became ready for a request (accepted, or the last
    // reply sent), never from when this thread came to look, so a slow thread does not stretch them.
    bool awaitRequest() {
        const auto idleUntil = readyAt_ + owner_.limits().idleTimeout;
        for (;;) {
            if (pos_ < len_ || (ssl_ && SSL_pending(ssl_) > 0)) break;
            if (owner_.stopping() || owner_.now() >= idleUntil) return false;
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, kSliceMs);
            if (r > 0) break;  // a byte or the end: the read tells which
            if (r < 0 && errno != EINTR) return false;
        }
        endBody();
        inHead_ = true;
        head_.clear();
        headUntil_ = std::min(owner_.now(), idleUntil) + owner_.limits().headTimeout;
        return true;
    }

    // The connection opens with a TLS handshake record: a client given an https link to this plain listener.
    // Only a whole record header counts; a client that sent less is read as any other.
    bool opensTlsHandshake() const {
        if (ssl_ || pos_ < len_) return false;
        unsigned char start[3] = {0, 0, 0};
        const ssize_t n = ::recv(fd_, start, sizeof start, MSG_PEEK | MSG_DONTWAIT);
        return n == static_cast<ssize_t>(sizeof start) && start[0] == 0x16 && start[1] == 0x03 && start[2] <= 0x04;
    }

    // Answers that client in plain HTTP at once, whichever TLS library it runs: its handshake reads a reply
    // that is no TLS record (instead of waiting for a request head its hello never ends, and meeting the end
    // of the connection). The hello is read first, so the close is a plain end and the reply arrives whole.
    void answerTlsHelloInPlain() {
        // What has come, up to a hello's size: a client that keeps sending is not read without end.
        char hello[4096];
        for (std::size_t taken = 0; taken < 16 * sizeof hello;) {
            const ssize_t n = ::recv(fd_, hello, sizeof hello, MSG_DONTWAIT);
            if (n <= 0) break;
            taken += static_cast<std::size_t>(n);
        }
        static const std::string reply = [] {
            const std::string body = "this server speaks plain HTTP at this address: use an http:// link, or give the server "
                                     "--tls-cert and --tls-key\n";
            return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }();
        write(reply.data(), reply.size());
        ::shutdown(fd_, SHUT_WR);
    }

    // A read or write failed or ran out of time: whatever the request processing makes of it, the
    // connection ends after this request.
    bool broken() const { return broken_; }
    // The reply being made is the connection's last (its request's body was left unread).
    void closeAfterReply() { closeAfterReply_ = true; }
    bool closingAfterReply() const { return closeAfterReply_; }

    const std::string& head() const { return head_; }

    void bodyStarts() {
        if (!countedBody_) {
            countedBody_ = true;
            ++owner_.bodiesArriving_;
        }
        inHead_ = false;
        lastMoved_ = owner_.now();
        bodyStartedAt_ = lastMoved_;
        bodyBytes_ = pos_ < len_ ? len_ - pos_ : 0;  // what came with the head
    }

    void endBody() {
        if (countedBody_) --owner_.bodiesArriving_;
        countedBody_ = false;
    }

    // The body so far arrives slower than the floor rate, its grace over.
    bool tooSlow(Clock::time_point now) const {
        const auto& l = owner_.limits();
        if (inHead_ || l.minBodyBytesPerSecond == 0) return false;
        const auto late = now - bodyStartedAt_ - l.bodyGrace;
        if (late <= Clock::duration::zero()) return false;
        const double due = std::chrono::duration<double>(late).count() * static_cast<double>(l.minBodyBytesPerSecond);
        return static_cast<double>(bodyBytes_) < due;
    }

    bool is_readable() const override {
        if (pos_ < len_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    bool is_writable() const override {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 || waitOn(fd_, POLLOUT);
    }

    ssize_t read(char* out, size_t size) override {
        if (pos_ >= len_) {
            for (;;) {
                const auto now = owner_.now();
                if (owner_.stopping() || (inHead_ ? now >= headUntil_ : now - lastMoved_ >= owner_.limits().readTimeout) ||
                    tooSlow(now)) {
                    broken_ = true;
                    return -1;
                }
                short waitFor = POLLIN;
                const ssize_t got = receive(buffer_, sizeof buffer_, waitFor);
                if (got == kWouldBlock) {
                    waitOn(fd_, waitFor);
                    continue;
                }
                if (got <= 0) {
                    broken_ = true;
                    return got;
                }
                lastMoved_ = now;
                pos_ = 0;
                len_ = static_cast<std::size_t>(got);
                if (!inHead_) bodyBytes_ += len_;
                break;
            }
        }
        const std::size_t n = std::min(size, len_ - pos_);
        std::memcpy(out, buffer_ + pos_, n);
        if (inHead_ && head_.size() < kMaxKeptHead) head_.append(buffer_ + pos_, std::min(n, kMaxKeptHead - head_.size()));
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* data, size_t size) override {
        std::size_t done = 0;
        auto moved = owner_.now();
        readyAt_ = moved;
        while (done < size) {
            if (owner_.stopping()) {
                broken_ = true;
                return -1;
            }
            short waitFor = POLLOUT;
            const ssize_t put = send(data + done, size - done, waitFor);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
                moved = owner_.now();
                continue;
            }
            if (put != kWouldBlock || owner_.now() - moved >= owner_.limits().writeTimeout) {
                broken_ = true;
                return -1;
            }
            waitOn(fd_, waitFor);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = addressText(peer_);
        port = portOf(peer_);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        ip = addressText(local);
        port = portOf(local);
    }
    socket_t socket() const override { return fd_; }

private:
    // > 0 bytes, 0 the peer closed, -1 failed, kWouldBlock: wait for waitFor and try again.
    ssize_t receive(char* into, std::size_t size, short& waitFor) {
        if (ssl_) {
            ERR_clear_error();
            const int r = SSL_read(ssl_, into, static_cast<int>(size));
            if (r > 0) return r;
            return tlsOutcome(r, waitFor);
        }
        for (;;) {
            const ssize_t r = ::recv(fd_, into, size, 0);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
        }
    }

    ssize_t send(const char* data, std::size_t size, short& waitFor) {
        if (ssl_) {
            ERR_clear_error();
            const int r = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (r > 0) return r;
            const ssize_t outcome = tlsOutcome(r, waitFor);
            return outcome == 0 ? -1 : outcome;
        }
        for (;;) {
            const ssize_t r = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : -1;
        }
    }

    ssize_t tlsOutcome(int r, short& waitFor) {
        switch (SSL_get_error(ssl_, r)) {
        case SSL_ERROR_WANT_READ:
            waitFor = POLLIN;
            return kWouldBlock;
        case SSL_ERROR_WANT_WRITE:
            waitFor = POLLOUT;
            return kWouldBlock;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:
            return -1;
        }
    }

    Impl& owner_;
    int fd_;
    sockaddr_storage peer_;
    SSL* ssl_ = nullptr;
    Clock::time_point readyAt_;
    bool inHead_ = true;
    // The bytes of the current request's head as they came (perhaps with the start of its body), for the
    // checks the parsed headers cannot show: a header given twice, white space around a value.
    static constexpr std::size_t kMaxKeptHead = 64 * 1024;
    std::string head_;
    bool broken_ = false;
    Clock::time_point headUntil_{};
    Clock::time_point lastMoved_{};
    Clock::time_point bodyStartedAt_{};
    std::size_t bodyBytes_ = 0;
    bool countedBody_ = false;
    bool closeAfterReply_ = false;
    char buffer_[16384];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

void Listener::Impl::serveConnection(int fd, const sockaddr_storage& peer, Clock::time_point acceptedAt) {
    Connection c(*this, fd, peer, acceptedAt);
    if (tls_ && !c.handshake(tls_)) return;
    tlConnection = &c;
    for (std::size_t left = limits_.requestsPerConnection; left > 0 && c.awaitRequest(); --left) {
        if (!tls_ && left == limits_.requestsPerConnection && c.opensTlsHandshake()) {
            c.answerTlsHelloInPlain();
            break;
        }
        bool closed = false;
        try {
            if (!serve_(c, left == 1, closed) || closed || c.broken() || c.closingAfterReply()) break;
        } catch (...) {
            break;  // the request processing keeps its own failures; anything else ends only this connection
        }
    }
    tlConnection = nullptr;
}

Listener::Listener(ListenerLimits limits, Serve serve) : impl_(std::make_unique<Impl>(std::move(limits), std::move(serve))) {}
Listener::~Listener() = default;
int Listener::bind(const std::string& host, int port) { return impl_->bind(host, port); }
void Listener::run() { impl_->run(); }
void Listener::stop() { impl_->stop(); }
std::size_t Listener::bodiesArriving() const { return impl_->bodiesArriving_.load(); }

void Listener::headComplete() {
    if (tlConnection) tlConnection->bodyStarts();
}

std::string_view Listener::currentHead() { return tlConnection ? std::string_view(tlConnection->head()) : std::string_view(); }

void Listener::closeAfterReply() {
    if (tlConnection) tlConnection->closeAfterReply();
}

void Listener::endThreadAfterConnection() {
    if (tlConnection) tlEndThread = true;
}

}  // namespace tesvar::dataserver
