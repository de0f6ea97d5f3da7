/*
 * Talks to a ZK terminal over one socket, as a strict exchange in which a command goes out and its
 * answer is awaited before the next. The link is opened by TCP first and by UDP when that fails;
 * both feed the same queue of whole packets, so the code above the link rarely needs to know which
 * is in use. Session number and reply counter are taken from the answers and go into the following
 * packet. Long tables are prepared on the terminal, read in chunks and then parsed. Public
 * operations connect on demand, and failures surface as DeviceError.
 */
#include "hr/devices/zk_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "hr/devices/zk_protocol.h"

namespace tesvar {

namespace {

using Clock = std::chrono::steady_clock;

// The three answers that count as acceptance; a kPrepared or kData answer may be followed by data
// or carry it. kUnauth is not among them, which lets openSession tell a demand for the key from a
// refusal.
bool success(std::uint16_t code) { return code == zk::kAck || code == zk::kPrepared || code == zk::kData; }

std::string systemText(int error) { return std::strerror(error); }

// Never negative, because poll takes a negative time-out as "wait forever". Part milliseconds are
// cut off, so 0.6 ms left already counts as expired.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Frees the getaddrinfo list on every way out of connect, including the throws.
struct Addresses {
    addrinfo* list = nullptr;
    ~Addresses() {
        if (list) ::freeaddrinfo(list);
    }
};

}  // namespace

// One socket and what has arrived on it but has not been consumed. The link owns the descriptor,
// so resetting the pointer to it closes the connection.
struct ZkDeviceClient::Link {
    int fd = -1;
    bool tcp = true;
    // TCP bytes not yet forming a whole frame; stays empty over UDP.
    std::string buffer;
    // Whole packets without the TCP frame header, oldest first. Each holds at least 8 bytes, on
    // which awaitReply relies when it cuts off the packet header.
    std::deque<std::string> queue;
    // Once set, the link is finished: send and awaitReply throw this text, and only a new link
    // clears it.
    std::optional<std::string> error;

    ~Link() {
        if (fd >= 0) ::close(fd);
    }

    // The first failure is kept, since later ones are usually its consequences.
    void fail(const std::string& text) {
        if (!error) error = text;
    }

    // Cuts the stream into packets, as one recv may bring half a frame or several. With a length
    // field of 16, bytes 8 to 23 become the packet and 24 bytes leave the buffer.
    void parseFrames() {
        while (!error && buffer.size() >= 8) {
            if (buffer.compare(0, 4, "\x50\x50\x82\x7d") != 0) {
                fail(kZkNotZk);
                return;
            }
            const std::uint32_t length = le32(buffer, 4);
            // The lower bound guarantees a full packet header; the upper one limits how much is
            // buffered while waiting for the rest of a frame.
            if (length < 8 || length > zk::kMaxFrame) {
                fail(kZkBadLength);
                return;
            }
            // The frame is incomplete: its bytes stay in place and the next receive continues it.
            if (buffer.size() < length + 8u) return;
            queue.push_back(buffer.substr(8, length));
            buffer.erase(0, length + 8u);
        }
    }

    // Reads what has arrived; false when nothing came within the wait.
    bool receive(int waitMs) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0) {
            // An interrupted wait is no failure; awaitReply simply calls again with the time that
            // is left.
            if (errno != EINTR) fail(systemText(errno));
            return false;
        }
        if (ready == 0) return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero bytes mean the peer closed a TCP stream, but over UDP they are just an empty
        // datagram, which is ignored like one shorter than the packet header.
        if (n == 0 && tcp) {
            fail(kZkClosed);
        } else if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) fail(systemText(errno));
        } else if (tcp) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            parseFrames();
        } else if (n >= 8) {
            queue.emplace_back(chunk, static_cast<std::size_t>(n));
        }
        // True means the socket was readable, not that a packet is queued: a TCP read may have
        // brought only part of a frame. Callers must look at the queue.
        return true;
    }

    // Throws away answers that came too late for an earlier command, so that they are not taken
    // for the answer to the next one. It does not wait; bytes of an unfinished frame stay in the
    // buffer.
    void drain() {
        while (!error && receive(0)) {
        }
        queue.clear();
    }

    void write(const std::string& bytes, Clock::time_point deadline) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // The socket is non-blocking, so a send may take only part of the bytes or none.
            // MSG_NOSIGNAL turns a closed peer into an error code instead of a SIGPIPE that would
            // end the process.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) throw DeviceError(tcp ? std::string(kZkClosed) : systemText(errno));
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, remainingMs(deadline)) <= 0) throw DeviceError(kZkNoReply);
        }
    }
};

