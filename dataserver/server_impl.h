#pragma once
// The data server's state and the handlers of its endpoints. The table in data_server.cpp names every endpoint;
// each family of them is served from a file of its own (session_routes, statement_routes, sync_routes,
// upload_routes).

#include <httplib.h>

#include <atomic>
#include <string>
#include <memory>
#include <thread>

#include "dataserver/company_store.h"
#include "dataserver/listener.h"
#include "dataserver/server_common.h"

namespace tesvar::dataserver {

// cpp-httplib's request processing and routing, fed by the server's own connections (listener.h).
class Router : public httplib::Server {
public:
    // cpp-httplib stops a reply sent in pieces as soon as it believes the server is shutting down, which it
    // tells by its own listening socket; the connections are the listener's, so the router holds a socket
    // of its own that is never bound, only to say it is running.
    Router() { svr_sock_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
    ~Router() override {
        if (svr_sock_ != INVALID_SOCKET) ::close(svr_sock_);
    }
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    bool serve(httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
        return processOn(*this, stream, closeConnection, connectionClosed);
    }

private:
    // cpp-httplib 0.11 (Debian 12) takes the stream and the connection's flags; later releases (0.18 in
    // Debian 13) also take the peer's and the local address and port first. The per-address caps are the
    // listener's, so neither form is given addresses, as the older one never was.
    template <class Self>
    static bool processOn(Self& self, httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
        if constexpr (requires {
                          self.process_request(stream, std::string(), 0, std::string(), 0, closeConnection, connectionClosed, nullptr);
                      })
            return self.process_request(stream, std::string(), 0, std::string(), 0, closeConnection, connectionClosed, nullptr);
        else
            return self.process_request(stream, closeConnection, connectionClosed, nullptr);
    }
};

class DataServer::Impl {
public:
    explicit Impl(DataServerConfig config);

    ~Impl() { stop(); }

    int start(const std::string& host, int port);
    void listenAndServe(const std::string& host, int port);
    void stop();

    int port() const { return port_; }

    std::size_t requestsPastTheirHead() const { return listener_->bodiesArriving(); }

    DataServer::CompanyLoad load(const std::string& company);

    void setKeys(const std::vector<AccessKey>& keys);

private:
    static DataServerConfig withDefaults(DataServerConfig config);
    static std::function<void(sqlite3*)> connectionSetup(const DataServerConfig& config);
    static std::set<std::string> companiesOf(const DataServerConfig& config);
    static ListenerLimits listenerLimits(const DataServerConfig& config);

    struct Digest {
        unsigned char bytes[32];
        std::string company;
        SchemaRight schema = SchemaRight::program;
    };

    // The keys as last read: a request takes the whole set at once, so a keys file read again while it is
    // checked never shows it half of the old keys and half of the new.
    struct KeyRing {
        std::set<std::string> registered;
        std::vector<Digest> digests;
    };
    static std::shared_ptr<const KeyRing> keyRingOf(const std::vector<AccessKey>& keys);

    struct Context {
        std::string company;
        CompanyState* state;
        std::string requestId;  // empty: the request is not recorded
        SchemaRight schema = SchemaRight::none;  // what the key may do to the company's schema
    };

    Json capsJson() const;

    // ----- session
    void ping(const httplib::Request& req, httplib::Response& res);
    void status(const httplib::Request& req, httplib::Response& res);

    // ----- statements
    std::string selectInTurn(Context& c, CompanyStore::Lease& lease, const Json& body);
    std::optional<std::string> selectAside(Context& c, const Json& body);
    Json exec(Context& c, CompanyStore::Lease& lease, const Json& body);
    // Which schema statements of a request run, decided before anything of it runs. A "CREATE … IF NOT EXISTS"
    // of what the file already holds passes over as done (true at its place); any other schema statement is
    // refused (403) unless the key's right allows it: the program's own statements for a key of the program's
    // right, any for a key with every right.
    static std::vector<bool> passedOver(const Context& c, DataGateway& db, const std::vector<SqlStatement>& statements);
    // The statements that are not passed over.
    static std::vector<SqlStatement> withinSchemaRight(const Context& c, DataGateway& db, std::vector<SqlStatement> statements);
    // Whether the authorizer lets these statements (each already within the key's right) change the schema.
    static bool changesSchemaIn(const Context& c, const std::vector<SqlStatement>& statements);
    static constexpr const char* kRecordSql = "INSERT INTO _requests (id, reply, at) VALUES (?, ?, ?)";

