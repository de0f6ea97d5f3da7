/*
 * Decides who a request comes from and answers two small questions about a company. Both handlers
 * here start with authorise, which turns the request's headers into a Context holding the company,
 * its shared state and the key's schema right, or throws an HttpError carrying the status to send.
 * The ping handler then just opens the company's database, while status also takes a place at the
 * gate and the company's turn before it reads.
 */
#include <fcntl.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "database/gateway/sql_json.h"
#include "database/sync/sql_classifier.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema_tables.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/log/program_log.h"
#include "dataserver/server_impl.h"

namespace fs = std::filesystem;

// Who asks: the company and its key, and what the server can do for it.

namespace tesvar::dataserver {

// The last two capabilities are announced only when request recording is on, so a client can tell
// from the list whether they apply.
Json DataServer::Impl::capsJson() const {
    Json caps = Json::array({kCaps[0], kCaps[1]});
    if (config_.recordRequests) {
        caps.push_back(kCaps[2]);
        caps.push_back(kCaps[3]);
    }
    return caps;
}

DataServer::Impl::Context DataServer::Impl::authorise(const httplib::Request& req) {
    const std::string company = req.get_header_value("x-company");
    // One company, named exactly: a second x-company header, or white space (or an escape) around the
    // name that the header parser would take away, is no company at all.
    if (req.headers.count("x-company") > 1 || !companyHeaderAsSent(Listener::currentHead(), company))
        throw HttpError(400, "اسم المنشأة غير صالح");
    if (company.empty()) throw HttpError(404, "لم تُذكر المنشأة في الطلب");
    if (!isValidCompanyName(company)) throw HttpError(400, "اسم المنشأة غير صالح");

    std::string key = req.get_header_value("x-api-key");
    const std::string bearer = req.get_header_value("authorization");
    if (bearer.rfind("Bearer ", 0) == 0) {
        // "Bearer " is seven characters, so "Bearer abc" yields "abc". When x-api-key is sent too,
        // both must carry the same key.
        const std::string token = bearer.substr(7);
        if (!key.empty() && token != key) throw HttpError(401, "مفتاح الدخول مفقود أو غير صحيح");
        key = token;
    }
    if (key.empty()) throw HttpError(401, "مفتاح الدخول مفقود أو غير صحيح");

    unsigned char presented[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), presented, &length, EVP_sha256(), nullptr);
    // Every registered digest is compared, in constant time, whatever matches first.
    bool any = false;
    bool forCompany = false;
    SchemaRight schema = SchemaRight::none;
    // Holding this pointer keeps the ring alive through the loop even if keys_ is replaced
    // meanwhile.
    const std::shared_ptr<const KeyRing> keys = keys_.load();
    for (const Digest& d : keys->digests) {
        const bool match = CRYPTO_memcmp(d.bytes, presented, 32) == 0;
        any |= match;
        forCompany |= match && d.company == company;
        // If a key is listed twice for the company, the higher right wins.
        if (match && d.company == company && d.schema > schema) schema = d.schema;
    }
    // An unknown key is refused before the company is looked up, so only holders of a registered
    // key learn whether a company is registered.
    if (!any) throw HttpError(401, "مفتاح الدخول مفقود أو غير صحيح");
    if (!keys->registered.count(company)) throw HttpError(404, "المنشأة غير مسجّلة على هذا الخادم");
    if (!forCompany) throw HttpError(403, "هذا المفتاح لا يفتح هذه المنشأة");

    // The lock covers only the lookup and first creation. The Context keeps a raw pointer, valid
    // as long as the entry stays in states_.
    std::lock_guard lock(statesMutex_);
    auto& state = states_[company];
    if (!state) state = std::make_unique<CompanyState>();
    return Context{company, state.get(), {}, schema};
}

// Takes neither a place nor the turn, so it does not queue behind the company's running
// statements.
void DataServer::Impl::ping(const httplib::Request& req, httplib::Response& res) {
    Context c = authorise(req);
    auto lease = store_->open(c.company);
    reply(res, 200, Json::object());
}

void DataServer::Impl::status(const httplib::Request& req, httplib::Response& res) {
    Context c = authorise(req);
    const CompanyGate::Place place = enterGate(c);
    auto lease = store_->open(c.company);
    // The budget is created after the turn is held, and locals unwind in reverse, so the turn is
    // released before the lease and the place.
    std::lock_guard turn(c.state->turn);
    RequestBudget budget(config_.requestBudget, config_.clock);
    Json out = Json::object();
    auto version = schemaVersionJson(*lease.db);
    out["schema_version"] = version ? *version : Json(nullptr);
    out["empty"] = userTables(*lease.db).empty();
    out["size"] = store_->size(c.company);
    out["caps"] = capsJson();
    reply(res, 200, out);
}

}  // namespace tesvar::dataserver
