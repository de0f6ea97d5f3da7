/*
 * Answers HTTP requests for per-company databases and manages the access keys that let clients in.
 * The key functions read and append a text file holding only digests; setKeys turns the entries
 * into an immutable ring and swaps it in while requests run. The listener owns connections and
 * hands each stream to the router, whose pre-routing checks run before any endpoint. A company's
 * JSON request is then authorised, read, parsed, let through the company's gate, given a lease on
 * its database and, unless it can be answered aside, run in the company's turn. That order
 * matters: cheap refusals come first, and nothing slow on the client's side happens while a place,
 * lease or turn is held.
 */
#include "dataserver/data_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/dates/dates.h"
#include "core/log/program_log.h"
#include "core/secrets/crypto.h"
#include "dataserver/server_impl.h"

namespace tesvar::dataserver {

// hardware_concurrency may report 0 when the count is unknown. The clamp keeps the result within 4
// to 32: 2 cores give 4, 12 give 12, 64 give 32.
std::size_t defaultCompanyWorkers() {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cores, 4, 32);
}

// Compares the raw request head with the company name taken from the parsed headers. It accepts at
// most one x-company line, and that line's value must equal the name byte for byte, so two headers
// or stray blanks cannot make two readers of the request see different companies. A head without
// such a line passes.
bool companyHeaderAsSent(std::string_view head, std::string_view company) {
    if (head.empty()) return true;  // not read through the listener: the parsed headers are all there is
    // find gives npos, the largest value, when a separator is absent, so min picks whichever blank
    // line comes first, and substr keeps the whole head when there is none.
    const std::size_t end = std::min(head.find("\r\n\r\n"), head.find("\n\n"));
    head = head.substr(0, end);
    std::size_t seen = 0;
    bool exact = true;
    // Starts at the first line feed, which skips the request line. Each round takes the text up to
    // the next line feed; when none is left, at becomes npos and the loop ends after that last
    // line.
    for (std::size_t at = head.find('\n'); at != std::string_view::npos && at < head.size();) {
        const std::size_t from = at + 1;
        at = head.find('\n', from);
        std::string_view line = head.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        // "x-company" has nine characters, so a line can only match with its first colon at index
        // 9. This also guarantees that line[0] to line[8] exist for the comparison below.
        if (colon != 9) continue;
        bool named = true;
        for (std::size_t i = 0; i < 9; ++i)
            named = named && std::tolower(static_cast<unsigned char>(line[i])) == "x-company"[i];
        if (!named) continue;
        ++seen;
        std::string_view value = line.substr(colon + 1);
        // One blank after the colon is the usual form and is dropped. Any further blank, in front
        // or behind, stays in the value and makes it differ.
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        exact = exact && value == company;
    }
    return seen <= 1 && exact;
}

// Accepts 1 to 64 ASCII letters, digits, '_', '.' and '-', starting with a letter or digit. The
// store builds file names from the result, so a slash, a leading dot or ".." must not get through:
// "shop-1.b" passes, ".shop" and "a..b" do not.
bool isValidCompanyName(const std::string& c) {
    if (c.empty() || c.size() > 64 || !std::isalnum(static_cast<unsigned char>(c[0]))) return false;
    for (char ch : c) {
        const auto u = static_cast<unsigned char>(ch);
        // isalnum depends on the locale and may accept bytes from 0x80 up, so these are refused
        // separately.
        if (!(std::isalnum(u) || ch == '_' || ch == '.' || ch == '-') || u >= 0x80) return false;
    }
    return c.find("..") == std::string::npos;
}

