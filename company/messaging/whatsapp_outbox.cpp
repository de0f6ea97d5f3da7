/*
 * Keeps outgoing WhatsApp messages as rows in a local SQLite store and normalises the numbers they
 * go to. Queueing checks every message first, then looks for duplicates and inserts inside one
 * transaction. Rows start as pending, and the bulk actions move them between statuses. The store's
 * queries run under its own mutex, while a separate one guards the process-wide instance. Attached
 * files stay on disk until a clean-up finds that no unfinished row names them.
 */
#include "company/messaging/whatsapp_outbox.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "core/format/utf8.h"
#include "company/messaging/whatsapp_service.h"
#include "database/gateway/local_database.h"

namespace tesvar {

namespace {

// Only ASCII white space counts as blank. The bytes of a multi-byte UTF-8 character never match,
// so Arabic text is not blank, and neither is a no-break space.
bool isBlank(std::string_view text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    return true;
}

// The file must already exist inside the files folder (links resolved), so a row cannot point the sender at
// a key file or another company's document.
bool insideFilesFolder(const std::filesystem::path& file) {
    // The error-code overloads turn a path that cannot be resolved into "not inside" instead of an
    // exception.
    std::error_code error;
    const auto folder = std::filesystem::weakly_canonical(whatsAppFilesFolder(), error);
    if (error) return false;
    const auto resolved = std::filesystem::weakly_canonical(file, error);
    if (error) return false;
    if (!std::filesystem::is_regular_file(resolved, error)) return false;
    // This comparison is purely textual, which is why both paths are resolved first. With the
    // folder /a/files, the file /a/key gives "../key" and is refused, while /a/files/x/b.pdf gives
    // "x/b.pdf" and passes.
    const auto rel = resolved.lexically_relative(folder);
    if (rel.empty()) return false;
    const auto first = *rel.begin();
    return first != ".." && first != "." && rel.begin() != rel.end() && !rel.is_absolute();
}

constexpr const char* kCreateOutbox =
    "CREATE TABLE IF NOT EXISTS wa_outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, to_no TEXT NOT NULL, name TEXT, "
    "body TEXT, file_path TEXT, file_name TEXT, kind TEXT NOT NULL DEFAULT 'manual', status TEXT NOT NULL DEFAULT "
    "'pending', attempts INTEGER NOT NULL DEFAULT 0, error TEXT, created_at TEXT NOT NULL, sent_at TEXT)";
// Serves the search for the oldest pending row: status first, then id order.
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS ix_wa_outbox ON wa_outbox(status, id)";
// The daily cap counts today's sent rows by a range of sent_at.
constexpr const char* kCreateSentIndex = "CREATE INDEX IF NOT EXISTS ix_wa_outbox_sent ON wa_outbox(status, sent_at)";
constexpr const char* kCreateMeta = "CREATE TABLE IF NOT EXISTS wa_meta (k TEXT PRIMARY KEY, v TEXT)";

// Guards only the pointer to the process's store; the rows are guarded by the store's own mutex.
std::mutex storeMutex;
std::unique_ptr<WhatsAppOutbox>& processStore() {
    static std::unique_ptr<WhatsAppOutbox> store;
    return store;
}

}  // namespace

// With code 966, "0500000000", "500000000", "+966500000000" and "00966500000000" all become
// "966500000000". The order of the tests matters: "00" has to be seen before the single leading
// zero is dropped. Text without digits gives an empty string, not a bare country code.
std::string normalizeMobileIntl(std::string_view number, std::string_view countryCode) {
    std::string kept;
    for (const char c : utf8::asciiDigits(number))
        if ((c >= '0' && c <= '9') || c == '+') kept += c;
    if (!kept.empty() && kept.front() == '+') kept.erase(0, 1);
    if (kept.empty()) return {};
    if (kept.starts_with("00")) return kept.substr(2);
    // Every string starts with an empty prefix, so without the first test an empty country code
    // would return the number with its leading zero still on.
    if (!countryCode.empty() && kept.starts_with(countryCode)) return kept;
    if (kept.front() == '0') kept.erase(0, 1);
    return std::string(countryCode) + kept;
}

bool isInsideWhatsAppFilesFolder(const std::filesystem::path& file) { return insideFilesFolder(file); }

std::filesystem::path whatsAppFolder() { return ensureAppFolder("whatsapp"); }

// Creates the folder on each call, so the inside-the-folder check has a real folder to resolve
// even before the first file is written.
std::filesystem::path whatsAppFilesFolder() {
    const auto folder = whatsAppFolder() / "files";
    createFolders(folder, 0700);
    return folder;
}

// The text has a fixed width with the largest unit first, so comparing two such strings as text,
// as the duplicate search and the clean-up do, follows the order of the local clock.
std::string outboxTimeText(std::chrono::system_clock::time_point moment) { return localIsoMilliseconds(moment); }

// Each statement creates only what does not exist yet, so reopening a store keeps its rows.
WhatsAppOutbox::WhatsAppOutbox(const std::filesystem::path& file) : path_(file) {
    db_ = std::make_unique<LocalDatabase>(file.string());
    db_->open();
    db_->execute(kCreateOutbox);
    db_->execute(kCreateIndex);
    db_->execute(kCreateSentIndex);
    db_->execute(kCreateMeta);
}

// Defined here because LocalDatabase is only forward-declared in the header, and destroying the
// unique_ptr needs the full type.
WhatsAppOutbox::~WhatsAppOutbox() = default;

// The result points at the caller's message instead of copying it, so the message must outlive the
// write. The length is tested after normalising: "12345" becomes "96612345", 8 characters, and is
// refused.
WhatsAppOutbox::Checked WhatsAppOutbox::check(const WhatsAppMessage& m) const {
    std::string to = normalizeMobileIntl(m.number, m.countryCode);
    if (to.size() < 10) throw ValidationError("رقم غير صالح: " + m.number);
    if (isBlank(m.body) && !m.filePath) throw ValidationError("الرسالة فارغة");
    if (m.filePath && !insideFilesFolder(*m.filePath)) throw ValidationError(std::string(kOutboxFileOutsideFolder));
    return {std::move(to), &m};
}

std::int64_t WhatsAppOutbox::write(DataGateway& gateway, const Checked& c) {
    const WhatsAppMessage& m = *c.message;
    const auto now = std::chrono::system_clock::now();
    if (m.dedupeWindow) {
        const std::string since = outboxTimeText(now - *m.dedupeWindow);
        // Failed and cancelled rows do not count as duplicates, so such a message can be queued
        // again. COALESCE makes a missing file name equal to an empty one, matching the bound
        // value. When several rows match, the oldest id is returned.
        const Rows found = gateway.query(
            "SELECT id FROM wa_outbox WHERE to_no = ? AND kind = ? AND status IN ('pending', 'sent') AND "
            "COALESCE(file_name, '') = ? AND COALESCE(body, '') = ? AND created_at >= ? ORDER BY id LIMIT 1",
            {c.to, m.kind, m.fileName.value_or(""), m.body, since});
        if (!found.empty()) return found.front()["id"].intValue();
    }
    return gateway.execute(
        "INSERT INTO wa_outbox (to_no, name, body, file_path, file_name, kind, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {c.to, m.name, m.body, m.filePath, m.fileName, m.kind, outboxTimeText(now)});
}

std::int64_t WhatsAppOutbox::enqueue(const WhatsAppMessage& message) { return enqueueAll({message}).front(); }

std::vector<std::int64_t> WhatsAppOutbox::enqueueAll(const std::vector<WhatsAppMessage>& messages) {
    std::vector<Checked> checked;
    checked.reserve(messages.size());
    for (const auto& m : messages) checked.push_back(check(m));
    std::lock_guard lock(mutex_);
    // Each write sees the rows inserted before it in the batch, so two equal messages with a
    // window get the same id twice. The result has one id per message, not per new row.
    return db_->rawTransaction([&](TransactionGateway& t) {
        std::vector<std::int64_t> ids;
        for (const auto& c : checked) ids.push_back(write(t, c));
        return ids;
    });
}

// Only reads: the row stays pending, so a second call returns the same one until its status
// changes.
std::optional<OutboxRow> WhatsAppOutbox::nextPendingRow() {
    std::lock_guard lock(mutex_);
    Rows rows = db_->query("SELECT * FROM wa_outbox WHERE status = 'pending' ORDER BY id LIMIT 1");
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::vector<OutboxRow> WhatsAppOutbox::list(std::optional<std::string> status) {
    std::lock_guard lock(mutex_);
    if (status) return db_->query("SELECT * FROM wa_outbox WHERE status = ? ORDER BY id DESC LIMIT 500", {*status});
    return db_->query("SELECT * FROM wa_outbox ORDER BY id DESC LIMIT 500");
}

std::int64_t WhatsAppOutbox::countPending() {
    std::lock_guard lock(mutex_);
    return queryInt(*db_, "SELECT COUNT(*) FROM wa_outbox WHERE status = 'pending'");
}

// Matches the path as exact text, so it has to be spelled as it was when the row was queued.
std::int64_t WhatsAppOutbox::countRowsForFile(const std::string& filePath) {
    std::lock_guard lock(mutex_);
    return queryInt(*db_, "SELECT COUNT(*) FROM wa_outbox WHERE file_path = ?", {filePath});
}

std::optional<std::string> WhatsAppOutbox::readReportSentOn() {
    std::lock_guard lock(mutex_);
    const Rows rows = db_->query("SELECT v FROM wa_meta WHERE k = ?", {"report_sent_on"});
    if (rows.empty()) return std::nullopt;
    return rows.front().text("v");
}

void WhatsAppOutbox::writeReportSentOn(const std::string& date) {
    std::lock_guard lock(mutex_);
    // The key column is the primary key, so a new date replaces the old one and a single row
    // remains.
    db_->execute("INSERT OR REPLACE INTO wa_meta (k, v) VALUES (?, ?)", {"report_sent_on", date});
}

// Rows keep their ids, so a retried message comes before pending ones queued after it. The stored
// error text is left as it was.
std::int64_t WhatsAppOutbox::retryFailed() {
    std::lock_guard lock(mutex_);
    return db_->execute("UPDATE wa_outbox SET status = 'pending', attempts = 0 WHERE status = 'failed'");
}

std::int64_t WhatsAppOutbox::cancelPending() {
    std::lock_guard lock(mutex_);
    return db_->execute("UPDATE wa_outbox SET status = 'cancelled' WHERE status = 'pending'");
}

int WhatsAppOutbox::removeFinishedFiles(const std::string& olderThan) {
    std::map<std::string, bool> removable;  // file path → every row finished and old enough
    {
        std::lock_guard lock(mutex_);
        // MIN gives 1 only when every row of the file is sent or cancelled: one sent and one
        // failed row give 0, and the file stays for a retry. MAX takes the newest row, so one
        // recent use keeps an old file.
        const Rows rows = db_->query(
            "SELECT file_path, MIN(CASE WHEN status IN ('sent', 'cancelled') THEN 1 ELSE 0 END) AS done, "
            "MAX(created_at) AS newest FROM wa_outbox WHERE file_path IS NOT NULL GROUP BY file_path");
        for (const Row& r : rows)
            removable[r.text("file_path")] = r["done"].toText() == "1" && r.text("newest") < olderThan;
    }
    int removed = 0;
    for (const auto& [file, ok] : removable) {
        // The stored path is checked again before deleting. A file that is already gone fails this
        // check too and is not counted.
        if (!ok || !insideFilesFolder(file)) continue;
        std::error_code error;
        if (std::filesystem::remove(file, error)) ++removed;
    }
    return removed;
}

WhatsAppOutbox& openWhatsAppOutbox() {
    std::lock_guard lock(storeMutex);
    auto& store = processStore();
    if (!store) store = std::make_unique<WhatsAppOutbox>(whatsAppFolder() / "wa_outbox.db");
    return *store;
}

// References handed out by openWhatsAppOutbox dangle after this, so nothing may still be using the
// store.
void resetWhatsAppOutboxForTests() {
    std::lock_guard lock(storeMutex);
    processStore().reset();
}

std::int64_t enqueueWhatsApp(WhatsAppOutbox& outbox, const WhatsAppMessage& message) { return outbox.enqueue(message); }

bool isWhatsAppReady() {
    const auto service = processWhatsAppService();
    return service && service->isReady();
}

// Uses the outbox's normaliser, so a chat link and a queued message for the same typed number
// reach the same recipient.
std::string whatsAppChatLink(std::string_view number, std::string_view text, std::string_view countryCode) {
    QUrl url(QStringLiteral("https://wa.me/") + QString::fromStdString(normalizeMobileIntl(number, countryCode)));
    QUrlQuery query;
    // Encoded before it goes in, so "+" and "%" reach the chat as typed rather than as a blank or an escape.
    query.addQueryItem(QStringLiteral("text"),
                       QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(text.data(), qsizetype(text.size())))));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace tesvar
