#pragma once
// A fault-injecting HTTP proxy on 127.0.0.1 for tests: it stands before a real server and, request by
// request, forwards it, drops the connection before forwarding, forwards and then drops the reply, or holds
// the request until the test releases it. By default every connection carries one request ("connection:
// close"), so the client never reuses one and never repeats a request on its own. With keepConnections(true)
// a connection carries request after request as a real link does, so a client sends on a kept connection and,
// when that one dies with no answer, sends the request again on a fresh one by itself; a cut then ends every
// connection, as a pulled cable or a restarting server does.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tesvar::testing {

class FaultProxy {
public:
    // holdAfterForwarding: the server has answered, the reply waits for release() before it goes on.
    // cutAfterForwarding: the server has answered, the reply is dropped and the link is cut (see cut()).
    // answerOkUnforwarded: the request never reaches the server, yet the client reads "200 {}" (a server that
    // says a write is done without holding it). answerCanned: the reply set with canned() instead (a server
    // that no longer takes this device's key).
    enum class Action { forward, dropBeforeForwarding, dropAfterForwarding, holdBeforeForwarding, holdAfterForwarding,
                        cutAfterForwarding, answerOkUnforwarded, answerCanned };

    struct Request {
        std::string method;
        std::string path;
        std::string head;  // the request line and headers as received
        std::string body;
        std::string header(std::string_view name) const {
            std::string lowerHead = lower(head);
            const std::string key = "\r\n" + lower(std::string(name)) + ":";
            const auto at = lowerHead.find(key);
            if (at == std::string::npos) return {};
            auto from = at + key.size();
            const auto end = head.find("\r\n", from);
            while (from < end && head[from] == ' ') ++from;
            return head.substr(from, end - from);
        }
    };
    using Rule = std::function<Action(const Request&, std::size_t index)>;

