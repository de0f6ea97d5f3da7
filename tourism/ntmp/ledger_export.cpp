/*
 * Turns the journal lines of a period into CSV rows on a stream, and carries a finished file
 * through a temporary path to its destination. conditions() builds one WHERE text with its
 * arguments, shared by the account check, the day count and the row queries so that they cover the
 * same lines. exportLedgerToTempFile runs the export into a temporary file and keeps it only if
 * ledgerExportRefusal has no objection; placeExportFile then copies it into place and removes the
 * source. The counts and lists gathered in LedgerExport feed the notices shown to the user.
 */
#include "tourism/ntmp/ledger_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "core/format/csv_text.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "tourism/ntmp/ntmp_client.h"

namespace tesvar {

namespace {

// These fragments rely on the aliases l for journal_lines and j for journals, so each query using
// them must join both tables under those names. An empty line date counts as missing and falls
// back to the journal's date.
constexpr const char* kExportLineDate = "COALESCE(NULLIF(l.doc_date, ''), j.doc_date)";
// Zero counts as no branch: the line's own branch comes first, then the journal's, then 0.
constexpr const char* kExportLineBranch = "COALESCE(NULLIF(l.branch_id, 0), NULLIF(j.branch_id, 0), 0)";
// COALESCE keeps journals without a source type; NULL NOT IN (...) would yield NULL and drop them.
constexpr const char* kExportNotClosing = "COALESCE(j.source_type, '') NOT IN ('closing', 'year_close')";
constexpr const char* kExportCannotSave = "تعذّر حفظ الملف";

// The order here is the order in which exportLedgerCsv joins its fields, so a column added or
// moved must change in both places.
constexpr const char* kColumns[] = {
    "GLJournalType",          "GLJournalNumber",        "GLJournalLineNumber",    "GLAccountCode",
    "GLAccountName",          "GLTransactionDate",      "GLAccountingPeriod",     "GLTransactionReference",
    "GLDescription",          "GLBaseAmount",           "GLDebitCreditMarker",    "EntryDateTime",
    "GLAnalysisDimensionL01", "GLAnalysisDimensionL02", "GLAnalysisDimensionL03", "GLAnalysisDimensionL04",
    "GLAnalysisDimensionL05", "GLAnalysisDimensionL06", "GLAnalysisDimensionL07", "GLAnalysisDimensionL08",
    "GLAnalysisDimensionL09", "GLAnalysisDimensionL10"};

std::string exportTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

bool allDigits(std::string_view text, std::size_t from, std::size_t count) {
    // The length test makes it possible to probe a short text: it returns false before any
    // character is read.
    if (text.size() < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Expects a range that allDigits has already accepted; it checks neither length nor characters
// itself.
int numberAt(std::string_view text, std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (text[i] - '0');
    return n;
}

// Expects an amount that is not negative, which the side swap in exportLedgerCsv provides. Integer
// arithmetic avoids rounding: 1205 gives "12.05" and 5 gives "0.05".
std::string amountText(Halalas halalas) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(halalas / 100),
                                static_cast<long long>(halalas % 100));
    return std::string(text, static_cast<std::size_t>(n));
}

// The conditions of the period, the branch and, with ministry numbers, the closing journals.
std::string conditions(const LedgerExportRequest& request, Args& args) {
    // The always-true start lets each condition, and the text callers append, begin with AND.
    // Arguments are pushed in the order of their placeholders, so callers must add theirs after
    // these.
    std::string sql = "WHERE 1 = 1";
    if (!request.from.empty()) {
        sql += std::string(" AND ") + kExportLineDate + " >= ?";
        args.push_back(request.from);
    }
    if (!request.to.empty()) {
        sql += std::string(" AND ") + kExportLineDate + " <= ?";
        args.push_back(request.to);
    }
    // With a single facility the chosen branch is ignored, so lines of other branches or of none
    // are still exported.
    if (request.branchId && !request.singleFacility) {
        sql += std::string(" AND ") + kExportLineBranch + " = ?";
        args.push_back(*request.branchId);
    }
    if (request.ministryNumbers) sql += std::string(" AND ") + kExportNotClosing;
    return sql;
}

constexpr const char* kFrom =
    " FROM journal_lines l JOIN journals j ON j.id = l.journal_id LEFT JOIN accounts a ON a.id = l.account_id "
    "LEFT JOIN cost_centers cc ON cc.id = l.cost_center_id ";

// The accounts without a ministry number, once each, in the order the file would meet them.
std::vector<std::string> unmappedAccounts(DataGateway& db, const LedgerExportRequest& request,
                                          const std::map<std::int64_t, std::string>& numbers) {
    Args args;
    const std::string where = conditions(request, args);
    // The window function numbers the lines in file order, and MIN(n) gives each account the place
    // of its first line. The LEFT JOIN on accounts keeps lines whose account row is missing.
    const Rows rows = db.query(
        std::string("SELECT account_id, acc_code, acc_name FROM (SELECT l.account_id, a.code AS acc_code, a.name AS "
                    "acc_name, ROW_NUMBER() OVER (ORDER BY ") +
            kExportLineDate + ", j.id, l.line_no, l.id) AS n" + kFrom + where + ") GROUP BY account_id ORDER BY MIN(n)",
        args);
    std::vector<std::string> out;
    for (const Row& row : rows) {
        const std::int64_t account = row.integer("account_id");
        // Lines with no account at all form one NULL group, which is reported as unmapped whatever
        // the map holds.
        if (row["account_id"].isNull() || !numbers.contains(account))
            out.push_back(row.text("acc_code") + " " + row.text("acc_name"));
    }
    return out;
}

// Deletes the file at its path when the scope ends, so early returns and exceptions leave nothing
// behind. Call keep() once the file should stay.
class FileRemover {
public:
    explicit FileRemover(std::string path) : path_(std::move(path)) {}
    ~FileRemover() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

}  // namespace

std::string ledgerExportHeader() {
    std::string out;
    for (const char* column : kColumns) {
        if (!out.empty()) out += ',';
        out += column;
    }
    return out;
}

std::string ministryJournalType(std::string_view sourceType) {
    // The transparent comparator std::less<> lets find() take the string_view without building a
    // std::string first.
    static const std::map<std::string, std::string, std::less<>> codes = {
        {"manual", "GENRL"},     {"sale", "SALES"},         {"sale_return", "SARTN"}, {"purchase", "SUPIN"},
        {"purchase_return", "SUPRT"}, {"receipt", "RECPT"}, {"payment", "PAYMT"},     {"expense", "EXPNS"},
        {"opening", "OPENG"},    {"closing", "CLOSE"},      {"depreciation", "DEPRC"}, {"adjustment", "ADJST"},
        {"cost_adjust", "COSTA"}, {"stock_in", "STKIN"},    {"stock_out", "STKOT"},   {"transfer", "TRNSF"}};
    const auto it = codes.find(sourceType);
    return it == codes.end() ? "SYSTM" : it->second;
}

std::string ledgerCsvField(std::string_view field) {
    std::string text(field);
    // Carriage returns go first, so the formula check and the quoting below both see the final
    // characters.
    for (char& c : text)
        if (c == '\r') c = ' ';
    // A description or a name that a spreadsheet would read as a formula is written as text.
    text = spreadsheetSafeText(text);
    // Quoting comes last so that it also covers whatever the formula check added. Inner quotes are
    // doubled: 5" pipe becomes "5"" pipe".
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string ledgerAccountingPeriod(std::string_view lineDate) {
    if (lineDate.size() < 7) return {};
    // For "2024-03-15" this joins "0", "03" and "2024" into "0032024".
    return "0" + std::string(lineDate.substr(5, 2)) + std::string(lineDate.substr(0, 4));
}

std::string ledgerEntryDateTime(std::string_view createdAt, std::string_view lineDate) {
    const std::string_view t = utf8::trim(createdAt);
    // The order of the tests matters: the length is known before t[4] and t[7] are read, and
    // numberAt runs only on characters already found to be digits.
    const bool date = allDigits(t, 0, 4) && t.size() >= 10 && t[4] == '-' && allDigits(t, 5, 2) && t[7] == '-' &&
                      allDigits(t, 8, 2) && numberAt(t, 5, 2) >= 1 && numberAt(t, 5, 2) <= 12 && numberAt(t, 8, 2) >= 1 &&
                      numberAt(t, 8, 2) <= 31;
    if (date) {
        // A bare date is accepted and given midnight, keeping its own day rather than the line's.
        if (t.size() == 10) return std::string(t) + " 00:00:00";
        const bool time = (t[10] == 'T' || t[10] == ' ') && allDigits(t, 11, 2) && t.size() >= 16 && t[13] == ':' &&
                          allDigits(t, 14, 2) && numberAt(t, 11, 2) < 24 && numberAt(t, 14, 2) < 60;
        if (time) {
            // Seconds are optional: "2024-03-05T14:07" gives "2024-03-05 14:07:00". Anything after
            // the seconds, such as a fraction or a zone, is dropped without shifting the time.
            std::string seconds = "00";
            if (t.size() >= 19 && t[16] == ':' && allDigits(t, 17, 2) && numberAt(t, 17, 2) < 60)
                seconds = std::string(t.substr(17, 2));
            else if (t.size() > 16 && t[16] == ':')
                return std::string(lineDate) + " 00:00:00";
            return std::string(t.substr(0, 10)) + " " + std::string(t.substr(11, 5)) + ":" + seconds;
        }
    }
    return std::string(lineDate) + " 00:00:00";
}

LedgerExport exportLedgerCsv(NtmpClient& client, const LedgerExportRequest& request, std::ostream& out,
                             std::size_t pageRows) {
    DataGateway& db = client.gateway();
    LedgerExport result;
    std::map<std::int64_t, std::string> numbers;
    std::map<std::string, std::string> ministryNames;
    if (request.ministryNumbers) {
        numbers = client.effectiveAccountNumbers();
        result.unmappedAccounts = unmappedAccounts(db, request, numbers);
        // Returning before the header is written leaves the stream untouched.
        if (!result.unmappedAccounts.empty()) return result;
        for (const Row& row : db.query("SELECT account_number, name, name_ar FROM ntmp_accounts")) {
            std::string name = exportTrimmed(row.text("name_ar"));
            // The Arabic name is preferred. If both are blank, the stored empty name makes the row
            // loop fall back to our own account name.
            if (name.empty()) name = exportTrimmed(row.text("name"));
            ministryNames[row.text("account_number")] = name;
        }
    }

    Args baseArgs;
    const std::string where = conditions(request, baseArgs);
    // Undated lines get an empty string instead of NULL, so they group and sort as a day of their
    // own.
    const std::string lineDate = std::string("COALESCE(") + kExportLineDate + ", '')";
    const std::string select =
        "SELECT l.id, l.account_id, l.debit, l.credit, l.description, " + lineDate +
        " AS d, j.id AS jid, j.doc_no, j.source_type, j.description AS j_desc, j.created_at AS j_at, a.code AS "
        "acc_code, a.name AS acc_name, cc.code AS cc_code" +
        kFrom + where;

    out << ledgerExportHeader() << '\n';
    // The period is read in windows of whole days holding about pageRows lines each (a longer day is a window
    // of its own), so memory stays bounded by the window and each query sorts only its own lines.
    std::vector<std::pair<std::string, std::string>> windows;
    {
        const Rows days = db.query("SELECT d, COUNT(*) AS n FROM (SELECT " + lineDate +
                                       " AS d FROM journal_lines l JOIN journals j ON j.id = l.journal_id " + where +
                                       ") GROUP BY d ORDER BY d",
                                   baseArgs);
        std::int64_t inWindow = 0;
        for (const Row& day : days) {
            const std::string d = day.text("d");
            const std::int64_t n = day.integer("n");
            // With pageRows 5000 and days of 3000, 1500, 1000 and 7000 lines, the windows hold
            // 4500, 1000 and 7000 lines. A day is never split, so the ORDER BY inside each window
            // also gives the order of the whole file.
            if (windows.empty() || inWindow + n > static_cast<std::int64_t>(pageRows)) {
                windows.emplace_back(d, d);
                inWindow = 0;
            }
            windows.back().second = d;
            inWindow += n;
        }
    }
    // Lines nearly always carry their journal's date. When every line of the period does, a window is found
    // through the journals' date index instead of a scan of all lines; a line dated apart from its journal
    // makes every window read the lines by their own date.
    const bool datedAsJournals =
        queryInt(db, "SELECT COUNT(*) FROM journal_lines l JOIN journals j ON j.id = l.journal_id " + where +
                         " AND NULLIF(l.doc_date, '') IS NOT NULL AND l.doc_date IS NOT j.doc_date",
                 baseArgs) == 0;
    const std::string window = datedAsJournals ? std::string(" AND j.doc_date >= ? AND j.doc_date <= ?")
                                               : " AND " + lineDate + " >= ? AND " + lineDate + " <= ?";
    // Both maps live outside the window loop because a journal whose lines carry different dates
    // can span several windows, and its numbering must continue there.
    std::map<std::int64_t, std::int64_t> lineNumbers;               // journal → last row number
    std::map<std::string, std::pair<Halalas, Halalas>> dayTotals;  // line date → debit, credit
    std::string buffer;
    const std::string empties(8, ',');
    for (const auto& [first, last] : windows) {
        // The window's two placeholders stand after those of the shared conditions, so its bounds
        // are appended to a copy of the base arguments.
        Args args = baseArgs;
        args.push_back(first);
        args.push_back(last);
        const Rows rows = db.query(select + window + " ORDER BY d, jid, l.line_no, l.id", args);
        for (const Row& r : rows) {
            Halalas debit = toHalalas(r.number("debit"));
            Halalas credit = toHalalas(r.number("credit"));
            // A correction posted as a negative amount is the opposite side, as the upload sends it.
            if (debit < 0) {
                // Subtracting the negative debit adds its size to the credit: debit -500 with
                // credit 0 becomes debit 0 with credit 500. After both steps neither side is
                // negative.
                credit -= debit;
                debit = 0;
            }
            if (credit < 0) {
                debit -= credit;
                credit = 0;
            }
            // Skipped before the totals are touched, so a day holding only zero lines does not
            // count in result.days.
            if (debit == 0 && credit == 0) continue;
            const std::string day = r.text("d");
            auto& totals = dayTotals[day];
            totals.first += debit;
            totals.second += credit;

            const std::int64_t journal = r.integer("jid");
            std::string code = r.text("acc_code"), name = r.text("acc_name");
            if (request.ministryNumbers) {
                // The lookup relies on the earlier check having found a number for every account
                // under the same conditions; operator[] would silently insert an empty one.
                code = numbers[r.integer("account_id")];
                const auto found = ministryNames.find(code);
                if (found != ministryNames.end() && !found->second.empty()) name = found->second;
            }
            std::string description = exportTrimmed(r.text("description"));
            if (description.empty()) description = exportTrimmed(r.text("j_desc"));
            // The last fallback is the Arabic word for a journal entry followed by the document
            // number, used when neither the line nor the journal has a description.
            if (description.empty()) description = exportTrimmed("قيد " + r.text("doc_no"));
            const std::string type = ministryJournalType(r.text("source_type"));
            const std::string entry = ledgerEntryDateTime(r.text("j_at"), day);
            const std::string fixedHead = ledgerCsvField(type) + "," + ledgerCsvField(std::to_string(journal)) + ",";
            const std::string middle = ledgerCsvField(code) + "," + ledgerCsvField(name) + "," + ledgerCsvField(day) +
                                       "," + ledgerCsvField(ledgerAccountingPeriod(day)) + "," +
                                       ledgerCsvField(r.text("doc_no")) + "," + ledgerCsvField(description) + ",";
            // The entry time is followed by an empty L01, the cost centre in L02, and eight commas
            // that leave L03 to L10 empty, which completes the 22 columns.
            const std::string tail = ledgerCsvField(entry) + ",," + ledgerCsvField(r.text("cc_code")) + empties + "\n";
            // A line with amounts on both sides becomes two rows, D before C, each with its own
            // line number.
            for (const auto& [amount, marker] : {std::pair{debit, "D"}, std::pair{credit, "C"}}) {
                if (amount == 0) continue;
                const std::int64_t lineNo = ++lineNumbers[journal];
                buffer += fixedHead + std::to_string(lineNo) + "," + middle + amountText(amount) + "," + marker + "," + tail;
                ++result.rows;
            }
        }
        // Rows reach the stream once per window, and the buffer is then emptied for reuse.
        out << buffer;
        buffer.clear();
    }
    out.flush();
    // Stream failures persist, so one test after the flush covers every write above.
    if (!out) throw DbException(kExportCannotSave, "the export file could not be written");
    result.days = static_cast<std::int64_t>(dayTotals.size());
    for (const auto& [day, totals] : dayTotals)
        if (std::llabs(totals.first - totals.second) > 1) result.unbalancedDays.push_back(day);
    return result;
}

LedgerExport ledgerExportText(NtmpClient& client, const LedgerExportRequest& request) {
    std::ostringstream out;
    LedgerExport result = exportLedgerCsv(client, request, out);
    if (result.unmappedAccounts.empty()) result.csv = out.str();
    return result;
}

LedgerExportChoices ledgerExportChoices(NtmpClient& client) {
    DataGateway& db = client.gateway();
    LedgerExportChoices choices;
    std::map<std::int64_t, std::string> branchNames;
    // No active filter here, so a card of an inactive branch still gets its name; an id without a
    // branch row yields an empty one.
    for (const Row& row : db.query("SELECT id, name FROM branches")) branchNames[row.integer("id")] = row.text("name");
    const Rows cards = db.query("SELECT branch_id, license_no FROM ntmp_facilities WHERE is_active = 1 ORDER BY branch_id");
    for (const Row& row : cards) {
        const std::int64_t branch = row.integer("branch_id");
        choices.cards.push_back({branch, row.text("license_no") + " — " + branchNames[branch]});
    }
    const std::int64_t activeBranches = queryInt(db, "SELECT COUNT(*) FROM branches WHERE is_active = 1");
    // Both parts must hold: exactly one active card, and at most one active branch.
    choices.singleFacility = choices.cards.size() == 1 && activeBranches < 2;
    choices.hasMapping = !db.query("SELECT account_id, account_number FROM ntmp_map LIMIT 1").empty();
    // Preselects the card with the lowest branch id. With a single facility it stays unset, since
    // conditions() would ignore it.
    if (!choices.cards.empty() && !choices.singleFacility) choices.branchId = choices.cards.front().branchId;
    return choices;
}

std::string ledgerExportFileName(const std::string& from, const std::string& to) {
    return "ledger-export-" + from + "-" + to + ".csv";
}

std::optional<LedgerExportNotice> ledgerExportRefusal(const LedgerExport& result) {
    // Tested before the row count, because a result stopped by unmapped accounts also has zero
    // rows and would otherwise be reported as an empty period.
    if (!result.unmappedAccounts.empty()) {
        std::string text = "حسابات بلا مطابقة مع دليل الوزارة: ";
        for (std::size_t i = 0; i < result.unmappedAccounts.size() && i < 4; ++i)
            text += (i ? " · " : "") + result.unmappedAccounts[i];
        // At most four accounts are listed; with six, the text shows four and ends in " (6)", the
        // total.
        if (result.unmappedAccounts.size() > 4) text += " (" + std::to_string(result.unmappedAccounts.size()) + ")";
        return LedgerExportNotice{text, true};
    }
    if (result.rows == 0) return LedgerExportNotice{kLedgerExportEmpty, false};
    return std::nullopt;
}

LedgerExportNotice ledgerExportSaved(const LedgerExport& result, const std::string& path) {
    std::string text =
        "صُدِّر " + std::to_string(result.rows) + " سطراً من " + std::to_string(result.days) + " يوماً: " + path;
    if (!result.unbalancedDays.empty()) {
        text += " — أيام لا تتوازن وتردّها الوزارة: ";
        for (std::size_t i = 0; i < result.unbalancedDays.size(); ++i) text += (i ? "، " : "") + result.unbalancedDays[i];
    }
    // Unbalanced days only turn the notice into an error; the file has already been saved.
    return {text, !result.unbalancedDays.empty()};
}

LedgerExportFile exportLedgerToTempFile(NtmpClient& client, const LedgerExportRequest& request) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tesvar-ledger-XXXXXX").string();
    // mkstemp creates the file and writes the chosen name back into pattern, which is why the
    // string's own buffer is passed.
    const int fd = ::mkstemp(pattern.data());  // mode 0600
    if (fd < 0) throw DbException(kExportCannotSave, std::system_error(errno, std::generic_category()));
    ::close(fd);
    FileRemover remover(pattern);
    LedgerExportFile file;
    {
        // The inner scope closes the stream before the result is judged and the path handed out.
        std::ofstream out(pattern, std::ios::binary | std::ios::trunc);
        if (!out) throw DbException(kExportCannotSave, "the temporary export file could not be opened");
        file.result = exportLedgerCsv(client, request, out);
    }
    // The path stays empty on this return, and the remover deletes the file, as it also does when
    // the export throws.
    if (ledgerExportRefusal(file.result)) return file;
    remover.keep();
    file.path = pattern;
    return file;
}

void placeExportFile(const std::string& source, const std::string& destination) {
    // Created first, so the source is removed even when the steps below throw.
    FileRemover sourceRemover(source);
    const std::filesystem::path target(destination);
    // The partial file sits in the destination's own folder because rename cannot move a file
    // across filesystems. Within one, it replaces the old file in a single step.
    std::string partial = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int out = ::mkstemp(partial.data());  // O_EXCL, mode 0600: never a planted link
    if (out < 0) throw DbException(kExportCannotSave, std::system_error(errno, std::generic_category()));
    FileRemover partialRemover(partial);
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // From here failures are collected in ok instead of thrown at once, so both descriptors are
    // closed before the exception leaves.
    bool ok = in >= 0;
    char chunk[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero means the end of the file and counts as success; a negative result is a read
            // error.
            ok = n == 0;
            break;
        }
        // write may take only part of the chunk, so the loop resumes at done. A result of zero
        // counts as failure, which prevents endless retries.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, chunk + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += w;
        }
    }
    if (in >= 0) ::close(in);
    // fsync comes before the rename so the contents reach the disk before the final name points to
    // them.
    ok = ok && ::fchmod(out, 0600) == 0 && ::fsync(out) == 0;
    // close stands on the left of && so that it runs even after an earlier failure; its own error
    // also fails the copy.
    ok = ::close(out) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), destination.c_str()) != 0)
        throw DbException(kExportCannotSave, "the export file could not be written");
    // After the rename the partial name no longer belongs to this copy, so the remover is
    // disarmed. Every earlier exit deletes the partial file.
    partialRemover.keep();
}

}  // namespace tesvar
