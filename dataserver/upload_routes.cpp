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

#include "database/gateway/database_file_header.h"
#include "database/gateway/sql_json.h"
#include "database/sync/sql_classifier.h"
#include "database/schema/ledger_totals.h"
#include "database/schema/schema.h"
#include "database/schema/schema_check.h"
#include "database/schema/schema_tables.h"
#include "database/gateway/local_database.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/log/program_log.h"
#include "dataserver/server_impl.h"

namespace fs = std::filesystem;

// Whole files: a company's copy for a device, and a database uploaded by restore or seed.

namespace tesvar::dataserver {

namespace {

constexpr const char* kDataKeyUploadRefused =
    "مفتاح هذا الجهاز للبيانات فقط: لا يرفع قاعدةً للمنشأة ولا يستعيد نسخةً فوقها — يفعل ذلك مالك المنشأة بمفتاحه";

// A file gzipped as it is read, for a reply sent in pieces.
class GzipFileStream {
public:
    explicit GzipFileStream(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {
        if (fd_ < 0) throw std::runtime_error("cannot read the packed copy");
        // The fastest level: a copy of a company is mostly text that packs well at any level, and the time
        // of a large download is spent here.
        if (deflateInit2(&zs_, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            ::close(fd_);
            throw std::runtime_error("deflateInit2");
        }
    }
    ~GzipFileStream() { close(); }
    GzipFileStream(const GzipFileStream&) = delete;
    GzipFileStream& operator=(const GzipFileStream&) = delete;

    // Writes the next packed piece to the sink; false ends the reply as failed.
    bool next(httplib::DataSink& sink) {
        if (fd_ < 0) return false;
        const ssize_t got = ::read(fd_, in_.data(), in_.size());
        if (got < 0) return false;
        zs_.next_in = reinterpret_cast<Bytef*>(in_.data());
        zs_.avail_in = static_cast<uInt>(got);
        const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
            zs_.avail_out = static_cast<uInt>(out_.size());
            if (deflate(&zs_, flush) == Z_STREAM_ERROR) return false;
            const std::size_t n = out_.size() - zs_.avail_out;
            if (n > 0 && !sink.write(out_.data(), n)) return false;
        } while (zs_.avail_out == 0);
        if (flush == Z_FINISH) {
            close();
            sink.done();
        }
        return true;
    }

    void close() {
        if (fd_ < 0) return;
        deflateEnd(&zs_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    z_stream zs_{};
    std::array<char, 1 << 16> in_{};
    std::array<char, 1 << 16> out_{};
};

}  // namespace

void DataServer::Impl::snapshot(const httplib::Request& req, httplib::Response& res) {
    Context c = authorise(req);
    const CompanyGate::Place place = enterGate(c);
    {
        auto lease = store_->open(c.company);
        std::lock_guard turn(c.state->turn);
        ensureFeed(c, *lease.db);
    }
    const std::string target = stagingPath("snapshot");
    struct Remove {
        std::string p;
        ~Remove() {
            std::error_code ec;
            fs::remove(p, ec);
        }
    } remove{target};
    store_->copyOut(c.company, target);
    const std::string packed = stagingPath("snapshot");
    Remove removePacked{packed};
    std::string seq = "0", epoch;
    {
        RawDb copy(target, true);
        // A work file of the request only: a crash loses nothing, so nothing is journalled or flushed.
        copy.exec("PRAGMA journal_mode = OFF");
        copy.exec("PRAGMA synchronous = OFF");
        if (!copy.column("SELECT name FROM sqlite_master WHERE name = '_feed'").empty())
            seq = copy.column("SELECT COALESCE(MAX(seq), 0) FROM _feed").front().value_or("0");
        if (!copy.column("SELECT name FROM sqlite_master WHERE name = '_server_meta'").empty()) {
            auto v = copy.column("SELECT v FROM _server_meta WHERE k = 'feed.epoch'");
            if (!v.empty() && v.front()) epoch = *v.front();
        }
        // The device copy carries none of the server's private tables or feed triggers, taken out in one
        // transaction (each drop on its own committed and rewrote the schema pages again).
        copy.exec("BEGIN");
        // The totals the company schema keeps are its own: they travel with the lines they total.
        const auto& kept = schema::keptTotalsTables();
        for (const auto& name : copy.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_%' ESCAPE '\\'"))
            if (name && std::find(kept.begin(), kept.end(), *name) == kept.end()) copy.exec("DROP TABLE IF EXISTS " + quoteIdent(*name));
        // The feed triggers go as rows of the schema table, in one pass: a DROP TRIGGER reads the whole schema
        // table to remove its one row, and a company has hundreds of feed triggers. A trigger owns no pages, and
        // the copy that travels is packed below from the schema table as it is then. Only this connection, on
        // a work file of its own, ever writes a schema table; it is defensive again before anything else runs.
        sqlite3_db_config(copy.db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        copy.exec("PRAGMA writable_schema = ON");
        copy.exec("DELETE FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_f\\_%' ESCAPE '\\'");
        copy.exec("COMMIT");
        // Read again from the file, without the triggers.
        copy.exec("PRAGMA writable_schema = RESET");
        sqlite3_db_config(copy.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Written packed into a second file in one pass (an in-place VACUUM writes it twice): the pages
        // the dropped tables held do not travel.
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(copy.db, "VACUUM INTO ?", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(st, 1, packed.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        const std::string message = sqlite3_errmsg(copy.db);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error("VACUUM INTO failed: " + message);
    }
    // Packed as it is sent, a piece at a time: however large the company, the server holds a piece of it.
    // The file is opened now and stays readable after its name is removed below.
    auto packing = std::make_shared<GzipFileStream>(packed);
    res.status = 200;
    res.set_chunked_content_provider(
        "application/gzip", [packing](std::size_t, httplib::DataSink& sink) { return packing->next(sink); },
        [packing](bool) { packing->close(); });
    if (req.get_header_value("x-feed") == "1") {
        res.set_header("x-feed-seq", seq);
        res.set_header("x-feed-epoch", epoch);
    }
}

std::string DataServer::Impl::stagingPath(const std::string& what) {
    return (fs::path(store_->stagingFolder()) / (what + "-" + randomHex(12) + ".db")).string();
}

namespace {

constexpr const char* kNotADatabase = "الملفّ المرفوع ليس قاعدة بيانات SQLite";
constexpr const char* kDamagedUpload = "الملفّ المرفوع تالف: صفحاته لا تطابق ما يعلنه رأسه";

constexpr const char* kForeignUpload = "القاعدة المرفوعة تحمل ما لا يصنعه تسفار: ";

// This server's own tables as it makes them: a restored file brings its upload records with its rows.
const std::vector<std::string>& serverTableStatements() {
    static const std::vector<std::string> statements = [] {
        LocalDatabase scratch(":memory:", LocalDatabase::Options{.separateConnection = true});
        scratch.open();
        ensureServerTables(scratch);
        std::vector<std::string> out;
        for (const Row& r : scratch.query("SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL")) out.push_back(r.text("sql"));
        scratch.close();
        return out;
    }();
    return statements;
}

std::vector<SchemaObject> schemaObjectsOf(RawDb& db) {
    std::vector<SchemaObject> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.db, "SELECT type, name, sql FROM sqlite_schema", -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.db));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto text = [&](int i) -> std::optional<std::string> {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            if (!t) return std::nullopt;
            return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        };
        out.push_back({text(0).value_or(""), text(1).value_or(""), text(2)});
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.db));
    return out;
}

int versionIn(RawDb& db, const char* key) {
    try {
        const auto v = db.column(std::string("SELECT v FROM app_meta WHERE k = '") + key + "'");
        const std::string text = v.empty() ? "" : v.front().value_or("");
        std::size_t used = 0;
        const int n = std::stoi(text, &used);
        return used == text.size() ? n : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

long DataServer::Impl::checkUpload(const std::string& path) {
    char magic[16] = {0};
    {
        std::ifstream in(path, std::ios::binary);
        in.read(magic, 16);
        if (in.gcount() != 16 || std::memcmp(magic, "SQLite format 3", 16) != 0)
            throw HttpError(422, kNotADatabase);
    }
    try {
        RawDb db(path, true);
        const auto check = db.column("PRAGMA quick_check");
        if (check.empty() || check.front().value_or("") != "ok") throw HttpError(422, "الملفّ المرفوع تالف (فشل فحص السلامة)");
        if (db.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'app_meta'").empty())
            throw HttpError(422, "الملفّ المرفوع ليس قاعدة بيانات تسفار");
        // Feed triggers and server tables come from this server alone.
        for (const auto& name : db.column("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '\\_f\\_%' ESCAPE '\\'"))
            if (name) db.exec("DROP TRIGGER IF EXISTS " + quoteIdent(*name));
        db.exec("DROP TABLE IF EXISTS _feed; DROP TABLE IF EXISTS _server_meta; DROP TABLE IF EXISTS _id_blocks");
        // Statistics an older file gathered in its first days (an upgrade step ran ANALYZE on a few rows) would
        // have the upgrade the device runs here next plan a busy ledger as a few rows; the program keeps none.
        db.exec("DROP TABLE IF EXISTS sqlite_stat1; DROP TABLE IF EXISTS sqlite_stat3; DROP TABLE IF EXISTS sqlite_stat4");
        // Everything else is the program's own, or the whole file is refused: a trigger, view, table or index
        // of its own would run or stay for every device (before its app_meta is read, which could be a view).
        if (const std::optional<std::string> foreign = !config_.uploadsHoldOnlyProgramSchema ? std::nullopt : foreignSchemaObject(
                schemaObjectsOf(db),
                [&] {
                    return SchemaVersions{versionIn(db, "schema_version"), versionIn(db, "hotel_schema_version"),
                                          versionIn(db, "clinic_schema_version")};
                },
                serverTableStatements()))
            throw HttpError(422, std::string(kForeignUpload) + schemaObjectInWords(*foreign) + " — رُفضت كاملةً ولم يتغيّر شيء");
        const auto v = db.column("SELECT v FROM app_meta WHERE k = 'schema_version'");
        long version = 0;
        try {
            std::size_t used = 0;
            const std::string text = v.empty() ? "" : v.front().value_or("");
            version = std::stol(text, &used);
            if (used != text.size()) throw std::invalid_argument("version");
        } catch (const std::exception&) {
            throw HttpError(422, "الملفّ المرفوع بلا رقم نسخة صالح للقاعدة");
        }
        // A file a newer program upgraded (its core, its clinic or its hotel) is refused as a device refuses
        // to open it: no device of this version could work on the company it would become.
        if (version > config_.knownSchemaVersion || versionIn(db, "hotel_schema_version") > kHotelSchemaVersion ||
            versionIn(db, "clinic_schema_version") > kClinicSchemaVersion)
            throw HttpError(422, kNewerCompanyFile);
        return version;
    } catch (const HttpError&) {
        throw;
    } catch (const std::exception& e) {
        throw HttpError(422, std::string("الملفّ المرفوع لا يُقرأ: ") + e.what());
    }
}

httplib::Server::HandlerWithContentReader DataServer::Impl::uploadRoute(bool restore) {
    return [this, restore](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
        guarded(res, [&] {
            Context c = authorise(req);
            // Putting a whole file in the company's place is the owner's act: a key for rows only is refused
            // and the company file is left as it is. Its body is read and dropped (up to the upload limit),
            // so the client hears the refusal instead of a connection cut while it sends.
            if (c.schema == SchemaRight::none) {
                std::size_t dropped = 0;
                reader([&](const char*, size_t n) { return (dropped += n) <= config_.maxUpload; });
                throw HttpError(403, kDataKeyUploadRefused);
            }
            const std::string staged = stagingPath("upload");
            struct Remove {
                std::string p;
                ~Remove() {
                    std::error_code ec;
                    fs::remove(p, ec);
                }
            } remove{staged};
            const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) throw std::runtime_error("cannot create the upload file");
            std::size_t total = 0;
            bool tooLarge = false, writeFailed = false;
            // The file's header is read as it arrives and its pages checked against it, so a file that cannot
            // be what its header declares (a forged page count, a freelist of every page) is refused before
            // the rest of it is received and written.
            std::vector<std::uint8_t> head;
            std::optional<DatabasePagesCheck> pages;
            std::optional<std::uint64_t> declared;
            const char* refusal = nullptr;
            const auto check = [&](const char* data, size_t n) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
                if (!pages) {
                    const std::size_t part = std::min(n, kDatabaseFileHeaderSize - head.size());
                    head.insert(head.end(), bytes, bytes + part);
                    if (head.size() < kDatabaseFileHeaderSize) return true;
                    if (std::memcmp(head.data(), "SQLite format 3", 16) != 0) return (refusal = kNotADatabase), false;
                    const std::optional<DatabaseFileHeader> header = readDatabaseFileHeader(head.data(), head.size());
                    if (!header) return (refusal = kDamagedUpload), false;
                    declared = header->size();
                    pages.emplace(*header);
                    if (!pages->take(head.data(), head.size())) return (refusal = kDamagedUpload), false;
                    bytes += part;
                    n -= part;
                }
                // A file is as long as its header's page count says, when that count is valid.
                if (declared && total > *declared) return (refusal = kDamagedUpload), false;
                if (n > 0 && !pages->take(bytes, n)) return (refusal = kDamagedUpload), false;
                return true;
            };
            const bool complete = reader([&](const char* data, size_t n) {
                total += n;
                if (total > config_.maxUpload) {
                    tooLarge = true;
                    return false;
                }
                if (!check(data, n)) return false;
                while (n > 0) {
                    const ssize_t w = ::write(fd, data, n);
                    if (w <= 0) {
                        writeFailed = true;
                        return false;
                    }
                    data += w;
                    n -= static_cast<size_t>(w);
                }
                return true;
            });
            ::fsync(fd);
            ::close(fd);
            if (writeFailed) throw std::runtime_error("cannot write the upload file");
            if (refusal) throw HttpError(422, refusal);
            // A body the listener itself refused for its length arrives incomplete.
            if (tooLarge || !complete) throw HttpError(413, "الملفّ المرفوع أكبر من الحدّ المسموح");
            const long version = checkUpload(staged);

            std::lock_guard uploadLock(c.state->uploadMutex);
            const CompanyGate::Place place = enterGate(c);
            std::vector<Args> blocks;
            {
                auto lease = store_->open(c.company);
                std::lock_guard turn(c.state->turn);
                ensureFeed(c, *lease.db);
                if (!restore && !userTables(*lease.db).empty())
                    throw HttpError(409, "قاعدة المنشأة على الخادم ليست فارغة");
                for (const Row& r : lease.db->query("SELECT device, start, \"end\" FROM _id_blocks"))
                    blocks.push_back({r["device"], r["start"], r["end"]});
            }
            const std::string aside = store_->replace(c.company, staged, restore);
            {
                std::lock_guard lock(c.state->mutex);
                c.state->triggerSignature.clear();
                c.state->groups.clear();
                c.state->syncGroups.clear();
            }
            auto lease = store_->open(c.company);
            std::lock_guard turn(c.state->turn);
            ensureServerTables(*lease.db);
            // A new epoch: every device's feed position belongs to the replaced database.
            std::vector<SqlStatement> fix{{"INSERT OR REPLACE INTO _server_meta (k, v) VALUES ('feed.epoch', ?)", {randomHex(8)}}};
            for (auto& b : blocks) fix.push_back({"INSERT OR REPLACE INTO _id_blocks (device, start, \"end\") VALUES (?, ?, ?)", b});
            lease.db->batch(fix);
            ensureFeed(c, *lease.db, false);
            Json out = Json::object();
            out["schema_version"] = version;
            out["size"] = store_->size(c.company);
            if (restore) out["aside"] = aside;
            reply(res, 200, out);
        });
    };
}

}  // namespace tesvar::dataserver
