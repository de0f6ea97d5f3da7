// The common HTTP client's options the data-server client stands on, against a TLS listener on 127.0.0.1
// with a test authority: a share that keeps the connection between requests, a body streamed from an open
// file, an answer handed over piece by piece, and what a failure tells about where it happened.
#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/net/http_client.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_certificates.h"
#include "dataserver/testing/fault_proxy.h"

namespace tesvar {
namespace {

struct SeenRequest {
    std::string method;
    std::string remotePort;
    std::string contentLength;
    std::string transferEncoding;
    std::size_t bodySize = 0;
    bool bodyMatches = false;
};

// A TLS listener that records each request and answers GET /big with a large body and POST /echo with
// what it received.
class TransportFake {
public:
    TransportFake(const std::filesystem::path& folder, bool trusted = true)
        : certificates_(trusted ? testing::makeTestCertificates(folder) : testing::makeUntrustedCertificates(folder)),
          server_(certificates_.certFile.c_str(), certificates_.keyFile.c_str()) {
        if (!server_.is_valid()) throw std::runtime_error("transport fake: TLS listener not valid");
        server_.set_keep_alive_timeout(600);
        server_.set_keep_alive_max_count(1000);
        server_.Get("/big", [this](const httplib::Request& req, httplib::Response& res) {
            record(req, false);
            res.set_header("X-Kind", "whole");
            res.set_content(bigBody(), "application/octet-stream");
        });
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req, req.body == expectedUpload);
            res.set_content(std::to_string(req.body.size()), "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("transport fake: no loopback port");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~TransportFake() {
        server_.stop();
        serving_.join();
    }

    static std::string bigBody() {
        std::string body(1 << 20, '\0');
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        return body;
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& caFile() const { return certificates_.caFile; }
    std::vector<SeenRequest> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::string expectedUpload;

private:
    void record(const httplib::Request& req, bool matches) {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.get_header_value("REMOTE_PORT"), req.get_header_value("Content-Length"),
                         req.get_header_value("Transfer-Encoding"), req.body.size(), matches});
    }

    testing::TestCertificates certificates_;
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread serving_;
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

class HttpTransportTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    TransportFake fake{folder.path()};
    CurlHttpClient client;

    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.method = "GET";
        r.url = fake.url(path);
        r.caFile = fake.caFile();
        r.maxBodyBytes = 4u << 20;
        return r;
    }
};

// Requests that name one share go over one connection; without it every request opens its own.
TEST_F(HttpTransportTest, ASharedConnectionIsKeptBetweenRequests) {
    HttpShare share;
    for (int i = 0; i < 3; ++i) {
        HttpRequest r = get("/big");
        r.share = &share;
        ASSERT_EQ(client.send(r).status, 200);
    }
    for (int i = 0; i < 2; ++i) ASSERT_EQ(client.send(get("/big")).status, 200);
    const std::vector<SeenRequest> seen = fake.seen();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].remotePort, seen[0].remotePort);
    EXPECT_EQ(seen[2].remotePort, seen[0].remotePort);
    EXPECT_NE(seen[3].remotePort, seen[0].remotePort);
    EXPECT_NE(seen[4].remotePort, seen[3].remotePort);
}

// A body read from an open descriptor arrives whole, with its length given up front (no chunks), and the
// descriptor stays the caller's.
TEST_F(HttpTransportTest, ABodyStreamsFromAnOpenFile) {
    std::string upload(3 << 20, '\0');
    for (std::size_t i = 0; i < upload.size(); ++i) upload[i] = static_cast<char>(i * 7 % 251);
    fake.expectedUpload = upload;
    const std::string path = folder.file("upload.bin");
    std::ofstream(path, std::ios::binary) << upload;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    HttpRequest r;
    r.url = fake.url("/echo");
    r.caFile = fake.caFile();
    r.headers = {{"Content-Type", "application/octet-stream"}};
    r.bodyFd = fd;
    r.bodyFdSize = upload.size();
    const HttpResponse response = client.send(r);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, std::to_string(upload.size()));
    const std::vector<SeenRequest> seen = fake.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].contentLength, std::to_string(upload.size()));
    EXPECT_EQ(seen[0].transferEncoding, "");
    EXPECT_TRUE(seen[0].bodyMatches);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the caller's descriptor was closed";
    ::close(fd);
}

// The receiver gets every piece in order with the status and header fields; nothing is kept in the
// response, and no cap but the receiver's applies.
TEST_F(HttpTransportTest, TheAnswerReachesAReceiverPieceByPiece) {
    HttpRequest r = get("/big");
    r.maxBodyBytes = 1024;  // would refuse the body if it were kept
    std::string received;
    int pieces = 0;
    r.onBody = [&](const HttpResponse& head, std::string_view piece) {
        EXPECT_EQ(head.status, 200);
        EXPECT_TRUE(head.body.empty());
        bool kind = false;
        for (const auto& [name, value] : head.headers) kind = kind || (name == "X-Kind" && value == "whole");
        EXPECT_TRUE(kind);
        received.append(piece);
        ++pieces;
    };
    const HttpResponse response = client.send(r);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(received, TransportFake::bigBody());
    EXPECT_GT(pieces, 1);
}

