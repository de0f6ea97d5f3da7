#pragma once
// The data server's connections. cpp-httplib reads and routes each request; this layer owns the sockets,
// because the listener's own connection handling lets a few slow or idle clients hold every serving thread:
// - every connection has a thread of its own, up to a cap in all and a cap per client address; a connection
//   over either cap is answered 503 and closed at once;
// - a request's whole head (request line and headers) must arrive within a short limit from its first byte,
//   however the client spreads it; a connection that brings no new request within the idle limit is closed;
// - a body or a reply that stops moving for the read or write limit ends its connection, and so does a body
//   that arrives slower than a floor rate;
// - once three quarters of all connections are taken, an address that already holds its share (a
//   sixteenth of them) gets no more, so a few addresses cannot take the last ones from everyone else.
// HTTPS is spoken here too when a certificate is given.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace httplib {
class Stream;
}

namespace tesvar::dataserver {

// The listener cannot work with the options it was given (a port it may not take, an address this computer
// does not have, a certificate or key file that is no usable pair): starting it again with them cannot
// help, unlike a fault of the moment (the port taken by another program, no descriptors left).
struct ListenOptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "host:port" as an address is written beside its port: an IPv6 host in brackets ("[2001:db8::10]:8420"), so
// that the port cannot be read as the address's last group.
std::string listenAddressText(const std::string& host, int port);

struct ListenerLimits {
    std::size_t maxConnections = 512;
    // 0: no cap per address (a TLS terminator on this computer makes every client 127.0.0.1).
    std::size_t maxConnectionsPerAddress = 64;
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds readTimeout{60000};
    std::chrono::milliseconds writeTimeout{300000};
    // A request body must arrive at least this fast on average once bodyGrace has passed since its head
    // (0: no floor): a client trickling a byte now and then is cut off instead of holding its connection.
    std::size_t minBodyBytesPerSecond = 1024;
    std::chrono::milliseconds bodyGrace{10000};
    std::size_t requestsPerConnection = 1000;
    // Both set: HTTPS with this certificate chain and key (PEM files).
    std::string tlsCertFile;
    std::string tlsKeyFile;
    // The limits above are measured on this clock (tests move it by hand).
    std::function<std::chrono::steady_clock::time_point()> clock;
};

class Listener {
public:
    // Reads one request from the stream, serves it and writes the reply (cpp-httplib's request processing);
    // false or connectionClosed end the connection.
    using Serve = std::function<bool(httplib::Stream& stream, bool closeConnection, bool& connectionClosed)>;

    Listener(ListenerLimits limits, Serve serve);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds and listens on host:port (port 0: the system chooses). Returns the port.
    int bind(const std::string& host, int port);
    // Accepts and serves until stop(); returns when every connection has ended.
    void run();
    // Asks run() to end: no new connection is taken, idle and waiting connections close at once.
    void stop();
    // Connections whose request head is in and whose request is being read or served (tests wait on it).
    std::size_t bodiesArriving() const;

    // Called on a connection's thread once the current request's head is complete: from here on its body
    // is bounded by the read limit, not by the head limit.
    static void headComplete();
    // On a connection's thread: the current request's head as the client sent it, before cpp-httplib trimmed
    // and decoded its values (at most 64 KiB, perhaps followed by the start of the body); empty elsewhere.
    static std::string_view currentHead();
    // Called on a connection's thread while a request is served: the connection ends after its reply, for a
    // request refused before its body was read, whose unread bytes would otherwise be taken for the next
    // request's head.
    static void closeAfterReply();
    // Called on a connection's thread: once this connection ends its thread ends too instead of serving
    // another (it runs at a priority it cannot take back).
    static void endThreadAfterConnection();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tesvar::dataserver
