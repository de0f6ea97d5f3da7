#pragma once
// Certificates for loopback fakes of outside services: a throw-away certificate authority and a server
// certificate it signed for 127.0.0.1 (and "localhost"), written as PEM files into a folder the test owns.
// A client that trusts the authority file (and nothing else) then checks the fake's certificate and host
// name exactly as it checks the real service's, so tests exercise the verified-TLS path rather than
// switching verification off. Keys are P-256, valid from an hour ago for two days; nothing is cached.

#include <filesystem>
#include <string>

namespace tesvar::testing {

struct TestCertificates {
    std::string caFile;    // the authority's certificate: what the client trusts
    std::string certFile;  // the server's certificate for 127.0.0.1, signed by the authority
    std::string keyFile;   // the server's private key (mode 0600)
};

// What the server certificate says of itself: the names it is for (as subjectAltName writes them) and when
// it is valid, in seconds from now.
struct ServerCertificateShape {
    std::string names = "IP:127.0.0.1,DNS:localhost";
    long validFrom = -3600;
    long validUntil = 2 * 24 * 3600;
};

// Writes test-ca.pem, server-cert.pem and server-key.pem into folder (which must exist). Throws
// std::runtime_error when OpenSSL or a write fails.
TestCertificates makeTestCertificates(const std::filesystem::path& folder, const ServerCertificateShape& shape = {});

// A self-signed server certificate for 127.0.0.1 that no authority file names: what an impostor shows.
TestCertificates makeUntrustedCertificates(const std::filesystem::path& folder);

}  // namespace tesvar::testing
