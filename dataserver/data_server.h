#pragma once
// The data server: one SQLite database per company, reached over HTTP with the company's access key.
//
// Every SQL connection it opens is hardened: an authorizer refuses ATTACH/DETACH, load_extension and every
// PRAGMA outside a short allow-list, no database can be attached (which also refuses VACUUM), defensive
// mode is on and the schema is not trusted; each request has a time budget, counted from the moment its
// statements start. A select or exec carries exactly one statement. Company names are checked against a
// strict pattern and must be registered; a key opens only its own company. Bodies, uploads and select
// replies are size-limited, and an upload becomes a company database only after it has been checked.
//
// Under load, one company cannot take the server from the others: each has a share of places sized to the
// machine and a line of waiting ones, each waiting a stated time; beyond that it is told the server is busy. Connections are
// capped in all and per client address, and a client that is slow to send a request head, or idle, is
// disconnected (see listener.h).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/schema/schema.h"

struct sqlite3;

namespace tesvar::dataserver {

// What a key may do to the company's schema. Whatever the right, a "CREATE … IF NOT EXISTS" of a table, index
// or trigger the file already holds passes over as done.
enum class SchemaRight {
    // Rows only: a device that reads and writes and never upgrades the file ("data" in the keys file).
    none,
    // The program's own schema statements, as its upgrade sends them, and nothing else: the key of a line
    // without a mark.
    program,
    // Any statement the authorizer allows (tests make scratch tables of their own); never from a keys file.
    any,
};

// One access key: the company it opens and the SHA-256 digest of the key (lower-case hex). The key itself
// is never stored.
struct AccessKey {
    std::string company;
    std::string digestHex;
    SchemaRight schema = SchemaRight::program;
};

// Reads the keys file: one "<company> <sha256-hex> [data]" per line, "data" marking a key with no schema right
// and a line without it a key with the program's; "#" starts a comment. Throws std::runtime_error naming the line for a malformed one.
std::vector<AccessKey> loadAccessKeys(const std::string& path);
// The lower-case hex SHA-256 digest of a key, as the keys file holds it.
std::string keyDigestHex(const std::string& key);
// Makes a new random key for the company (48 hex digits), appends "<company> <digest>" to the keys file and
// returns the key, which the file never holds. A file made here is 0600 and, made by root, owned as its
// folder (the service reads it as its own user); an existing one keeps its owner and is made unreadable to
// others and unwritable to its group. Throws std::runtime_error, the file untouched, for a company name the
// keys file would refuse, a file that is no keys file or one that cannot be written.
std::string addAccessKey(const std::string& path, const std::string& company);
// ^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$ without "..".
bool isValidCompanyName(const std::string& company);
// Whether the request head as it came names the company in exactly one x-company header whose value, after
// the one space that may follow the colon, is the name itself (true for an empty head).
bool companyHeaderAsSent(std::string_view head, std::string_view company);

// The settings every connection of the server gets (see above).
void hardenConnection(sqlite3* db);

// The processor count (heavy reads side by side beyond it only slow each other), at least 4, at most 32.
std::size_t defaultCompanyWorkers();

struct DataServerConfig {
    std::string dataFolder;
    std::vector<AccessKey> keys;
    std::size_t maxJsonBody = std::size_t{64} << 20;
    std::size_t maxUpload = std::size_t{2} << 30;
    // The longest a request may run once its statements start; a request waiting for its turn waits at
    // most this long too.
    std::chrono::milliseconds requestBudget{25000};
    // The longest select reply, in bytes of JSON; a select whose rows would pass it fails before the whole
    // reply is built.
    std::size_t maxReply = std::size_t{64} << 20;
    std::chrono::seconds batchGroupLifetime{600};
    // A feed page stops taking rows once its reply holds this many bytes (it always carries one row).
    std::size_t pullReplyBytes = std::size_t{4} << 20;
    // A write that carries an x-request-id is recorded with its reply in the same transaction, and a repeat
    // of that id is answered from the record without applying anything: a client whose reply was lost can
    // send it again. Records are kept this long (on the calendar clock) and at most this many per company.
    // Off: the header is ignored and not advertised, as on a server that predates it.
    bool recordRequests = true;
    std::chrono::seconds requestsKept{std::chrono::hours(24 * 7)};
    std::int64_t maxRequests = 200000;
    // Each merged device upload is recorded by its id (the "sync_id" the device keeps until its upload is
    // answered) with its reply and the rows it brought, this long and at most this many per company.
    std::chrono::seconds uploadsKept{std::chrono::hours(24 * 60)};
    std::int64_t maxUploads = 2000;
    std::size_t maxStagedBatchBytes = std::size_t{512} << 20;
    // The newest schema the server accepts in an uploaded file: the schema of the program it serves.
    long knownSchemaVersion = kCoreSchemaVersion;
    // An uploaded file (seed, restore) must hold only what the program's own schema makes, else it is refused
    // whole. Off only in tests of other mechanisms that run on a schema of their own.
    bool uploadsHoldOnlyProgramSchema = true;
    // Non-zero: /api/commit answers only with this status, as a server that cannot commit does (404, 405).
    int commitRefusedWith = 0;
    // The same for /api/ids, as a server without id blocks.
    int idsRefusedWith = 0;
    // Feed entries kept; older ones are dropped.
    std::int64_t feedKeep = 1000000;
    // Both set: the server speaks HTTPS with this certificate and key (PEM files).
    std::string tlsCertFile;
    std::string tlsKeyFile;
    // Requests of one company at work at once (sized to the machine: its reads run side by side, its writes
    // one at a time), and how many more may wait in line for a place, each at most queueWait. Past the line,
    // or once its wait is over, a request is answered 503 with Retry-After: nothing of it ran, and the
    // client sends it again after a pause.
    std::size_t companyWorkers = defaultCompanyWorkers();
    std::size_t companyQueue = 256;
    std::chrono::milliseconds queueWait{20000};
    // Connections in all and from one client address (0: no cap per address, for a TLS terminator on this
    // computer, through which every client comes from 127.0.0.1). Once three quarters of all are taken, an
    // address holding a sixteenth of them gets no more.
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerAddress = 64;
    // A request head must arrive whole within headTimeout of its first byte; a kept-alive connection
    // without a new request for idleTimeout is closed; a body or reply that stalls that long ends it.
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds idleTimeout{5000};
    std::chrono::milliseconds readTimeout{60000};
    std::chrono::milliseconds writeTimeout{300000};
    // A request body slower on average than this, once bodyGrace has passed, ends its connection (0: none).
    std::size_t minBodyBytesPerSecond = 1024;
    std::chrono::milliseconds bodyGrace{10000};
    // Every time limit above is measured on this clock; empty: the steady clock. Tests move one by hand.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Runs on every SQL connection after the hardening (tests add SQL functions they control).
    std::function<void(sqlite3*)> onConnect;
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
    // Serves with these keys from the next request on, in place of those of the config (the keys file read
    // again); a request already let in goes on. Throws std::runtime_error, the keys unchanged, for a digest
    // that is not 64 lower-case hex digits.
    void setKeys(const std::vector<AccessKey>& keys);

    // What a company's requests are doing now: at work (holding one of its places) and waiting for a place;
    // and how many were turned away busy since the start.
    struct CompanyLoad {
        std::size_t atWork = 0;
        std::size_t waiting = 0;
        std::size_t refused = 0;
    };
    CompanyLoad load(const std::string& company) const;
    // Connections whose request head is in and whose request is still being read or served.
    std::size_t requestsPastTheirHead() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tesvar::dataserver
