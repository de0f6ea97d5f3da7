#pragma once
// The data server: one SQLite database per company, reached over HTTP with the company's access key.
//
// Every SQL connection it opens is hardened: an authorizer refuses ATTACH/DETACH, load_extension and every
// PRAGMA outside a short allow-list, no database can be attached (which also refuses VACUUM), defensive
// mode is on and the schema is not trusted; each request has a time budget. Company names are checked
// against a strict pattern and must be registered; a key opens only its own company. Bodies and uploads
// are size-limited, and an upload becomes a company database only after it has been checked.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace tesvar::dataserver {

// One access key: the company it opens and the SHA-256 digest of the key (lower-case hex). The key itself
// is never stored.
struct AccessKey {
    std::string company;
    std::string digestHex;
};

// Reads the keys file: one "<company> <sha256-hex>" per line; "#" starts a comment. Throws
// std::runtime_error naming the line for a malformed one.
std::vector<AccessKey> loadAccessKeys(const std::string& path);
// The lower-case hex SHA-256 digest of a key, as the keys file holds it.
std::string keyDigestHex(const std::string& key);
// ^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$ without "..".
bool isValidCompanyName(const std::string& company);

// The settings every connection of the server gets (see above).
void hardenConnection(sqlite3* db);

struct DataServerConfig {
    std::string dataFolder;
    std::vector<AccessKey> keys;
    std::size_t maxJsonBody = std::size_t{64} << 20;
    std::size_t maxUpload = std::size_t{2} << 30;
    std::chrono::milliseconds requestBudget{25000};
    std::chrono::seconds batchGroupLifetime{600};
    std::size_t maxStagedBatchBytes = std::size_t{512} << 20;
    long knownSchemaVersion = 67;
    // Feed entries kept; older ones are dropped.
    std::int64_t feedKeep = 1000000;
    // Both set: the server speaks HTTPS with this certificate and key (PEM files).
    std::string tlsCertFile;
    std::string tlsKeyFile;
    int threads = 32;
    bool log = true;
};

class DataServer {
public:
    explicit DataServer(DataServerConfig config);
    ~DataServer();
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    // Listens on host:port (port 0: the system chooses) and serves on a background thread. Returns the port.
    int start(const std::string& host = "127.0.0.1", int port = 0);
    // Serves on the calling thread until stop() (the program's main loop).
    void listenAndServe(const std::string& host, int port);
    void stop();
    int port() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tesvar::dataserver
