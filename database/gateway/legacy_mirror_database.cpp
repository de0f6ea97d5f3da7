/*
 * Runs each statement on a local SQLite mirror and records the writes among them in that mirror's
 * sync_queue table as pending operations. Reads go straight to the mirror. A write runs there
 * first and, if isQueuedWrite accepts its text, passes to the queue, which gives it the next
 * sequence number and stores its SQL, its arguments as JSON and the table it names. Queue rows are
 * written through the same mirror gateway, so inside a transaction they share the fate of the
 * data. These methods send no statement to the server; it is pinged, closed and named.
 */
#include "database/gateway/legacy_mirror_database.h"

#include <sys/time.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "core/format/sentence.h"
#include "database/gateway/sql_json.h"

namespace tesvar {

namespace {

// Changes byte for byte, so offsets in the result match the original text; queuedEntity relies on
// this to cut the name from the caller's spelling. The cast to unsigned char is needed because
// toupper is undefined for negative values.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// Digits are left out, unlike in wordChar, so a name ends before its first digit.
bool nameChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// Local time as "yyyy-MM-ddTHH:mm:ss.mmm", with three more digits when the microseconds are not whole
// milliseconds.
std::string localTimestamp() {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm tm{};
    const std::time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &tm);
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    char fraction[16];
    const long micros = static_cast<long>(tv.tv_usec);
    // 250000 microseconds give ".250", 250001 give ".250001".
    if (micros % 1000 == 0) std::snprintf(fraction, sizeof fraction, ".%03ld", micros / 1000);
    else std::snprintf(fraction, sizeof fraction, ".%06ld", micros);
    return std::string(text) + fraction;
}

}  // namespace

bool isQueuedWrite(std::string_view sql) {
    const std::string text = upper(skipLeadingSqlWhiteSpace(sql));
    // A statement that mentions one of the queue's own tables anywhere in its text is not queued,
    // so bookkeeping never becomes an operation to send.
    for (const char* table : {"SYNC_QUEUE", "SYNC_CONFLICTS", "SYNC_META"})
        if (text.find(table) != std::string::npos) return false;
    const StatementKind kind = statementKind(sql);
    return kind == StatementKind::insert || kind == StatementKind::update || kind == StatementKind::delete_;
}

// The leftmost match wins: "INSERT INTO archive SELECT * FROM items" gives "archive". The name
// keeps the case it was written in.
std::optional<std::string> queuedEntity(std::string_view sql) {
    // The first place where a keyword starts a word and is followed by blanks and a name.
    const std::string text = upper(sql);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips a keyword inside a longer word, such as the FROM in "date_from".
        if (i > 0 && wordChar(text[i - 1])) continue;
        for (std::string_view keyword : {"INTO", "UPDATE", "FROM"}) {
            if (text.compare(i, keyword.size(), keyword) != 0) continue;
            std::size_t j = i + keyword.size();
            const std::size_t blanks = j;
            while (j < text.size() && blank(text[j])) ++j;
            if (j == blanks) continue;
            const std::size_t nameStart = j;
            while (j < text.size() && nameChar(text[j])) ++j;
            if (j > nameStart) return std::string(sql.substr(nameStart, j - nameStart));
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------

MirrorQueue::MirrorQueue(std::shared_ptr<LocalDatabase> mirror, std::shared_ptr<ServerDatabase> server)
    : mirror_(std::move(mirror)), server_(std::move(server)) {}

// Created on first need and then kept in sync_meta, so later operations carry the same id. A
// stored empty id counts as none and is replaced.
std::string MirrorQueue::deviceId() {
    const Rows rows = mirror_->query("SELECT v FROM sync_meta WHERE k = 'device_id'");
    if (!rows.empty()) {
        const std::string id = rows.front()[std::size_t{0}].toText();
        if (!id.empty()) return id;
    }
    const std::string id = randomCode();
    mirror_->execute("INSERT OR REPLACE INTO sync_meta (k, v) VALUES ('device_id', ?)", {id});
    return id;
}

// An empty queue gives 1.
std::int64_t MirrorQueue::nextSeq() { return queryInt(*mirror_, "SELECT COALESCE(MAX(seq),0) FROM sync_queue") + 1; }

void MirrorQueue::enqueue(const std::vector<SqlStatement>& statements) {
    if (statements.empty()) return;
    // Held from reading the highest number until the rows are stored; otherwise two threads could
    // give their operations the same seq.
    std::lock_guard lock(mutex_);
    const std::string device = deviceId();
    std::int64_t seq = nextSeq();
    const std::string createdAt = localTimestamp();
    std::vector<SqlStatement> inserts;
    inserts.reserve(statements.size());
    for (const SqlStatement& st : statements) {
        OrderedJson args = OrderedJson::array();
        for (const Value& v : st.args) args.push_back(valueToJson(v));
        char padded[32];
        // Eight digits is a minimum width: seq 42 becomes "00000042", and a longer number is kept
        // whole.
        std::snprintf(padded, sizeof padded, "%08lld", static_cast<long long>(seq));
        inserts.push_back({"INSERT INTO sync_queue (op_uuid, device_id, seq, sql, args, entity, created_at, status) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           {device + "-" + padded, device, seq, st.sql, args.dump(), Value(queuedEntity(st.sql)), createdAt,
                            "pending"}});
        ++seq;
    }
    // One batch, so the operations of a call are queued together or not at all.
    mirror_->batch(inserts);
}

// ---------------------------------------------------------------------------------------------------------

LegacyMirrorDatabase::LegacyMirrorDatabase(std::string mirrorPath, std::shared_ptr<ServerDatabase> server)
    : mirror_(std::make_shared<LocalDatabase>(std::move(mirrorPath))), server_(std::move(server)), queue_(mirror_, server_) {}

Rows LegacyMirrorDatabase::query(std::string_view sql, const Args& args) { return mirror_->query(sql, args); }

std::int64_t LegacyMirrorDatabase::execute(std::string_view sql, const Args& args) {
    // The mirror goes first: if it throws, nothing is queued.
    const std::int64_t result = mirror_->execute(sql, args);
    if (isQueuedWrite(sql)) queue_.enqueue({SqlStatement(std::string(sql), args)});
    return result;
}

void LegacyMirrorDatabase::batch(const std::vector<SqlStatement>& statements) {
    mirror_->batch(statements);
    std::vector<SqlStatement> queued;
    for (const SqlStatement& st : statements)
        if (isQueuedWrite(st.sql)) queued.push_back(st);
    queue_.enqueue(queued);
}

void LegacyMirrorDatabase::open() {
    mirror_->open();
    // The older link never needs the server; the answer only warms the connection.
    (void)server_->ping();
}

void LegacyMirrorDatabase::close() {
    mirror_->close();
    server_->close();
}

// Answers for the mirror alone; an unreachable server does not change it.
bool LegacyMirrorDatabase::ping() { return pingLocalDatabase(*mirror_); }

std::string LegacyMirrorDatabase::describe() const { return fillPlaceholders("دون اتصال: {} (مرآة محلية)", {server_->baseUrl()}); }

// Writes the body makes through this gateway still pass through execute or batch, and their queue
// rows join the mirror's transaction, so a rollback removes both. The retry callback is ignored.
void LegacyMirrorDatabase::runTransaction(const std::function<void()>& body, const std::function<void()>&) {
    mirror_->transaction(body);
}

}  // namespace tesvar