    explicit FaultProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
        listen(0);
        acceptor_ = std::thread([this, fd = listener_] { acceptLoop(fd); });
    }

    ~FaultProxy() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            released_ = true;
        }
        changed_.notify_all();
        stopListening();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
            workers.swap(workers_);
        }
        for (auto& t : workers) t.join();
    }

    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void rule(Rule r) {
        std::lock_guard lock(mutex_);
        rule_ = std::move(r);
    }
    // Lets every held request go on.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    void keepConnections(bool keep) {
        std::lock_guard lock(mutex_);
        keep_ = keep;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        released_ = false;
    }
    // The link is cut: nothing listens on the port, so a connection is refused before any request leaves
    // (the client knows nothing of it reached the server), until link() listens on the same port again.
    void cut() {
        stopListening();
        std::lock_guard lock(mutex_);
        if (keep_)
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    void link() {
        std::lock_guard lock(linkMutex_);
        if (listener_ >= 0) return;
        listen(port_);
        acceptor_ = std::thread([this, fd = listener_] { acceptLoop(fd); });
    }

    void canned(int status, const std::string& body) {
        std::lock_guard lock(mutex_);
        canned_ = "HTTP/1.1 " + std::to_string(status) + " Canned\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    std::vector<Request> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t count(std::string_view path) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(), [&](const Request& r) { return r.path == path; }));
    }
    // Blocks until the proxy has received that many requests for the path (or gives up after a minute, so a
    // broken test fails instead of hanging).
    bool waitForCount(std::string_view path, std::size_t n) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
            return static_cast<std::size_t>(std::count_if(seen_.begin(), seen_.end(), [&](const Request& r) { return r.path == path; })) >= n;
        });
    }
    // Blocks until that many replies wait for release() after the server answered.
    bool waitHeldReplies(std::size_t n) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return static_cast<std::size_t>(held_) >= n; });
    }
    // Blocks until every request received so far has been answered or dropped.
    bool waitIdle() const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return busy_ == 0; });
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    void listen(int port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0)
            throw std::runtime_error("proxy listen failed");
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    void stopListening() {
        std::lock_guard lock(linkMutex_);
        if (listener_ < 0) return;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        listener_ = -1;
        acceptor_.join();
    }

    void acceptLoop(int listener) {
        while (true) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            open_.push_back(fd);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    static bool readSome(int fd, std::string& into) {
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    static void sendAll(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    void finish(int fd) {
        ::shutdown(fd, SHUT_RDWR);
        std::lock_guard lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
        ::close(fd);
    }

    void serve(int fd) {
        std::string data;
        while (serveOne(fd, data)) {
        }
        finish(fd);
    }

    // One request of the connection (its bytes start `data`, which keeps what came after it); true while
    // the connection is kept for the next one.
    bool serveOne(int fd, std::string& data) {
        std::size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!readSome(fd, data)) return false;
        }
        Request req;
        req.head = data.substr(0, headEnd + 2);
        const auto sp1 = req.head.find(' ');
        const auto sp2 = req.head.find(' ', sp1 + 1);
        req.method = req.head.substr(0, sp1);
        req.path = req.head.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string lengthText = req.header("content-length");
        const std::size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
        while (data.size() < headEnd + 4 + length) {
            if (!readSome(fd, data)) return false;
        }
        req.body = data.substr(headEnd + 4, length);
        data.erase(0, headEnd + 4 + length);

        Action action;
        bool keep = false;
        {
            std::lock_guard lock(mutex_);
            keep = keep_;
            const std::size_t index = seen_.size();
            action = rule_ ? rule_(req, index) : Action::forward;
            seen_.push_back(req);
            ++busy_;
        }
        changed_.notify_all();
        struct Done {
            FaultProxy* p;
            ~Done() {
                {
                    std::lock_guard lock(p->mutex_);
                    --p->busy_;
                }
                p->changed_.notify_all();
            }
        } done{this};

        if (action == Action::dropBeforeForwarding) return false;
        if (action == Action::answerCanned) {
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = canned_;
            }
            sendAll(fd, reply);
            return false;
        }
        if (action == Action::answerOkUnforwarded) {
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
            return false;
        }
        if (action == Action::holdBeforeForwarding) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return released_; });
            if (stopping_) return false;
        }
        const std::string reply = forward(req);
        if (action == Action::holdAfterForwarding) {
            std::unique_lock lock(mutex_);
            ++held_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            --held_;
            if (stopping_) return false;
        }
        if (action == Action::cutAfterForwarding) {
            cut();
            return false;
        }
        if (action == Action::dropAfterForwarding || reply.empty()) return false;
        if (!keep) {
            sendAll(fd, reply);
            return false;
        }
        // The server closed its side after the reply; the client's connection is kept when the reply's end
        // is known from its own head.
        std::string kept = reply;
        const bool delimited = keptReply(kept);
        sendAll(fd, delimited ? kept : reply);
        return delimited;
    }

    // The reply with "connection: keep-alive" for its own connection header, when its length or its chunks
    // say where it ends (a reply that ends with the connection cannot be kept).
    static bool keptReply(std::string& reply) {
        const auto headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string::npos) return false;
        std::string head;
        bool delimited = false;
        std::size_t pos = reply.find("\r\n") + 2;
        head = reply.substr(0, pos);
        while (pos < headEnd + 2) {
            const auto end = reply.find("\r\n", pos);
            const std::string line = reply.substr(pos, end - pos);
            const std::string l = lower(line);
            if (l.rfind("content-length:", 0) == 0 || (l.rfind("transfer-encoding:", 0) == 0 && l.find("chunked") != std::string::npos))
                delimited = true;
            if (l.rfind("connection:", 0) != 0) head += line + "\r\n";
            pos = end + 2;
        }
        if (!delimited) return false;
        reply = head + "Connection: keep-alive\r\n\r\n" + reply.substr(headEnd + 4);
        return true;
    }


    // The request on a fresh connection to the server, which closes it after the reply; the whole reply.
    std::string forward(const Request& req) {
        const int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(upstreamPort_));
        std::string reply;
        if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            std::string head;
            std::size_t pos = 0;
            // Every header but the connection's own, which becomes "close" on both sides.
            while (pos < req.head.size()) {
                const auto end = req.head.find("\r\n", pos);
                const std::string line = req.head.substr(pos, end - pos);
                if (lower(line).rfind("connection:", 0) != 0) head += line + "\r\n";
                pos = end + 2;
            }
            head += "Connection: close\r\n\r\n";
            sendAll(up, head + req.body);
            while (readSome(up, reply)) {
            }
        }
        ::close(up);
        return reply;
    }

    int upstreamPort_;
    std::mutex linkMutex_;  // guards listener_ and acceptor_ (cut from a worker, linked from the test)
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;  // guards everything below
    mutable std::condition_variable changed_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    std::vector<Request> seen_;
    Rule rule_;
    std::string canned_;
    bool released_ = true;
    bool stopping_ = false;
    bool keep_ = false;
    int busy_ = 0;
    int held_ = 0;
};

}  // namespace tesvar::testing