    std::int64_t calendarSeconds() const { return static_cast<std::int64_t>(std::time(nullptr)); }

    // The reply a finished request of that id gave, if one is on record.
    static std::optional<std::string> recordedReply(DataGateway& db, const std::string& id);

    // Records the reply in the transaction that holds the request's writes, and drops records past their
    // time or beyond the most kept.
    void recordRequest(DataGateway& t, const std::string& id, const std::string& reply) const;

    // The same on the statement connection, inside the transaction the caller opened there.
    void recordRequest(sqlite3* db, const std::string& id, const std::string& reply) const;

    // exec with its record: the statement and the record commit together or not at all.
    Json recordedExecute(sqlite3* db, const SqlStatement& s, const std::string& id);
    // A select under a request id: a write among them (UPDATE … RETURNING) is recorded with its rows in the
    // same transaction, so that a resend is answered with the rows the first send took.
    std::string recordedSelect(sqlite3* db, const SqlStatement& s, const std::string& id);
    void setUpRoutes();

    static Clock::time_point& started() {
        thread_local Clock::time_point t;
        return t;
    }

    static Json error(const std::string& message) {
        Json out = Json::object();
        out["error"] = message;
        return out;
    }

    static std::string jsonText(const Json& body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

    static void reply(httplib::Response& res, int status, const Json& body) { replyText(res, status, jsonText(body)); }

    // The text moves into the reply: a large select answer is not copied once more.
    static void replyText(httplib::Response& res, int status, std::string text) {
        res.status = status;
        res.body = std::move(text);
        res.set_header("Content-Type", "application/json; charset=utf-8");
    }

    CompanyGate::Place enterGate(Context& c);

    // The reply of a select; none when onlyReads and the statement would write.
    std::optional<std::string> select(sqlite3* db, const SqlStatement& s, bool onlyReads);
    static std::int64_t execute(sqlite3* db, const SqlStatement& s);

    // Runs a handler and turns its failure into a status and an "error" member.
    template <class F>
    void guarded(httplib::Response& res, F&& f) {
        try {
            f();
        } catch (const StatusReply& r) {
            reply(res, r.status, r.body);
        } catch (const HttpError& e) {
            reply(res, e.status(), error(e.what()));
            if (e.notStarted()) res.set_header("Retry-After", "1");
        } catch (const std::exception& e) {
            if (interrupted(e)) {
                reply(res, 503, error(kOverBudget));
            } else {
                reply(res, 422, error(messageOf(e)));
            }
        }
    }

    Context authorise(const httplib::Request& req);

    // The server-private tables exist, and every keyed user table writes its changes to the feed.
    // A table that gets its triggers only now was created since the last look (often by the same request that
    // filled it); its rows join the feed, so no device misses them. After an upload the new epoch sends every
    // device to a fresh copy instead.
    void ensureFeed(Context& c, LocalDatabase& db, bool backfill = true);

    // SQLite gives a new row of a table without AUTOINCREMENT the highest id plus one. When a device's rows
    // sit at the top of such a table, that id lies inside the device's block and its next insert would fail
    // on the key (or, with OR REPLACE, overwrite the server's row). So an insert into such a table that
    // leaves the id to the database gets it from the server: above every granted block and every id in use,
    // so the next block starts above it too.
    struct ServerIdPlan {
        std::string table;
        bool singleRow = false;  // rewritten to carry the id; else its new rows are moved after it ran
    };

    static std::optional<ServerIdPlan> serverIdPlan(const std::set<std::string>& tables, std::string_view sql);

    // The id a new row gets from the server: above every granted block and every id in the table.
    static std::int64_t serverIdFloor(DataGateway& t, const std::string& table);

    // Runs one statement on the transaction, with the server's ids where they are needed; gives what
    // execute gave (for an insert the new row's id as it stands afterwards).
    static std::int64_t executePlacingIds(DataGateway& t, const std::set<std::string>& tables, const SqlStatement& st);
    std::set<std::string> serverIdTables(Context& c);
    static bool needsServerIds(const std::set<std::string>& tables, const std::vector<SqlStatement>& statements);

    // A handler of a company's JSON request: runs in one of the company's places, with the company's turn,
    // and gives the reply text.
    using TextHandler = std::function<std::string(Context&, CompanyStore::Lease&, const httplib::Request&, const Json&)>;
    using JsonHandler = std::function<Json(Context&, CompanyStore::Lease&, const httplib::Request&, const Json&)>;

    // A handler that may answer without the company's turn (a plain read); none: it needs the turn.
    using AsideHandler = std::function<std::optional<std::string>(Context&, const Json&)>;

    // The statement begins with SELECT, WITH or VALUES (after blanks and comments).
    static bool startsAsRead(std::string_view sql);

    // recorded: a write whose x-request-id is honoured (see DataServerConfig::recordRequests).
    httplib::Server::HandlerWithContentReader jsonRoute(JsonHandler handler, bool recorded = false);

    // The handler of a company's JSON request: authorised before its body is read, run in one of the company's
    // places with the company's turn (after aside, which may answer a plain read without it).
    httplib::Server::HandlerWithContentReader companyRoute(TextHandler handler, bool recorded = false, AsideHandler aside = {});
    Json batch(Context& c, LocalDatabase& db, const httplib::Request& req, const Json& body);

    // Statements applied together; with the request's record when it has an id. `checks`: reads that must
    // give the rows they carry first, else nothing is applied (409, "condition": how many no longer hold).
    void applyRecorded(Context& c, LocalDatabase& db, const std::vector<SqlStatement>& statements, const Json& checks = Json::array());

    void applyRecordedIn(Context& c, TransactionGateway& t, const std::set<std::string>& idTables, bool placing,
                         const std::vector<SqlStatement>& statements);

    Json commit(Context& c, LocalDatabase& db, const Json& body);

    // A page of the feed: at most limit entries, and no more rows than fill pullReplyBytes (one row at least,
    // so a page always moves on); "more" tells the device to ask for the next page.
    std::string pull(LocalDatabase& db, const Json& body);

    // An upload in parts (x-batch-id, x-batch-part: i/n) is staged until its last part arrives and then
    // merged whole in one transaction, so no device ever sees half of it; a group whose last part never
    // comes is dropped after batchGroupLifetime.
    Json syncParts(Context& c, LocalDatabase& db, const httplib::Request& req, const Json& body);
    Json sync(LocalDatabase& db, const Json& body);

    // The same row as a device sends it: both gone, or the same columns with equal values.
    static bool sameRow(const Json& a, const Json& b);
    static std::optional<std::int64_t> sameRecordHere(DataGateway& t, const std::string& table, const Json& row);
    Json ids(LocalDatabase& db, const Json& body);
    // Settles one sync conflict card in one transaction, decided on the rows as they are then
    // (database/sync/conflict_settlement.h); the verdict as "settled", "already" or "refused" with its sentence.
    Json settle(LocalDatabase& db, const Json& body);
    void snapshot(const httplib::Request& req, httplib::Response& res);
    std::string stagingPath(const std::string& what);

    // The checks an uploaded file passes before it can become a company database.
    long checkUpload(const std::string& path);

    // The handler of a restore (restore) or a seed: the file is staged and checked before it replaces the company's.
    httplib::Server::HandlerWithContentReader uploadRoute(bool restore);
    DataServerConfig config_;
    std::unique_ptr<CompanyStore> store_;
    std::atomic<std::shared_ptr<const KeyRing>> keys_;
    Router router_;
    std::unique_ptr<Listener> listener_;
    std::thread thread_;
    std::atomic<int> port_{0};

    std::mutex statesMutex_;  // guards states_

    std::map<std::string, std::unique_ptr<CompanyState>> states_;
};

}  // namespace tesvar::dataserver