// SHA-256 of the key's text as 64 lower-case hex digits, the form that loadAccessKeys and
// keyRingOf demand. Each byte gives its high half first: 0xA7 becomes "a7".
std::string keyDigestHex(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

// Reads one key per line; text from '#' on and blank lines are skipped. A single malformed line
// throws with its number and no keys are returned, so a caller never works with half a file. A
// company may appear on several lines, each giving it another key.
std::vector<AccessKey> loadAccessKeys(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the keys file " + path + ": " + std::strerror(errno));
    std::vector<AccessKey> keys;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        AccessKey key;
        std::string kind, extra;
        if (!(fields >> key.company)) continue;
        // The schema right is lowered only when a third field is present; the next check then
        // insists that this field is "data". With two fields, key.schema keeps its default. Once
        // an extraction fails, the stream stays failed, so the later read of extra fails too and a
        // two-field line is accepted.
        if ((fields >> key.digestHex) && (fields >> kind)) key.schema = SchemaRight::none;
        if (key.digestHex.empty() || (!kind.empty() && kind != "data") || (fields >> extra) || !isValidCompanyName(key.company) ||
            key.digestHex.size() != 64 || key.digestHex.find_first_not_of("0123456789abcdef") != std::string::npos)
            throw std::runtime_error("keys file line " + std::to_string(n) + ": expected \"<company> <sha256-hex> [data]\"");
        keys.push_back(std::move(key));
    }
    return keys;
}

// Creates a random key for the company, appends its digest to the file and returns the key itself.
// The file never holds the key, so the return value is the only chance to pass it on.
std::string addAccessKey(const std::string& path, const std::string& company) {
    if (!isValidCompanyName(company))
        throw std::runtime_error("\"" + company + "\" is no company name: up to 64 letters, digits, '_', '.' and '-', starting with a letter or digit");
    // Made here, or there before: then it must read as a keys file (a mistyped path to another file is left alone).
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_EXCL makes the open succeed only if this call created the file, so made tells a new file
    // from an existing one. The second open has no O_CREAT: a file that vanished in between is an
    // error, not silently a new one.
    const bool made = fd >= 0;
    if (!made && errno == EEXIST) {
        loadAccessKeys(path);
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) throw std::runtime_error("cannot write the keys file " + path + ": " + std::strerror(errno));
    // Closes the descriptor on every way out from here on, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) throw std::runtime_error("the keys file " + path + " is no plain file");
    // A new file gets exactly 0600, whatever the umask took away. When root creates it, it goes to
    // the owner of its folder, because with that mode no other ordinary user could read it. An
    // existing file only loses rights: everything for others and writing for the group, so 0664
    // becomes 0640.
    if (made) {
        ::fchmod(fd, 0600);
        struct stat folder {};
        // A bare file name has an empty parent path, which stat would refuse; "." stands for the
        // current folder.
        const std::string parent = std::filesystem::path(path).parent_path().empty() ? "." : std::filesystem::path(path).parent_path().string();
        if (::geteuid() == 0 && ::stat(parent.c_str(), &folder) == 0 && ::fchown(fd, folder.st_uid, folder.st_gid) != 0)
            throw std::runtime_error("cannot give the keys file " + path + " to the owner of its folder: " + std::strerror(errno));
    } else if ((file.st_mode & (S_IRWXO | S_IWGRP)) != 0) {
        ::fchmod(fd, file.st_mode & 07777 & ~(S_IRWXO | S_IWGRP));
    }

    // 24 random bytes become a key of 48 hex characters. The digest is taken over that hex text,
    // not over the raw bytes, so a check must hash the key as text as well.
    const crypto::Bytes random = crypto::randomBytes(24);
    std::string key = crypto::toHex(random.data(), random.size());
    std::string line = company + " " + keyDigestHex(key) + "\n";
    // A last line an editor left without its end of line would run into the new one.
    char last = '\n';
    // pread leaves the file position alone, and O_APPEND puts the write at the end in any case. An
    // empty file is not read, so last keeps its '\n' and no blank line is added.
    if (file.st_size > 0 && ::pread(fd, &last, 1, file.st_size - 1) == 1 && last != '\n') line.insert(0, "\n");
    // write may take only part of the line or be interrupted by a signal, so the loop goes on from
    // the bytes already written.
    for (std::size_t written = 0; written < line.size();) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot write the keys file " + path + ": " + std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    // The key is handed out only after its line has been flushed to disk, so a key given to a
    // client is not lost in a crash.
    if (::fsync(fd) != 0) throw std::runtime_error("cannot write the keys file " + path + ": " + std::strerror(errno));
    return key;
}

