// tesvar-dataserver: serves the company databases of a data folder over HTTP.
//
//   tesvar-dataserver --data <folder> --keys <file> [--host 127.0.0.1] [--port 8420]
//                     [--tls-cert <pem> --tls-key <pem>] [--max-reply <MiB>] [--connections-per-address <n>]
//   tesvar-dataserver --hash-key     reads a key on standard input and prints the line value for the keys file
//
// The keys file holds one "<company> <sha256-hex of the key> [data]" per line. A key without "data" changes the
// company's schema only by the program's own statements (its schema upgrade, run from the device that opens an
// older company file); "data" marks a key that reads and writes rows and never changes the schema at all. Either
// may send a "CREATE … IF NOT EXISTS" of what the file already holds, which passes over as done. Without a certificate the server
// speaks plain HTTP and listens only on a loopback address (a TLS terminator on this computer may sit in
// front); any other address needs --tls-cert and --tls-key, so keys never cross a network in the clear.
// --max-reply bounds a select's reply (64 MiB unless given). --connections-per-address caps the connections
// of one client address (64 unless given; 0 for no cap, behind a TLS terminator on this computer, through
// which every client comes from 127.0.0.1).

#include <signal.h>

#include <iostream>
#include <string>

#include "dataserver/data_server.h"

namespace {
constexpr const char* kUsage =
    "usage: tesvar-dataserver --data <folder> --keys <file> [--host H] [--port P] [--tls-cert F --tls-key F] "
    "[--max-reply MiB] [--connections-per-address N] | --hash-key | --help\n";
}  // namespace

int main(int argc, char** argv) {
    using namespace tesvar::dataserver;
    DataServerConfig config;
    std::string keysFile, host = "127.0.0.1";
    int port = 8420;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "missing value after " << a << "\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--data") config.dataFolder = next();
        else if (a == "--keys") keysFile = next();
        else if (a == "--host") host = next();
        else if (a == "--port") port = std::stoi(next());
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
            if (used == 0 || used != text.size() || text[0] == '-' || (reply && (n == 0 || n > (1ull << 20)))) {
                std::cerr << a << " needs a whole number" << (reply ? " of MiB from 1" : "") << ", not " << text << "\n";
                return 2;
            }
            if (reply) config.maxReply = static_cast<std::size_t>(n) << 20;
            else config.maxConnectionsPerAddress = static_cast<std::size_t>(n);
        }
        else if (a == "--hash-key") {
            std::string key;
            std::getline(std::cin, key);
            std::cout << keyDigestHex(key) << "\n";
            return 0;
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (config.dataFolder.empty() || keysFile.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
    if (config.tlsCertFile.empty() != config.tlsKeyFile.empty()) {
        std::cerr << "tesvar-dataserver: --tls-cert and --tls-key go together\n";
        return 2;
    }
    if (!loopback && config.tlsCertFile.empty()) {
        std::cerr << "tesvar-dataserver: listening on " << host << " needs --tls-cert and --tls-key\n";
        return 2;
    }
    try {
        config.keys = loadAccessKeys(keysFile);
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the serving threads inherit the mask
        DataServer server(std::move(config));
        const int bound = server.start(host, port);
        std::cerr << "tesvar-dataserver: listening on " << host << ":" << bound << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::cerr << "tesvar-dataserver: stopping" << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "tesvar-dataserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
