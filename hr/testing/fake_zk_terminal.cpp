/*
 * Answers a ZKTeco client from lists of prebuilt binary records. The constructor binds both
 * sockets and starts one thread, where serve() receives UDP datagrams and TCP frames, passes each
 * packet to handle() and sends back the packets it returns, framed on TCP and bare on UDP. The add
 * methods, setSwitches() and the list accessors run on the test's thread and share the lists and
 * switches with handle() under mutex_. The public data fields have no lock on the test's side, so
 * they are set before the first command arrives.
 */
#include "hr/testing/fake_zk_terminal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "hr/devices/zk_protocol.h"

namespace tesvar::testing {

namespace {

// Builds the 8-byte little-endian header (code, checksum, session, reply) and the payload. The
// checksum is taken over the whole packet while its own field is still zero and only then written
// into bytes 2 and 3, low byte first; summing after the patch would give another value.
std::string packet(std::uint16_t code, std::uint16_t session, std::uint16_t reply, const std::string& payload = {}) {
    std::string p;
    putLe16(p, code);
    putLe16(p, 0);
    putLe16(p, session);
    putLe16(p, reply);
    p += payload;
    const std::uint16_t sum = zkChecksum(p);
    p[2] = static_cast<char>(sum & 0xFF);
    p[3] = static_cast<char>(sum >> 8);
    return p;
}

// Repeats until all bytes are out, because send() may take only part of them. A client that has
// gone away ends the loop quietly: MSG_NOSIGNAL turns the SIGPIPE that would kill the test process
// into an error return.
void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

FakeZkTerminal::FakeZkTerminal() : FakeZkTerminal(Switches{}) {}

FakeZkTerminal::FakeZkTerminal(Switches switches) : switches_(std::move(switches)) {
    // The port stays 0 here, so the TCP bind lets the system pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tcpListen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(tcpListen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(tcpListen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("fake ZK terminal: no TCP port");
    // Reads the chosen port back into address, which the UDP bind below reuses; that is how both
    // sockets get the same port number.
    socklen_t size = sizeof address;
    ::getsockname(tcpListen_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Asks for 8 MiB (8 << 20) of send room, since one chunk read over UDP leaves as a burst of
    // datagrams.
    const int room = 8 << 20;
    ::setsockopt(udp_, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (::bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("fake ZK terminal: no UDP port");
    // Without listen() the socket still holds the port, but connections to it are refused while
    // UDP goes on answering.
    if (switches_.listenTcp) ::listen(tcpListen_, 4);
    if (::pipe(wake_) != 0) throw std::runtime_error("fake ZK terminal: no pipe");
    // Started last, since serve() uses the sockets and the pipe at once.
    thread_ = std::thread([this] { serve(); });
}

// serve() waits in poll() without a timeout, so setting stop_ alone would not end it; the byte in
// the pipe wakes it. The join comes before the closes so that the thread never works on a closed
// descriptor.
FakeZkTerminal::~FakeZkTerminal() {
    stop_ = true;
    const char c = 0;
    [[maybe_unused]] const auto n = ::write(wake_[1], &c, 1);
    thread_.join();
    for (int fd : {tcpListen_, udp_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

// Replaces the whole set, including what is left of dropChunks, from the next command on.
// listenTcp is read only by the constructor, so changing it here has no effect.
void FakeZkTerminal::setSwitches(const Switches& switches) {
    std::lock_guard lock(mutex_);
    switches_ = switches;
}

// Layout: uid in bytes 0-1, up to 8 bytes of name from 8, the PIN as a 32-bit number from 24,
// zeros elsewhere. A longer name is cut by bytes, not characters, so the record stays 28 bytes.
void FakeZkTerminal::addUser28(std::uint16_t uid, std::uint32_t pin, const std::string& name) {
    std::string r(28, '\0');
    r[0] = static_cast<char>(uid & 0xFF);
    r[1] = static_cast<char>(uid >> 8);
    r.replace(8, std::min<std::size_t>(8, name.size()), name.substr(0, 8));
    std::string p;
    putLe32(p, pin);
    r.replace(24, 4, p);
    std::lock_guard lock(mutex_);
    users_.push_back(r);
    userLength_ = 28;
}

// Here the PIN is text: up to 24 bytes from 48, with the name in up to 24 bytes from 11. A field
// filled to its 24 bytes has no closing zero of its own.
void FakeZkTerminal::addUser72(std::uint16_t uid, const std::string& pin, const std::string& name) {
    std::string r(72, '\0');
    r[0] = static_cast<char>(uid & 0xFF);
    r[1] = static_cast<char>(uid >> 8);
    r.replace(11, std::min<std::size_t>(24, name.size()), name.substr(0, 24));
    r.replace(48, std::min<std::size_t>(24, pin.size()), pin.substr(0, 24));
    std::lock_guard lock(mutex_);
    users_.push_back(r);
    userLength_ = 72;
}

// Carries the uid and no PIN, so a reader has to match it to a user through the uid. The bytes add
// up as 2 + 1 + 4 + 1.
void FakeZkTerminal::addRecord8(std::uint16_t uid, std::uint32_t code, std::uint8_t state) {
    std::string r;
    putLe16(r, uid);
    r.push_back('\0');
    putLe32(r, code);
    r.push_back(static_cast<char>(state));
    std::lock_guard lock(mutex_);
    records_.push_back(r);
    recordLength_ = 8;
}

// The PIN is a number here and there is no uid; the ten bytes written are padded with zeros to 16.
void FakeZkTerminal::addRecord16(std::uint32_t pin, std::uint32_t code, std::uint8_t state) {
    std::string r;
    putLe32(r, pin);
    putLe32(r, code);
    r.push_back('\x01');
    r.push_back(static_cast<char>(state));
    r.resize(16, '\0');
    std::lock_guard lock(mutex_);
    records_.push_back(r);
    recordLength_ = 16;
}

// Layout: uid in bytes 0-1, PIN text in 2-25, a fixed 1 in 26, the clock code in 27-30 and the
// state in 31. The clock code starts at an odd offset, so it is copied in as bytes.
void FakeZkTerminal::addRecord40(std::uint16_t uid, const std::string& pin, std::uint32_t code, std::uint8_t state) {
    std::string r(40, '\0');
    r[0] = static_cast<char>(uid & 0xFF);
    r[1] = static_cast<char>(uid >> 8);
    r.replace(2, std::min<std::size_t>(24, pin.size()), pin.substr(0, 24));
    r[26] = '\x01';
    std::string c;
    putLe32(c, code);
    r.replace(27, 4, c);
    r[31] = static_cast<char>(state);
    std::lock_guard lock(mutex_);
    records_.push_back(r);
    recordLength_ = 40;
}

// The uid and state bytes stay zero, so only the PIN text identifies the user. Record 0 is PIN 1
// at 07:00, record 60 is PIN 61 at 08:00, and record 500 is PIN 1 again. The records are built
// before the lock is taken, so the server thread waits only for the insert.
void FakeZkTerminal::addManyRecords(std::int64_t n) {
    const LocalSeconds start = *parsePunchTime("2024-03-01 07:00:00");
    std::vector<std::string> made;
    made.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        std::string r(40, '\0');
        const std::string pin = std::to_string(i % 500 + 1);
        r.replace(2, pin.size(), pin);
        std::string c;
        putLe32(c, encodeZkClock(start + i * 60));
        r.replace(27, 4, c);
        made.push_back(std::move(r));
    }
    std::lock_guard lock(mutex_);
    records_.insert(records_.end(), made.begin(), made.end());
    recordLength_ = 40;
}

// Returns a copy, since the server thread may append to the list as soon as the lock is released.
std::vector<std::uint16_t> FakeZkTerminal::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int FakeZkTerminal::count(std::uint16_t command) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
}

std::vector<std::string> FakeZkTerminal::authAnswers() const {
    std::lock_guard lock(mutex_);
    return authAnswers_;
}

// Gives a 4-byte total of the record bytes, then the records end to end: two 28-byte users give
// the number 56 and 60 bytes in all. Any command but kUsers selects the attendance records. It
// takes no lock itself, because handle() already holds mutex_, which cannot be locked twice.
std::string FakeZkTerminal::buffer(std::uint16_t command) const {
    const auto& list = command == zk::kUsers ? users_ : records_;
    std::string data;
    std::size_t total = 0;
    for (const auto& r : list) total += r.size();
    putLe32(data, static_cast<std::uint32_t>(total));
    for (const auto& r : list) data += r;
    return data;
}

// Returns the packets to send, in order; an empty list means no answer. The lock is held
// throughout, so a command sees one consistent set of switches and records. No login state is
// kept: later commands are answered whether or not the key was right.
std::vector<std::string> FakeZkTerminal::handle(const std::string& p, bool tcp) {
    std::lock_guard lock(mutex_);
    const std::uint16_t command = le16(p, 0), reply = le16(p, 6);
    const std::string payload = p.substr(8);
    // Noted before the silent check, so a test can count commands that got no answer.
    commands_.push_back(command);
    if (switches_.silent.count(command)) return {};
    const auto ack = [&](std::uint16_t code = zk::kAck, const std::string& body = {}) {
        return std::vector<std::string>{packet(code, session_, reply, body)};
    };
    switch (command) {
    case zk::kConnect:
        return {packet(switches_.commKey ? zk::kUnauth : zk::kAck, session_, reply)};
    case zk::kAuth:
        authAnswers_.push_back(payload);
        // With no commKey set, any key is refused.
        return ack(switches_.commKey && payload == makeCommKey(*switches_.commKey, session_) ? zk::kAck : zk::kUnauth);
    case zk::kOption: {
        // Skips the first character and stops at the zero byte: in "~SerialNumber" plus a zero,
        // the zero is at 13, so 12 characters are taken.
        const std::string name = payload.substr(1, payload.find('\0') == std::string::npos ? std::string::npos : payload.find('\0') - 1);
        if (name == "SerialNumber") return ack(zk::kAck, "~SerialNumber=" + serial + std::string(1, '\0'));
        if (name == "DeviceName") return ack(zk::kAck, "~DeviceName=" + model + std::string(1, '\0'));
        return ack(2001);
    }
    case zk::kVersion:
        return ack(zk::kAck, firmware + std::string(1, '\0'));
    case zk::kGetTime: {
        std::string c;
        putLe32(c, clock);
        return ack(zk::kAck, c);
    }
    case zk::kSetTime:
        clock = le32(payload, 0);
        return ack();
    case zk::kSizes: {
        // Twelve bytes end before offsets 16 and 32, where the counts would stand.
        if (switches_.sizesUnknown) return ack(zk::kAck, std::string(12, '\0'));
        std::string s(80, '\0');
        std::string u, r;
        // A reported count of 0 or more replaces the real one, so a test can make the counts
        // disagree with the buffers.
        putLe32(u, static_cast<std::uint32_t>(reportedUsers >= 0 ? reportedUsers : static_cast<std::int64_t>(users_.size())));
        putLe32(r, static_cast<std::uint32_t>(reportedRecords >= 0 ? reportedRecords : static_cast<std::int64_t>(records_.size())));
        s.replace(16, 4, u);
        s.replace(32, 4, r);
        return ack(zk::kAck, s);
    }
    case zk::kDisable:
        enabled_ = false;
        return ack();
    case zk::kEnable:
        enabled_ = true;
        return ack();
    case zk::kPrepareBuffer: {
        // The wanted command stands in payload bytes 1-2. The buffer is a snapshot: records added
        // later appear only after another prepare.
        prepared_ = buffer(le16(payload, 1));
        if (switches_.inlineBuffer) return ack(zk::kData, prepared_);
        std::string announce(1, '\0');
        putLe32(announce, switches_.hugeBuffer ? 0x7FFFFFFFu : static_cast<std::uint32_t>(prepared_.size()));
        putLe32(announce, 0);
        return ack(zk::kPrepared, announce);
    }
    case zk::kReadChunk: {
        const std::uint32_t start = le32(payload, 0), size = le32(payload, 4);
        // A read past the end gives an empty chunk, and one across the end is shortened: of 60
        // bytes, start 40 and size 50 give 20.
        std::string chunk = start < prepared_.size() ? prepared_.substr(start, size) : std::string();
        std::string expected;
        // The length is fixed before the chunk is halved, so a dropped chunk of 1000 bytes is
        // announced as 1000 and carries 500.
        putLe32(expected, switches_.oversizedChunk ? size + 10 : static_cast<std::uint32_t>(chunk.size()));
        if (switches_.dropChunks > 0) {
            --switches_.dropChunks;
            chunk.resize(chunk.size() / 2);
        }
        std::vector<std::string> out{packet(zk::kPrepared, session_, reply, expected)};
        // Over UDP 2500 bytes leave as 1024, 1024 and 452; over TCP they are one packet. An empty
        // chunk sends no data packet, only the announcement and the closing ack.
        const std::size_t piece = tcp ? chunk.size() : 1024;
        for (std::size_t at = 0; at < chunk.size(); at += piece)
            out.push_back(packet(zk::kData, session_, reply, chunk.substr(at, piece)));
        out.push_back(packet(zk::kAck, session_, reply));
        return out;
    }
    default:
        return ack();
    }
}

void FakeZkTerminal::serve() {
    int client = -1;
    std::string pending;
    bool notZkSent = false;
    while (!stop_) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {udp_, POLLIN, 0}};
        fds.push_back({tcpListen_, POLLIN, 0});
        if (client >= 0) fds.push_back({client, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            char data[65536];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(udp_, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n >= 8)
                for (const std::string& out : handle(std::string(data, static_cast<std::size_t>(n)), false))
                    ::sendto(udp_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
        }
        if (fds[2].revents & POLLIN) {
            const int accepted = ::accept4(tcpListen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                const int one = 1;
                ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // One TCP client is served at a time; a new connection replaces the old one and
                // starts with an empty buffer.
                if (client >= 0) ::close(client);
                client = accepted;
                pending.clear();
                notZkSent = false;
            }
        }
        if (client >= 0 && fds.size() > 3 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            char data[65536];
            const ssize_t n = ::recv(client, data, sizeof data, 0);
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            pending.append(data, static_cast<std::size_t>(n));
            bool notZk = false;
            {
                // The lock covers only this read, since handle() below locks the same mutex.
                std::lock_guard lock(mutex_);
                notZk = switches_.notZk;
            }
            if (notZk) {
                if (!notZkSent) sendAll(client, "HTTP/1.1 400 Bad Request\r\n\r\n");
                notZkSent = true;
                pending.clear();
                continue;
            }
            // TCP keeps no message borders, so pending may hold part of a frame or several. With a
            // length of 16, nothing is handled until 24 bytes are there; the rest waits for the
            // next recv().
            while (pending.size() >= 8) {
                const std::uint32_t length = le32(pending, 4);
                if (pending.size() < length + 8u) break;
                const std::string body = pending.substr(8, length);
                pending.erase(0, length + 8u);
                const std::uint16_t command = le16(body, 0);
                for (const std::string& out : handle(body, true)) sendAll(client, zkTcpFrame(out));
                // The exit is acknowledged first, then the connection closes and bytes sent after
                // it are dropped.
                if (command == zk::kExit) {
                    ::close(client);
                    client = -1;
                    pending.clear();
                    break;
                }
            }
        }
    }
    if (client >= 0) ::close(client);
}

}  // namespace tesvar::testing