// ---------------------------------------------------------------------------------------------------------

DataServer::Impl::Impl(DataServerConfig config)
    : config_(withDefaults(std::move(config))),
      store_(std::make_unique<FolderCompanyStore>(config_.dataFolder, connectionSetup(config_), companiesOf(config_))),
      keys_(keyRingOf(config_.keys)),
      listener_(std::make_unique<Listener>(listenerLimits(config_), [this](httplib::Stream& s, bool close, bool& closed) {
          return router_.serve(s, close, closed);
      })) {
    // Runs before start or listenAndServe can bind a port, so the first connection finds every
    // route in place.
    setUpRoutes();
}

// Turns the hex digests into 32 raw bytes each and collects the company names. The length and
// alphabet check comes first, so every two-digit piece exists and stoi cannot fail: "a7" gives
// 167. One bad digest throws and no ring is made. Two keys of one company give two digests but one
// registered name.
std::shared_ptr<const DataServer::Impl::KeyRing> DataServer::Impl::keyRingOf(const std::vector<AccessKey>& keys) {
    auto ring = std::make_shared<KeyRing>();
    for (const AccessKey& k : keys) {
        if (k.digestHex.size() != 64 || k.digestHex.find_first_not_of("0123456789abcdef") != std::string::npos)
            throw std::runtime_error("the key of " + k.company + " is no SHA-256 digest in lower-case hex");
        ring->registered.insert(k.company);
        Digest d{};
        for (std::size_t i = 0; i < 32; ++i) d.bytes[i] = static_cast<unsigned char>(std::stoi(k.digestHex.substr(i * 2, 2), nullptr, 16));
        d.company = k.company;
        d.schema = k.schema;
        ring->digests.push_back(std::move(d));
    }
    return ring;
}

// The new ring is built before anything changes, so a bad digest throws and leaves the old keys
// and the store's names in force. The ring is const and shared: whoever still holds the old one
// can finish with it after the swap.
void DataServer::Impl::setKeys(const std::vector<AccessKey>& keys) {
    std::shared_ptr<const KeyRing> ring = keyRingOf(keys);
    // The store learns the new names first: a request let in by a new key finds its company registered there.
    store_->setCompanies(ring->registered);
    keys_.store(std::move(ring));
}

// Binds on the caller's thread, so port_ is known on return, and serves on a thread of its own.
// Call stop before starting again: assigning to a thread that is still joinable terminates the
// program.
int DataServer::Impl::start(const std::string& host, int port) {
    port_ = listener_->bind(host, port);
    thread_ = std::thread([this] { listener_->run(); });
    return port_;
}

// Serves on the caller's thread and returns when run does. thread_ stays unused, so stop must come
// from another thread and then has nothing to join.
void DataServer::Impl::listenAndServe(const std::string& host, int port) {
    port_ = listener_->bind(host, port);
    logInfo("data server listening on " + listenAddressText(host, port_));
    listener_->run();
}

// The listener is told first, since join waits until run returns. The joinable check lets stop be
// called again, or without a start.
void DataServer::Impl::stop() {
    listener_->stop();
    if (thread_.joinable()) thread_.join();
}

// Looks the company up with find rather than [], so asking about a company that has no state yet
// does not create one; it gets an empty load.
DataServer::CompanyLoad DataServer::Impl::load(const std::string& company) {
    std::lock_guard lock(statesMutex_);
    auto it = states_.find(company);
    if (it == states_.end()) return {};
    const auto l = it->second->gate.load();
    return {l.atWork, l.waiting, l.refused};
}