struct ReceiverRefused : std::runtime_error {
    ReceiverRefused() : std::runtime_error("the receiver refused") {}
};

// What the receiver throws ends the transfer and reaches the caller as it was thrown.
TEST_F(HttpTransportTest, AReceiversFailureReachesTheCallerUnchanged) {
    HttpRequest r = get("/big");
    int pieces = 0;
    r.onBody = [&](const HttpResponse&, std::string_view) {
        ++pieces;
        throw ReceiverRefused();
    };
    EXPECT_THROW(client.send(r), ReceiverRefused);
    EXPECT_EQ(pieces, 1);
}

// Where a failure happened, as the data-server client tells its user what to check.
TEST(HttpTransportFailures, EachFailureSaysWhereItHappened) {
    testing::TempFolder folder;
    CurlHttpClient client;

    // No listener on the port: refused before anything was sent.
    // A port taken and let go again, never listened on: a connection to it is refused at once.
    int freePort = 0;
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(probe, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
        freePort = ntohs(address.sin_port);
        ::close(probe);
    }
    HttpRequest refused;
    refused.method = "GET";
    refused.url = "http://127.0.0.1:" + std::to_string(freePort) + "/";
    try {
        client.send(refused);
        ADD_FAILURE() << "a closed port answered";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::connection);
        EXPECT_EQ(e.failure().cause, HttpFailureCause::socket);
        EXPECT_FALSE(e.failure().mayHaveArrived);
        EXPECT_NE(e.failure().systemError, "");
        EXPECT_NE(e.failure().transportText.find("127.0.0.1"), std::string::npos) << e.failure().transportText;
    }

    // A certificate no trusted authority signed: the handshake fails, nothing was sent.
    TransportFake impostor(folder.path(), false);
    testing::TempFolder other;
    const testing::TestCertificates trusted = testing::makeTestCertificates(other.path());
    HttpRequest handshake;
    handshake.method = "GET";
    handshake.url = impostor.url("/big");
    handshake.caFile = trusted.caFile;
    try {
        client.send(handshake);
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.failure().cause, HttpFailureCause::tlsHandshake);
        EXPECT_EQ(e.failure().certificate, HttpCertificateFault::untrusted);
        EXPECT_FALSE(e.failure().mayHaveArrived);
    }
    EXPECT_TRUE(impostor.seen().empty());

    // An upload file that cannot be read: the upload is named, with the system's reason.
    const std::string path = folder.file("unreadable.bin");
    std::ofstream(path) << "body";
    const int writeOnly = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    HttpRequest upload;
    upload.url = impostor.url("/echo");
    upload.caFile = trusted.caFile;
    upload.pinnedPublicKey = "*";  // past the handshake, so the read is what fails
    upload.bodyFd = writeOnly;
    upload.bodyFdSize = 4;
    try {
        client.send(upload);
        ADD_FAILURE() << "an unreadable body was sent";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.failure().cause, HttpFailureCause::upload);
        EXPECT_EQ(e.failure().systemError, std::strerror(EBADF));
    }
    ::close(writeOnly);
}

// Whether a failed request may have reached the peer is told from what left on any connection of the
// exchange, not from what the last connection said. A request sent whole on a kept connection that then dies
// unanswered is sent again by libcurl on a fresh connection; when that one is refused, the request still went.
TEST(HttpTransportFailures, ARequestSentWholeMayHaveArrivedWhateverTheFreshConnectionSaid) {
    using Action = testing::FaultProxy::Action;
    // The peer: answers "200 {}" to every request, on a connection that the link in front of it keeps.
    testing::FaultProxy peer(1);
    peer.rule([](const testing::FaultProxy::Request&, std::size_t) { return Action::answerOkUnforwarded; });
    testing::FaultProxy link(std::stoi(peer.url().substr(peer.url().rfind(':') + 1)));
    link.keepConnections(true);
    HttpShare share;
    CurlHttpClient client;
    auto post = [&] {
        HttpRequest r;
        r.url = link.url() + "/api/commit";
        r.body = std::string(3000, 'x');
        r.share = &share;
        r.timeout = std::chrono::seconds(20);
        return client.send(r);
    };
    // A first request keeps the connection; the link cuts once the peer has run the second, which libcurl
    // then sends again on a fresh connection that is refused.
    EXPECT_EQ(post().status, 200);
    link.rule([](const testing::FaultProxy::Request&, std::size_t index) {
        return index == 1 ? Action::cutAfterForwarding : Action::forward;
    });
    try {
        post();
        ADD_FAILURE() << "a cut link answered";
    } catch (const HttpError& e) {
        EXPECT_TRUE(e.failure().mayHaveArrived) << e.failure().transportText;
        EXPECT_NE(e.failure().transportText.find("onnect"), std::string::npos) << "the fresh connection was refused: " << e.failure().transportText;
    }
    EXPECT_EQ(link.count("/api/commit"), 2u) << "the peer ran it once, and the fresh connection carried nothing";
    // Nothing listens: nothing left.
    try {
        post();
        ADD_FAILURE() << "a cut link answered";
    } catch (const HttpError& e) {
        EXPECT_FALSE(e.failure().mayHaveArrived);
    }
}

}  // namespace
}  // namespace tesvar