ZkDeviceClient::ZkDeviceClient(std::string host, int port, std::uint32_t commKey, DeviceProgress onProgress,
                               std::chrono::milliseconds timeout)
    : host_(std::move(host)), port_(port), commKey_(commKey), onProgress_(std::move(onProgress)), timeout_(timeout) {}

// Closing may still send a command and log it, so whatever the progress callback refers to must
// outlive the client.
ZkDeviceClient::~ZkDeviceClient() { close(); }

void ZkDeviceClient::log(const std::string& line) const {
    if (onProgress_) onProgress_(line);
}

std::string ZkDeviceClient::transport() const { return link_ ? (link_->tcp ? "TCP" : "UDP") : ""; }

// Closes the socket without telling the terminal; close() is the polite way.
void ZkDeviceClient::dropLink() noexcept { link_.reset(); }

// Does nothing when a link exists, which lets each public operation call it first. A refused key
// ends the attempt at once; any other TCP failure leads to a second try over UDP.
void ZkDeviceClient::connect() {
    if (link_) return;
    const std::string port = std::to_string(port_);
    std::string tcpFailure;
    try {
        Addresses found;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        if (const int rc = ::getaddrinfo(host_.c_str(), port.c_str(), &hints, &found.list); rc != 0 || !found.list)
            throw std::runtime_error(rc != 0 ? ::gai_strerror(rc) : "no address");
        auto link = std::make_unique<Link>();
        link->fd = ::socket(found.list->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (link->fd < 0) throw std::runtime_error(systemText(errno));
        if (::connect(link->fd, found.list->ai_addr, found.list->ai_addrlen) != 0) {
            // A non-blocking connect normally reports EINPROGRESS. Poll then waits for the
            // outcome, and writability alone does not mean success: SO_ERROR holds the real
            // result.
            if (errno != EINPROGRESS) throw std::runtime_error(systemText(errno));
            pollfd p{link->fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(timeout_.count()));
            if (ready == 0) throw std::runtime_error(kZkNoReply);
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(link->fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (ready < 0 || error != 0) throw std::runtime_error(systemText(ready < 0 ? errno : error));
        }
        // Small commands are each followed by a wait for the answer, so Nagle's delay would only
        // slow the exchange.
        const int one = 1;
        ::setsockopt(link->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The session needs link_ in place, because send works on the member. Up to here a throw
        // closes the socket through the local pointer; from here the handlers drop it.
        link_ = std::move(link);
        openSession();
        return;
    } catch (const DeviceError& e) {
        dropLink();
        // The terminal answered and rejected the key, so trying UDP would only repeat the refusal
        // and hide its reason.
        if (e.accessRefused()) throw;
        tcpFailure = e.what();
    } catch (const std::exception& e) {
        dropLink();
        tcpFailure = e.what();
    }
    log("TCP: " + tcpFailure + " — UDP");
    try {
        Addresses found;
        addrinfo hints{};
        hints.ai_socktype = SOCK_DGRAM;
        if (::getaddrinfo(host_.c_str(), port.c_str(), &hints, &found.list) != 0 || !found.list)
            throw DeviceError("العنوان " + host_ + " غير معروف");
        const addrinfo* chosen = found.list;
        // An IPv4 address is preferred; without one the first address found is used.
        for (const addrinfo* a = found.list; a; a = a->ai_next)
            if (a->ai_family == AF_INET) {
                chosen = a;
                break;
            }
        auto link = std::make_unique<Link>();
        link->tcp = false;
        link->fd = ::socket(chosen->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (link->fd < 0) throw std::runtime_error(systemText(errno));
        // A log arrives as a burst of datagrams: room for a few chunks so none is dropped while we parse.
        const int room = 8 << 20;
        ::setsockopt(link->fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        if (::connect(link->fd, chosen->ai_addr, chosen->ai_addrlen) != 0) throw std::runtime_error(systemText(errno));
        link_ = std::move(link);
        openSession();
    } catch (const DeviceError& e) {
        dropLink();
        if (e.accessRefused()) throw;
        // The TCP reason is reported here, while the UDP failure itself is not shown.
        throw DeviceError("تعذّر الاتصال بالجهاز " + host_ + ":" + port + " — " + tcpFailure);
    } catch (const std::exception&) {
        dropLink();
        throw DeviceError("تعذّر الاتصال بالجهاز " + host_ + ":" + port + " — " + tcpFailure);
    }
}

// Starts from fresh counters so that nothing of an earlier link is carried over. The terminal's
// first answer supplies the session number, which must be stored before the key is computed
// because makeCommKey mixes it in.
void ZkDeviceClient::openSession() {
    session_ = 0;
    reply_ = 65534;
    Reply r = send(zk::kConnect);
    session_ = r.session;
    if (r.code == zk::kUnauth) r = send(zk::kAuth, makeCommKey(commKey_, session_), true);
    if (success(r.code)) {
        log(transport() + " session " + std::to_string(session_));
        return;
    }
    // A link without an accepted session must not remain, or connect would later take it for a
    // usable one.
    dropLink();
    if (r.code == zk::kUnauth) throw DeviceError(kZkWrongKey, true);
    throw DeviceError("رفض الجهاز الاتصال (" + std::to_string(r.code) + ")");
}

// One command and its first answer. Further packets of the same answer are fetched with
// awaitReply; calling send instead would drain them away. With hidePayload even the payload's size
// stays out of the log.
ZkDeviceClient::Reply ZkDeviceClient::send(std::uint16_t command, const std::string& payload, bool hidePayload) {
    if (!link_) throw DeviceError(kZkNotConnected);
    link_->drain();
    if (link_->error) throw DeviceError(*link_->error);
    const std::string packet = buildZkPacket(command, session_, reply_, payload);
    link_->write(link_->tcp ? zkTcpFrame(packet) : packet, Clock::now() + timeout_);
    log("→ " + std::to_string(command) + (hidePayload ? std::string() : " [" + std::to_string(payload.size()) + "]"));
    Reply r = awaitReply(timeout_);
    reply_ = r.reply;
    log("← " + std::to_string(r.code) + " [" + std::to_string(r.payload.size()) + "]");
    return r;
}

// Packets already queued are handed out before a link error is raised, so an answer followed by a
// disconnect is still delivered. The deadline covers the whole wait, however many partial reads it
// takes.
ZkDeviceClient::Reply ZkDeviceClient::awaitReply(std::chrono::milliseconds wait) {
    if (!link_) throw DeviceError(kZkNotConnected);
    const auto deadline = Clock::now() + wait;
    while (link_->queue.empty()) {
        if (link_->error) throw DeviceError(*link_->error);
        const int left = remainingMs(deadline);
        if (left == 0) throw DeviceError(kZkNoReply);
        link_->receive(left);
    }
    std::string p = std::move(link_->queue.front());
    link_->queue.pop_front();
    Reply r;
    r.code = le16(p, 0);
    r.session = le16(p, 4);
    r.reply = le16(p, 6);
    r.payload = p.substr(8);
    return r;
}

// Returns exactly the bytes asked for by a direct kData answer, or those announced by kPrepared,
// gathered from kData packets and closed by kAck. Up to three attempts are made, and the drain in
// send clears the remains of a failed one.
std::string ZkDeviceClient::readChunk(std::uint32_t start, std::uint32_t size) {
    std::string ask;
    putLe32(ask, start);
    putLe32(ask, size);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string received;
        std::uint32_t expected = 0;
        try {
            const Reply r = send(zk::kReadChunk, ask);
            // A chunk is never taken larger than it was asked for: a broken terminal cannot fill the memory.
            if (r.code == zk::kData && r.payload.size() == size) return r.payload;
            if (r.code == zk::kPrepared && r.payload.size() >= 4 && le32(r.payload, 0) > size) {
                // Refused: what follows of this answer is read off and dropped, never kept.
                for (Reply next = awaitReply(timeout_); next.code == zk::kData; next = awaitReply(timeout_)) {
                }
            } else if (r.code == zk::kPrepared && r.payload.size() >= 4) {
                expected = le32(r.payload, 0);
                for (;;) {
                    Reply next = awaitReply(timeout_);
                    if (next.code == zk::kData) {
                        received += next.payload;
                        // More data than announced spoils the attempt; exactly the announced
                        // amount still has to be confirmed by kAck.
                        if (received.size() > expected) break;
                        continue;
                    }
                    if (next.code == zk::kAck && received.size() >= expected) return received.substr(0, expected);
                    break;
                }
            }
        } catch (const DeviceError&) {
            // A mere time-out leaves the link usable and the chunk is asked for again. A broken
            // link cannot recover, so its error goes to the caller.
            if (!link_ || link_->error) throw;
        }
        log("chunk " + std::to_string(start) + ": " + std::to_string(received.size()) + "/" + std::to_string(expected));
    }
    throw DeviceError("تعذّرت قراءة دفعةٍ من الجهاز عند " + std::to_string(start));
}

// A short table may come back directly as kData; otherwise the terminal announces a size and the
// table is fetched piece by piece. The cap is checked before memory is reserved, so an absurd
// announcement costs nothing.
std::string ZkDeviceClient::readWithBuffer(std::uint16_t command, std::uint32_t function, std::uint32_t cap) {
    std::string ask(1, '\x01');
    putLe16(ask, command);
    putLe32(ask, function);
    putLe32(ask, 0);
    const Reply r = send(zk::kPrepareBuffer, ask);
    if (r.code == zk::kData) return r.payload;
    if ((r.code != zk::kPrepared && r.code != zk::kAck) || r.payload.size() < 5)
        throw DeviceError("الجهاز لا يدعم القراءة بالدفعات (" + std::to_string(r.code) + ")");
    const std::uint32_t size = le32(r.payload, 1);
    if (size > cap) throw DeviceError("أعلن الجهازُ بياناتٍ أكبر من المعقول (" + std::to_string(size) + ")");
    // Largest piece per request. A table of 150000 bytes takes three requests over TCP (65472,
    // 65472 and 19056) and ten over UDP.
    const std::uint32_t most = link_->tcp ? 65472u : 16384u;
    std::string data;
    data.reserve(size);
    for (std::uint32_t start = 0; start < size;) {
        const std::uint32_t n = std::min(most, size - start);
        data += readChunk(start, n);
        start += n;
    }
    // The data is already complete, so a failure to release the terminal's buffer must not lose
    // it.
    try {
        send(zk::kFreeBuffer);
    } catch (const DeviceError&) {
    }
    return data;
}

// User count, then record count. -1 means unknown, which callers must keep apart from 0, a
// terminal that is really empty.
std::pair<std::int64_t, std::int64_t> ZkDeviceClient::readSizes() {
    const Reply r = send(zk::kSizes);
    if (!success(r.code) || r.payload.size() < 80) return {-1, -1};
    return {static_cast<std::int32_t>(le32(r.payload, 16)), static_cast<std::int32_t>(le32(r.payload, 32))};
}

std::string ZkDeviceClient::readOption(const std::string& name) {
    std::string ask = "~" + name;
    ask.push_back('\0');
    const Reply r = send(zk::kOption, ask);
    return success(r.code) ? zkOptionText(r.payload) : std::string();
}

// Asked once per client object and then remembered, even when the answer was empty; an exception
// leaves it unset, so the next call asks again.
std::string ZkDeviceClient::readSerial() {
    if (!serial_) serial_ = readOption("SerialNumber");
    return *serial_;
}

// A failure to read the serial or the sizes is passed on, while model, firmware and clock are
// optional and simply stay unset when the terminal does not give them.
DeviceInfo ZkDeviceClient::readInfo() {
    connect();
    DeviceInfo info;
    info.serial = readSerial();
    try {
        info.model = readOption("DeviceName");
    } catch (const DeviceError&) {
    }
    try {
        const Reply r = send(zk::kVersion);
        if (success(r.code)) info.firmware = zkOptionText(r.payload);
    } catch (const DeviceError&) {
    }
    try {
        const Reply r = send(zk::kGetTime);
        if (success(r.code) && r.payload.size() >= 4) info.clock = decodeZkClock(le32(r.payload, 0));
    } catch (const DeviceError&) {
    }
    const auto [users, records] = readSizes();
    if (users >= 0) info.userCount = users;
    if (records >= 0) info.recordCount = records;
    return info;
}

void ZkDeviceClient::setClock(LocalSeconds localTime) {
    connect();
    std::string code;
    putLe32(code, encodeZkClock(localTime));
    const Reply r = send(zk::kSetTime, code);
    if (!success(r.code)) throw DeviceError("رفض الجهاز ضبطَ الساعة (" + std::to_string(r.code) + ")");
}

std::vector<DeviceUser> ZkDeviceClient::listUsers() {
    connect();
    const auto [users, records] = readSizes();
    (void)records;
    if (users == 0) return {};
    // The cap follows the reported count at up to 72 bytes a user plus a 4-byte head: 100 users
    // allow 7204 bytes. An unknown count falls back to the general limit.
    const std::string data = readWithBuffer(zk::kUsers, 5, users > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(users * 72 + 4, zk::kMaxBuffer)) : zk::kMaxBuffer);
    std::vector<DeviceUser> out;
    for (ZkUserRecord& r : parseZkUsers(data, users)) out.push_back(std::move(r.user));
    return out;
}

// Maps the terminal's internal user number to the pin, for logs whose records carry only that
// number. If a number occurs twice, the first entry wins.
std::map<std::uint16_t, std::string> ZkDeviceClient::readUserPins(std::int64_t users) {
    std::map<std::uint16_t, std::string> map;
    if (users <= 0) return map;
    const std::string data = readWithBuffer(zk::kUsers, 5, static_cast<std::uint32_t>(std::min<std::int64_t>(users * 72 + 4, zk::kMaxBuffer)));
    for (ZkUserRecord& r : parseZkUsers(data, users)) map.emplace(r.uid, std::move(r.user.pin));
    return map;
}

// Needs an open link and a serial already read, since serial_ is dereferenced below; fetchPunches
// sees to both.
std::vector<RawPunch> ZkDeviceClient::readLog(std::optional<LocalSeconds> since) {
    const auto [users, records] = readSizes();
    if (records == 0) return {};
    const std::uint32_t cap =
        records > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(records * 40 + 4, zk::kMaxBuffer)) : zk::kMaxBuffer;
    const std::string data = readWithBuffer(zk::kAttendance, 0, cap);
    if (data.size() < 4) return {};
    std::map<std::uint16_t, std::string> pins;
    // Only the 8-byte record form needs the user table, so the extra read is spared for the
    // others. The first four bytes of the data and the record count together decide the length.
    if (zkRecordLength(le32(data, 0), records) == 8) pins = readUserPins(users);
    ZkRecords parsed = parseZkAttendance(data, records, pins, *serial_);
    log("records " + std::to_string(records) + " → " + std::to_string(parsed.made));
    if (parsed.skipped > 0) log("records skipped " + std::to_string(parsed.skipped));
    // The whole log is read whatever the starting time, and the filter is applied here. A punch
    // exactly at that time is kept.
    if (since) std::erase_if(parsed.punches, [&](const RawPunch& p) { return p.time < *since; });
    return std::move(parsed.punches);
}

// The terminal is disabled while its log is read and enabled again on success and on failure
// alike; leaving out either call would leave it disabled.
std::vector<RawPunch> ZkDeviceClient::fetchPunches(std::optional<LocalSeconds> since) {
    connect();
    readSerial();
    const auto enable = [this] {
        if (!link_) return;
        // A failed enable is only logged: it must neither discard punches already read nor replace
        // the error that is being passed on.
        try {
            send(zk::kEnable);
        } catch (const DeviceError& e) {
            log(std::string("enable: ") + e.what());
        }
    };
    std::vector<RawPunch> punches;
    try {
        send(zk::kDisable);
        punches = readLog(since);
    } catch (...) {
        enable();
        throw;
    }
    enable();
    return punches;
}

void ZkDeviceClient::close() noexcept {
    if (!link_) return;
    try {
        const auto keep = timeout_;
        // A silent terminal should not hold up closing for the full time-out: with 10 seconds set,
        // the goodbye waits at most 2 for its answer.
        timeout_ = std::min<std::chrono::milliseconds>(timeout_, std::chrono::seconds(2));
        try {
            send(zk::kExit);
        } catch (...) {
        }
        timeout_ = keep;
    } catch (...) {
    }
    dropLink();
}

}  // namespace tesvar