// Fills in the real clock if none is given. config_ is made from this result, so the gate, the
// budgets and the listener can use config_.clock without checking it.
DataServerConfig DataServer::Impl::withDefaults(DataServerConfig config) {
    if (!config.clock) config.clock = [] { return Clock::now(); };
    return config;
}

// Builds the hook that the store runs on its connections: hardening first, then the configured
// functions. It captures its own copy of onConnect, so it does not depend on the config passed in
// staying alive.
std::function<void(sqlite3*)> DataServer::Impl::connectionSetup(const DataServerConfig& config) {
    return [extra = config.onConnect](sqlite3* db) {
        hardenConnection(db);
        if (extra) addServedFunctions(db, extra);
    };
}

std::set<std::string> DataServer::Impl::companiesOf(const DataServerConfig& config) {
    std::set<std::string> names;
    for (const AccessKey& k : config.keys) names.insert(k.company);
    return names;
}

ListenerLimits DataServer::Impl::listenerLimits(const DataServerConfig& config) {
    ListenerLimits l;
    l.maxConnections = config.maxConnections;
    l.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    l.headTimeout = config.headTimeout;
    l.idleTimeout = config.idleTimeout;
    l.readTimeout = config.readTimeout;
    l.writeTimeout = config.writeTimeout;
    l.minBodyBytesPerSecond = config.minBodyBytesPerSecond;
    l.bodyGrace = config.bodyGrace;
    l.tlsCertFile = config.tlsCertFile;
    l.tlsKeyFile = config.tlsKeyFile;
    l.clock = config.clock;
    return l;
}

