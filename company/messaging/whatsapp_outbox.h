#pragma once
// The WhatsApp outbox: every message the program sends by itself waits here until the outbox worker sends
// it. It is a small SQLite file of this computer, "wa_outbox.db" in the application folder's "whatsapp"
// folder, not part of the company file: it belongs to the computer that holds the linked WhatsApp session.
//
// The files that queued rows send (invoice and report PDFs) live in "whatsapp/files" (folder 0700, files
// 0600); a row may only name a file inside that folder, so a row planted in the store cannot make the
// sender read any other file.
//
// normalizeMobileIntl is the one phone-number normaliser: the outbox, the chat link and everything that
// stores or compares numbers use its form (international digits, no "+", no leading zeros).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;
class LocalDatabase;

// Arabic-Indic (U+0660–U+0669) and Persian (U+06F0–U+06F9) digits become 0–9; then only 0–9 and "+" are
// kept; one leading "+" is dropped; a leading "00" is dropped with no country code added; a number that
// starts with the country code stays; otherwise one leading "0" is dropped and the country code put first.
// An inner "+" survives (and then fails the length check of the outbox).
std::string normalizeMobileIntl(std::string_view number, std::string_view countryCode = "966");

// "<application folder>/whatsapp", and "<application folder>/whatsapp/files", created with any missing
// parents (0700) when missing. File-system errors (std::system_error) reach the caller.
std::filesystem::path whatsAppFolder();
std::filesystem::path whatsAppFilesFolder();

// Whether the file exists as a regular file inside the files folder once links are resolved.
bool isInsideWhatsAppFilesFolder(const std::filesystem::path& file);

inline constexpr std::string_view kOutboxFileOutsideFolder = "ملف الرسالة خارج مجلد ملفات واتساب";

// One wa_outbox row by column name, as the gateway gives it.
using OutboxRow = Row;

struct WhatsAppMessage {
    std::string body;
    std::string kind = "manual";  // "invoice", "report", "property", "manual"
    std::string number;           // as typed; normalised with countryCode
    std::string countryCode = "966";
    std::optional<std::chrono::milliseconds> dedupeWindow;
    std::optional<std::string> filePath;  // must lie inside whatsAppFilesFolder()
    std::optional<std::string> name;
    std::optional<std::string> fileName;
};

class WhatsAppOutbox {
public:
    // Opens (creating when needed) the store at that path and its tables and index. DbException
    // "تعذّر فتح قاعدة البيانات على المسار: ..." when the file cannot be opened.
    explicit WhatsAppOutbox(const std::filesystem::path& file);
    ~WhatsAppOutbox();
    WhatsAppOutbox(const WhatsAppOutbox&) = delete;
    WhatsAppOutbox& operator=(const WhatsAppOutbox&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The row id: a new pending row, or within the window an equal pending or sent row. ValidationError
    // "رقم غير صالح: <number as given>" for fewer than 10 characters after normalising, "الرسالة فارغة" for a
    // blank body without a file, kOutboxFileOutsideFolder for a file outside the files folder; nothing is
    // written then.
    std::int64_t enqueue(const WhatsAppMessage& message);
    // Checks every message first, then writes all rows in one transaction; the ids in order. One bad
    // recipient queues nothing.
    std::vector<std::int64_t> enqueueAll(const std::vector<WhatsAppMessage>& messages);

    std::optional<OutboxRow> nextPendingRow();
    // Newest first, at most 500; only the rows of that status when one is given.
    std::vector<OutboxRow> list(std::optional<std::string> status = std::nullopt);
    std::int64_t countPending();
    // The rows that send this file.
    std::int64_t countRowsForFile(const std::string& filePath);
    std::optional<std::string> readReportSentOn();
    void writeReportSentOn(const std::string& date);
    // The outbox tab's two bulk actions.
    std::int64_t retryFailed();
    std::int64_t cancelPending();

    // Removes the files of the files folder whose rows are all sent or cancelled and the newest of them
    // queued before `olderThan` (ISO text as created_at holds it); files no row names are left alone. The
    // number removed.
    int removeFinishedFiles(const std::string& olderThan);

    LocalDatabase& database() { return *db_; }

private:
    struct Checked {
        std::string to;
        const WhatsAppMessage* message;
    };
    Checked check(const WhatsAppMessage& message) const;
    std::int64_t write(DataGateway& gateway, const Checked& checked);

    std::filesystem::path path_;
    std::unique_ptr<LocalDatabase> db_;
    std::mutex mutex_;
};

// The process's store in whatsAppFolder(), opened on first use and kept; a failed opening keeps nothing, so
// the next call tries again. Safe from any thread.
WhatsAppOutbox& openWhatsAppOutbox();
// Forgets the process's store (tests that point TESVAR_HOME elsewhere).
void resetWhatsAppOutboxForTests();

// The same as the store's enqueue, for callers that hold the process's store.
std::int64_t enqueueWhatsApp(WhatsAppOutbox& outbox, const WhatsAppMessage& message);

// Whether the process's WhatsApp service holds a linked session whose browser is still connected.
bool isWhatsAppReady();

// "https://wa.me/<normalised number>?text=<percent-encoded text>" (blank as %20, line feed as %0A).
std::string whatsAppChatLink(std::string_view number, std::string_view text, std::string_view countryCode = "966");

// The local moment as created_at holds it ("yyyy-MM-ddTHH:mm:ss.SSS").
std::string outboxTimeText(std::chrono::system_clock::time_point moment);

}  // namespace tesvar
