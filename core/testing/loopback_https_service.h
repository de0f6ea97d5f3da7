#pragma once
// The common base of the tests' fakes of outside services: an HTTPS listener (cpp-httplib) on 127.0.0.1 whose
// certificate a throw-away authority in the test's folder signed, so the client under test reaches it with
// peer and host checks on, exactly as it reaches the real service. A fake sets its routes on server() in its
// constructor and then calls start(); it answers nothing anywhere but loopback. A fake of a device or service
// the client reaches over plain HTTP on the local network (a terminal, a printer, a provider's loopback
// stand-in) asks for `Options{.tls = false}` and gets the same listener without TLS.
//
// A fake whose handlers use its own members calls stop() first in its destructor (after letting held replies
// go), so no handler still runs while those members are destroyed; the base's destructor stops it otherwise.

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/testing/test_certificates.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace tesvar::testing {

using SentHeaders = std::vector<std::pair<std::string, std::string>>;

class LoopbackHttpsService {
public:
    struct Options {
        // The authority whose client certificates the listener asks for and checks; empty: none asked.
        std::string clientCaFile = {};
        // A self-signed certificate that no authority file names (what an impostor shows).
        bool untrusted = false;
        // False: plain HTTP, no certificates (the folder is not touched).
        bool tls = true;
    };

    // Writes the certificates into folder (which must exist) and makes the listener; `name` opens the text of
    // what it throws when TLS or the port cannot be had.
    LoopbackHttpsService(const std::filesystem::path& folder, std::string name);
    LoopbackHttpsService(const std::filesystem::path& folder, std::string name, Options options);
    virtual ~LoopbackHttpsService();
    LoopbackHttpsService(const LoopbackHttpsService&) = delete;
    LoopbackHttpsService& operator=(const LoopbackHttpsService&) = delete;

    // "https://127.0.0.1:<port>" ("http://…" without TLS), and that with a path after it.
    std::string baseUrl() const;
    std::string url(const std::string& path) const { return baseUrl() + path; }
    int port() const { return port_; }
    const std::string& caFile() const { return certificates_.caFile; }
    const TestCertificates& certificates() const { return certificates_; }

protected:
    httplib::Server& server() { return *server_; }
    // Binds a free port of 127.0.0.1 and serves on its own thread; returns once the listener runs.
    void start();
    // Stops the listener and waits for its thread; a second call does nothing.
    void stop();

    // The headers the client sent, without the listener's own REMOTE_/LOCAL_ entries, in the listener's order.
    static SentHeaders sentHeaders(const httplib::Request& request);

private:
    std::string name_;
    bool tls_;
    TestCertificates certificates_;
    std::unique_ptr<httplib::Server> server_;
    std::thread serving_;
    int port_ = 0;
};

// The first value of a header, the name compared without letter case; empty when it was not sent.
std::string sentHeader(const SentHeaders& headers, const std::string& name);
// How many times a header was sent, the name compared without letter case.
int sentHeaderCount(const SentHeaders& headers, const std::string& name);

}  // namespace tesvar::testing