void DataServer::Impl::setUpRoutes() {
    // Connections, keep-alive and time limits are the listener's (listener.h).
    router_.set_payload_max_length(std::max(config_.maxUpload, config_.maxJsonBody));

    // Runs before a route is chosen and before the body is read. Handled ends the request with the
    // reply set here; Unhandled lets routing go on.
    router_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        Listener::headComplete();
        // The logger reads this time back to work out how long the request took.
        started() = Clock::now();
        // The server's calendar time on every reply, whatever it answers: a device whose own clock is far
        // from it is told (the date of a tax invoice is a legal date).
        res.set_header("X-Server-Time", std::to_string(calendarSeconds()));
        // Header values are read up to a NUL elsewhere: "x-company: A\0/../x" would pass as "A". A control
        // character has no place in any header, so the request is refused whole.
        for (const auto& [name, value] : req.headers) {
            if (hasControlCharacter(name) || hasControlCharacter(value)) {
                reply(res, 400, error(kControlInHeader));
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Compressed request bodies are refused: inflating them would bypass the body limits.
        const std::string encoding = req.get_header_value("Content-Encoding");
        // "identity" means no encoding at all, so such a body counts at its real size and may
        // pass.
        if (!encoding.empty() && encoding != "identity") {
            reply(res, 415, error("ترميز محتوى الطلب غير مقبول"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    if (config_.log) {
        router_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            const std::string company = req.get_header_value("x-company");
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started()).count();
            // The path is the client's text: only printable characters reach the log.
            std::string path = req.path.substr(0, 64);
            for (char& ch : path)
                if (ch < 0x21 || ch > 0x7e) ch = '?';
            // Every part the client controls is bounded: the method to 9 characters, the path to
            // 64, and the company to 64 by its name check. An invalid company is logged as "-".
            char line[512];
            std::snprintf(line, sizeof line, "%s %s %s company=%s status=%d %.1fms", nowIsoSeconds().c_str(),
                          req.method.size() < 10 ? req.method.c_str() : "?", path.c_str(),
                          isValidCompanyName(company) ? company.c_str() : "-", res.status, ms);
            logInfo(line);
        });
    }

    // Every endpoint the server answers, by method and path. A company's JSON request runs through
    // companyRoute (recorded: a write whose x-request-id is honoured); the others read and answer themselves.
    struct Endpoint {
        const char* method;
        const char* path;
        httplib::Server::Handler get;
        httplib::Server::HandlerWithContentReader post;
    };
    // Handlers that return Json go through jsonRoute; select and pull return finished text and use
    // companyRoute directly. selectInTurn and exec get the whole lease, which also carries the
    // statements connection, while the others get just the database. Routes without the recorded
    // flag ignore x-request-id.
    const Endpoint endpoints[] = {
        {"POST", "/api/select", {},
         companyRoute([this](Context& c, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
             return selectInTurn(c, lease, body);
         }, true, [this](Context& c, const Json& body) { return selectAside(c, body); })},
        {"POST", "/api/exec", {},
         jsonRoute([this](Context& c, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
             return exec(c, lease, body);
         }, true)},
        {"POST", "/api/batch", {},
         jsonRoute([this](Context& c, CompanyStore::Lease& lease, const httplib::Request& req, const Json& body) {
             return batch(c, *lease.db, req, body);
         }, true)},
        {"POST", "/api/commit", {},
         jsonRoute([this](Context& c, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
             return commit(c, *lease.db, body);
         }, true)},
        {"POST", "/api/pull", {},
         companyRoute([this](Context&, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
             return pull(*lease.db, body);
         })},
        {"POST", "/api/sync", {},
         jsonRoute([this](Context& c, CompanyStore::Lease& lease, const httplib::Request& req, const Json& body) {
             return syncParts(c, *lease.db, req, body);
         })},
        {"POST", "/api/ids", {},
         jsonRoute([this](Context&, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
             return ids(*lease.db, body);
         })},
        {"POST", "/api/settle", {},
         jsonRoute([this](Context&, CompanyStore::Lease& lease, const httplib::Request&, const Json& body) {
             return settle(*lease.db, body);
         })},
        {"POST", "/api/restore", {}, uploadRoute(true)},
        {"POST", "/api/seed", {}, uploadRoute(false)},
        {"GET", "/api/ping", [this](const httplib::Request& req, httplib::Response& res) { guarded(res, [&] { ping(req, res); }); }, {}},
        {"GET", "/api/status", [this](const httplib::Request& req, httplib::Response& res) { guarded(res, [&] { status(req, res); }); }, {}},
        {"GET", "/api/snapshot", [this](const httplib::Request& req, httplib::Response& res) { guarded(res, [&] { snapshot(req, res); }); }, {}},
    };
    // Each row fills the handler that fits its method, and any method other than "GET" is
    // registered as a POST. The router keeps its own copies, so the local table may go.
    for (const Endpoint& e : endpoints) {
        if (std::string_view(e.method) == "GET") router_.Get(e.path, e.get);
        else router_.Post(e.path, e.post);
    }
}

CompanyGate::Place DataServer::Impl::enterGate(Context& c) {
    return c.state->gate.enter(config_.companyWorkers, config_.companyQueue, config_.queueWait, config_.clock);
}

// Wraps a handler that returns Json so that it yields text. No aside handler is passed on, so
// these requests run in the company's turn.
httplib::Server::HandlerWithContentReader DataServer::Impl::jsonRoute(JsonHandler handler, bool recorded) {
    return companyRoute([handler](Context& c, CompanyStore::Lease& lease, const httplib::Request& req, const Json& body) {
        return jsonText(handler(c, lease, req, body));
    }, recorded);
}

// Builds the handler shared by the company endpoints. Everything that depends on the client's
// speed, such as reading the body, is done before the gate; the block inside then takes place,
// lease and turn in that order and releases them in reverse.
httplib::Server::HandlerWithContentReader DataServer::Impl::companyRoute(TextHandler handler, bool recorded, AsideHandler aside) {
    return [this, handler, recorded, aside](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
        guarded(res, [&] {
            Context c;
            try {
                c = authorise(req);  // before the body is read
                // Without both flags c.requestId is left unset and the lookup of a recorded reply
                // is skipped. A malformed id is refused inside this try, so it also ends the
                // connection, its body being unread.
                if (recorded && config_.recordRequests) {
                    c.requestId = req.get_header_value("x-request-id");
                    if (!c.requestId.empty() && !isValidRequestId(c.requestId)) throw HttpError(400, kBadRequestId);
                }
            } catch (...) {
                // Refused with its body unread: the connection ends with this reply, so that the client reads
                // the refusal and sends its next request on a fresh connection.
                res.set_header("Connection", "close");
                // The header tells the client that the connection ends; this call tells the
                // listener to end it.
                Listener::closeAfterReply();
                throw;
            }
            std::string body;
            bool tooLarge = false;
            // The size is checked before appending, so body never grows past the limit: with a
            // limit of 100 and 90 bytes held, a piece of 20 is refused. Returning false stops the
            // reading.
            const bool complete = reader([&](const char* data, size_t n) {
                if (body.size() + n > config_.maxJsonBody) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, n);
                return true;
            });
            if (tooLarge || !complete) throw HttpError(413, "الطلب أكبر من الحدّ المسموح");
            const Json json = parseBody(body);
            // Frees the text now, so a request waiting at the gate holds only its parsed form.
            body = std::string();
            std::string out;
            {
                const CompanyGate::Place place = enterGate(c);
                // The lease holds off a replace of the database until this block ends. It is
                // declared after the place and so ends before it.
                auto lease = store_->open(c.company);
                // The aside handler gets the first try, with a lease but without the turn, so it
                // can run beside the company's writer. An empty result means the request must go
                // in turn. Requests answered here never reach the lookup of recorded replies.
                if (aside) {
                    RequestBudget budget(config_.requestBudget, config_.clock);
                    if (auto done = aside(c, json)) {
                        replyText(res, 200, std::move(*done));
                        return;
                    }
                }
                // One request of the company at a time from here on. The budget below starts only
                // once the turn is won, so waiting for it uses up none of the request's time, and
                // a failed try aside does not count either.
                std::lock_guard turn(c.state->turn);
                RequestBudget budget(config_.requestBudget, config_.clock);
                ensureFeed(c, *lease.db);
                // A repeat of a finished request gets the first one's reply and applies nothing. One that
                // arrives while the first still runs waits above for the company's turn, so it finds the
                // record once the first has finished.
                if (auto known = c.requestId.empty() ? std::nullopt : recordedReply(*lease.db, c.requestId)) {
                    out = std::move(*known);
                } else {
                    // If the handler throws, the second ensureFeed and the reply are skipped, and
                    // unwinding frees turn, lease and place.
                    out = handler(c, lease, req, json);
                    ensureFeed(c, *lease.db);  // tables the request created join the feed
                }
            }
            // Placed after the block, so the next request of the company need not wait while this
            // reply is put together.
            replyText(res, 200, std::move(out));
        });
    };
}

// The public class only forwards to Impl, which keeps the HTTP and database types out of its
// callers' sight.
DataServer::DataServer(DataServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
DataServer::CompanyLoad DataServer::load(const std::string& company) const { return impl_->load(company); }
std::size_t DataServer::requestsPastTheirHead() const { return impl_->requestsPastTheirHead(); }
// Defaulted here and not in the class, because destroying the unique_ptr needs the complete Impl
// type.
DataServer::~DataServer() = default;
int DataServer::start(const std::string& host, int port) { return impl_->start(host, port); }
void DataServer::listenAndServe(const std::string& host, int port) { impl_->listenAndServe(host, port); }
void DataServer::stop() { impl_->stop(); }
void DataServer::setKeys(const std::vector<AccessKey>& keys) { impl_->setKeys(keys); }
int DataServer::port() const { return impl_->port(); }

}  // namespace tesvar::dataserver
