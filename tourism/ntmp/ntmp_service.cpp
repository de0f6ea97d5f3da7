/*
 * Sends finished days of journal lines to the ministry and keeps one ntmp_docs row per branch and
 * day as the memory of what went up. runUpload takes the upload lock, loads the account numbers
 * and hands each pending day to handleDay, which builds a batch, stores the highest line id it is
 * about to send, submits and records the outcome. Lines posted later to an uploaded day go up as a
 * continuation above sent_max_line. Fingerprints of the uploaded lines reveal later edits and stop
 * such a continuation.
 */
#include "tourism/ntmp/ntmp_service.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <regex>
#include <set>

#include "access/audit/audit_log.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/secrets/crypto.h"
#include "database/gateway/data_gateway.h"
#include "tourism/ntmp/ministry_matcher.h"

namespace tesvar {

namespace {

// The day and the branch of a journal line: its own when set, else its journal's.
constexpr const char* kLineDay = "COALESCE(NULLIF(l.doc_date, ''), j.doc_date)";
// Zero counts as unset for a branch, as empty text does for a day. A line with neither its own nor
// its journal's branch yields 0.
constexpr const char* kLineBranch = "COALESCE(NULLIF(l.branch_id, 0), NULLIF(j.branch_id, 0), 0)";
// Closing journals move balances inside the books; the ministry builds its own closing, so they never go up.
constexpr const char* kNotClosing = "COALESCE(j.source_type, '') NOT IN ('closing', 'year_close')";
// Ends in WHERE, so a condition has to follow directly. It also defines the aliases l and j that
// the other fragments depend on.
constexpr const char* kLinesFrom = " FROM journal_lines l JOIN journals j ON j.id = l.journal_id WHERE ";

std::string lineDay() { return kLineDay; }

// The branch and closing conditions of a facility's lines, with their arguments appended to args.
std::string facilityLines(std::int64_t branchId, bool single, Args& args) {
    std::string sql = kNotClosing;
    // For a single facility no branch condition is added, so lines without a branch are included.
    // Otherwise the argument is pushed here, and callers must add this text before any later
    // placeholder or the arguments shift.
    if (!single) {
        sql += std::string(" AND ") + kLineBranch + " = ?";
        args.push_back(branchId);
    }
    return sql;
}

// Doubles each apostrophe, as SQL requires inside a text literal: O'N becomes 'O''N'. A value
// written this way takes no argument slot.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string isoMoment(std::chrono::system_clock::time_point moment) { return localIsoTimestamp(moment); }

std::string trimmed(const std::string& text) { return std::string(utf8::trim(text)); }

// Turns 2025-03-09 into 20250309, the day part of a facilityLedgerId.
std::string withoutDashes(const std::string& day) {
    std::string out;
    for (char c : day)
        if (c != '-') out += c;
    return out;
}

Halalas halalasOf(const Value& value) { return toHalalas(toDoubleOrZero(value)); }

void audit(const char* action, const std::string& details) {
    writeAuditLog(action, {.entity = std::string("ntmp_docs"), .details = details});
}

// Recognises a lost connection or a time limit by the message text when no status came with it, so
// the client has to report them with exactly these two constants. submitDay lets such a failure
// end the whole run instead of only the day.
bool isTransportFailure(const NtmpCallResult& r) {
    return !r.ok && !r.statusText && (r.message == kNtmpUnreachable || r.message == kNtmpTimedOut);
}

}  // namespace

// ---- Pure rules ----

bool isNtmpEnabled(const SettingsMap& settings) { return readSettingText(settings, "ntmp.enabled") == "1"; }

// Without a setting the default "1" turns automatic sending on; a value other than "1" turns it
// off.
bool isNtmpAutoSend(const SettingsMap& settings) { return settingOr(settings, "ntmp.auto", "1") == "1"; }

// Brings a typed date to YYYY-MM-DD, because dates are later compared as text. 5/3/2024 is read
// day first and becomes 2024-03-05. Text in neither form, or naming no real date, comes back
// trimmed but otherwise as typed, so a non-empty result is not proof of a valid date.
std::string normalizeDateSetting(std::string_view text) {
    const std::string t = trimmed(std::string(text));
    if (t.empty()) return t;
    // Open at the end, so anything after the date is ignored: "2024-3-5 10:00" gives 2024-03-05.
    // The day-first form has to match the whole text.
    static const std::regex yearFirst(R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2}))");
    static const std::regex dayFirst(R"(^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})$)");
    std::smatch m;
    int year = 0, month = 0, day = 0;
    if (std::regex_search(t, m, yearFirst)) {
        year = std::stoi(m[1]);
        month = std::stoi(m[2]);
        day = std::stoi(m[3]);
    } else if (std::regex_search(t, m, dayFirst)) {
        day = std::stoi(m[1]);
        month = std::stoi(m[2]);
        year = std::stoi(m[3]);
    } else {
        return t;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900) return t;
    // The round trip through a day number catches days the month does not have: 31 April comes
    // back as 1 May, the month differs, and the text is returned as typed.
    const DateTime built = civilFromDays(daysFromCivil(year, month, day));
    if (built.month != month) return t;
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

// The creation time is used only when the journal was created on the accounting day itself. One
// entered on 6 March for 5 March gets midnight, as its clock time belongs to another day; so does
// one with an unreadable timestamp.
std::string journalLineTime(const std::string& day, const std::string& createdAt) {
    const auto moment = parseIsoDateTime(trimmed(createdAt));
    if (!moment || formatIsoDate(*moment) != day) return "00:00:00";
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d:%02d", moment->hour, moment->minute, moment->second);
    return out;
}

// The wait doubles with each attempt: the first gives 2 minutes, the third 8, the fifth 32, and
// from the sixth on 64 is cut to 60. Clamping first also keeps the shift in range for zero,
// negative or very large counts.
int retryDelayMinutes(std::int64_t attempts) {
    const std::int64_t n = std::clamp<std::int64_t>(attempts, 1, 6);
    return static_cast<int>(std::min<std::int64_t>(std::int64_t(1) << n, 60));
}

// Decides whether a refused day comes back by itself: 'failed' gets a next try, 'rejected' stays
// out of ordinary runs. A missing status, 429 and 5xx count as passing trouble. A 400 is a
// rejection, unless the reply asks for a test batch first.
std::string ntmpRefusalStatus(const NtmpCallResult& result) {
    const int code = result.statusText ? static_cast<int>(toIntOrZero(*result.statusText)) : 0;
    if (code < 400 || code >= 500 || code == 429) return "failed";
    return result.requiresTest ? "failed" : "rejected";
}

std::int64_t ntmpDigestKey(const std::vector<NtmpKeyLine>& lines) {
    std::string text;
    for (const NtmpKeyLine& l : lines) {
        text += std::to_string(l.id) + "," + std::to_string(l.accountId) + "," + std::to_string(toHalalas(l.debit)) +
                "," + std::to_string(toHalalas(l.credit)) + "\n";
    }
    const crypto::Digest d = crypto::sha256(text);
    std::uint64_t v = 0;
    // The first eight bytes of the digest, highest first, form the key. The top bit is cleared so
    // that the value fits a signed integer without turning negative.
    for (int i = 0; i < 8; ++i) v = (v << 8) | d[static_cast<std::size_t>(i)];
    return static_cast<std::int64_t>(v & 0x7FFFFFFFFFFFFFFFULL);
}

// Gives one mutex per gateway description, shared by the services of this process, so two of them
// over the same database get the same lock. Map entries are not removed, and the inner guard
// covers only the lookup.
std::shared_ptr<std::mutex> ntmpUploadLockOf(const DataGateway& gateway) {
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    auto& entry = locks[gateway.describe()];
    if (!entry) entry = std::make_shared<std::mutex>();
    return entry;
}

// ---- The service ----

NtmpService::NtmpService(std::shared_ptr<DataGateway> gateway, SettingsMap settings, std::unique_ptr<NtmpClient> client,
                         NtmpServiceOptions options)
    : gateway_(std::move(gateway)), settings_(std::move(settings)), client_(std::move(client)), options_(std::move(options)) {
    // The gateway is tested first because the default client is built from it. The clock is filled
    // in here so that later calls need no test for an empty function.
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    if (!client_) client_ = initNtmpClient(gateway_, settings_, options_.client);
    if (!options_.clock) options_.clock = [] { return std::chrono::system_clock::now(); };
}

NtmpService::~NtmpService() = default;

std::unique_ptr<NtmpService> initNtmpService(std::shared_ptr<DataGateway> gateway, SettingsMap settings,
                                             std::unique_ptr<NtmpClient> client, NtmpServiceOptions options) {
    return std::make_unique<NtmpService>(std::move(gateway), std::move(settings), std::move(client), std::move(options));
}

// today() takes the first ten characters of this text, so it has to begin with YYYY-MM-DD. It is
// also compared with next_try as text, which works because both are written by the same function.
std::string NtmpService::now() const { return isoMoment(options_.clock()); }
std::string NtmpService::today() const { return now().substr(0, 10); }
std::string NtmpService::momentAfter(std::chrono::seconds delay) const { return isoMoment(options_.clock() + delay); }

std::vector<NtmpFacility> NtmpService::activeFacilities() {
    std::vector<NtmpFacility> out;
    for (const Row& r : gateway_->query("SELECT branch_id FROM ntmp_facilities WHERE is_active = 1 ORDER BY branch_id"))
        if (auto f = client_->facilityForBranch(r.integer("branch_id"))) out.push_back(std::move(*f));
    return out;
}

bool NtmpService::isSingleFacility() {
    return queryInt(*gateway_, "SELECT COUNT(*) FROM ntmp_facilities WHERE is_active = 1") == 1 &&
           queryInt(*gateway_, "SELECT COUNT(*) FROM branches WHERE is_active = 1") < 2;
}

std::vector<std::string> NtmpService::pendingDays(std::int64_t branchId, bool includeBlocked, int limit, bool single) {
    Args args;
    std::string inner = "SELECT " + lineDay() + " AS d, MAX(l.id) AS maxid" + kLinesFrom + facilityLines(branchId, single, args) +
                        " AND " + lineDay() + " < " + quoted(today());
    const std::string start = normalizeDateSetting(getSetting(settings_, "ntmp.start_date"));
    if (!start.empty()) {
        inner += " AND " + lineDay() + " >= ?";
        args.push_back(start);
    }
    inner += " GROUP BY 1";
    std::string sql = "SELECT x.d FROM (" + inner +
                      ") x LEFT JOIN ntmp_docs n ON n.branch_id = ? AND n.doc_date = x.d "
                      "WHERE x.maxid > CASE WHEN COALESCE(n.status, 'pending') IN ('sent', 'empty', 'changed') "
                      "THEN n.sent_max_line ELSE 0 END";
    // The join's placeholder stands after those of the inner query, so its argument may only be
    // pushed now, followed by the retry moment and the limit.
    args.push_back(branchId);
    // An ordinary run skips held and rejected days and takes a failed one only once its next_try
    // has passed. A null next_try reads as empty text and delays nothing.
    if (!includeBlocked) {
        sql += " AND COALESCE(n.status, 'pending') NOT IN ('held', 'rejected') "
               "AND NOT (COALESCE(n.status, 'pending') = 'failed' AND COALESCE(n.next_try, '') > ?)";
        args.push_back(now());
    }
    sql += " ORDER BY x.d LIMIT ?";
    args.push_back(limit);
    std::vector<std::string> out;
    for (const Row& r : gateway_->query(sql, args)) out.push_back(r.text("d"));
    return out;
}

std::optional<Row> NtmpService::dayRecord(std::int64_t branchId, const std::string& day) {
    Rows rows = gateway_->query("SELECT * FROM ntmp_docs WHERE branch_id = ? AND doc_date = ?", {branchId, day});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Builds what one day would send: lines with ids above afterLine and, for a retry, not above
// upToLine. The result is either a hold reason without lines, no lines at all, or lines with
// balanced totals. maxLine covers the rows read, even those that produce no line, so recording it
// moves past them.
NtmpDayBatch NtmpService::buildDayBatch(const std::string& day, const NtmpFacility& facility, std::int64_t afterLine,
                                        bool single, std::optional<std::int64_t> upToLine) {
    NtmpDayBatch batch;
    batch.branchId = facility.branchId;
    batch.day = day;
    const auto held = [&](std::string reason) {
        NtmpDayBatch h;
        h.branchId = facility.branchId;
        h.day = day;
        h.holdReason = std::move(reason);
        return h;
    };
    if (day >= today()) return held("لم ينته اليوم بعد — يُرفع بعد منتصف الليل");
    const std::string start = normalizeDateSetting(getSetting(settings_, "ntmp.start_date"));
    if (!start.empty() && day < start) return held("قبل تاريخ بدء الرفع (" + start + ")");
    const std::string closed = normalizeDateSetting(getSetting(settings_, "ntmp.closed_before"));
    // The closing date itself is closed too: with 2025-03-31 set, 31 March is held and 1 April
    // goes up.
    if (!closed.empty() && day <= closed) return held("الفترة أُقفلت لدى الوزارة حتى " + closed);

    Args args;
    std::string sql = "SELECT l.id, l.account_id, l.debit, l.credit, l.description, j.doc_no, j.description AS j_desc, "
                      "j.created_at AS j_at" +
                      std::string(kLinesFrom) + facilityLines(facility.branchId, single, args) + " AND " + lineDay() +
                      " = ? AND l.id > ?";
    args.push_back(day);
    args.push_back(afterLine);
    if (upToLine) {
        sql += " AND l.id <= ?";
        args.push_back(*upToLine);
    }
    sql += " ORDER BY l.journal_id, l.line_no, l.id";
    const Rows rows = gateway_->query(sql, args);
    // An afterLine of 0 means that nothing of this day is settled yet; above that, the batch only
    // adds to the day.
    const bool first = afterLine < 1;
    batch.continuation = !first;
    batch.maxLine = afterLine;
    if (rows.empty()) return batch;
    for (const Row& r : rows) batch.maxLine = std::max(batch.maxLine, r.integer("id"));

    // Within a run the numbers loaded once by runUpload are used; without them they are read
    // afresh.
    const auto numbers = numbers_ ? *numbers_ : client_->effectiveAccountNumbers();
    // One account without a number holds the entire day, since leaving out its lines could upset
    // the balance tested below.
    std::vector<std::int64_t> unmapped;
    for (const Row& r : rows) {
        const std::int64_t account = r.integer("account_id");
        if (!numbers.count(account) && std::find(unmapped.begin(), unmapped.end(), account) == unmapped.end())
            unmapped.push_back(account);
    }
    if (!unmapped.empty()) {
        std::string in;
        Args ids;
        for (std::int64_t id : unmapped) {
            in += in.empty() ? "?" : ", ?";
            ids.push_back(id);
        }
        // At most four accounts are named. With seven unmapped ones the reason lists four and adds
        // the full count of 7.
        const Rows named = gateway_->query("SELECT code, name FROM accounts WHERE id IN (" + in + ") LIMIT 4", ids);
        std::string names;
        for (const Row& a : named) {
            if (!names.empty()) names += " · ";
            names += a.text("code") + " " + a.text("name");
        }
        std::string reason = "حسابات بلا مطابقة مع دليل الوزارة: " + names;
        if (named.size() < unmapped.size()) reason += " وغيرها (" + std::to_string(unmapped.size()) + " حساباً)";
        return held(reason);
    }

    const std::string ledgerPrefix = "KVO-" + withoutDashes(day) + "-";
    Halalas debitTotal = 0, creditTotal = 0;
    for (const Row& r : rows) {
        Halalas debit = halalasOf(r["debit"]);
        Halalas credit = halalasOf(r["credit"]);
        // A correction posted as a negative amount is the opposite side: it goes up, never dropped.
        if (debit < 0) {
            // Subtracting the negative amount moves it across: debit -50 and credit 0 become debit
            // 0 and credit 50. With both sides negative the net remains: debit -50 and credit -20
            // become credit 30.
            credit -= debit;
            debit = 0;
        }
        if (credit < 0) {
            debit -= credit;
            credit = 0;
        }
        // A line without an amount is not sent, but its id is already in maxLine, so it does not
        // keep the day pending.
        if (debit == 0 && credit == 0) continue;
        const std::int64_t id = r.integer("id");
        std::string description = trimmed(r.text("description"));
        if (description.empty()) description = trimmed(r.text("j_desc"));
        if (description.empty()) description = trimmed("قيد " + r.text("doc_no"));
        nlohmann::ordered_json line;
        line["accountNumber"] = numbers.at(r.integer("account_id"));
        line["transactionDate"] = day;
        line["transactionTime"] = journalLineTime(day, r.text("j_at"));
        line["debit"] = fromHalalas(debit);
        line["credit"] = fromHalalas(credit);
        line["currency"] = "SAR";
        line["facilityLedgerId"] = ledgerPrefix + std::to_string(id);
        line["referenceNo"] = r.text("doc_no");
        line["description"] = description;
        batch.lines.push_back(std::move(line));
        debitTotal += debit;
        creditTotal += credit;
    }
    if (batch.lines.empty()) return batch;
    // A difference of one halala is tolerated, two hold the day. The sums are integers, so no
    // rounding error gathers. A continuation has to balance by itself, without the lines already
    // uploaded.
    if (std::llabs(debitTotal - creditTotal) > 1) {
        const std::string amounts = formatHalalas(debitTotal) + " مقابل دائن " + formatHalalas(creditTotal);
        return held(first ? "اليوم لا يتوازن: مدين " + amounts : "القيود المضافة بعد الرفع لا تتوازن وحدها: مدين " + amounts);
    }
    batch.debitTotal = fromHalalas(debitTotal);
    batch.creditTotal = fromHalalas(creditTotal);
    return batch;
}

// Condenses the day's lines up to maxLine into a count, a debit sum and a key, for comparison with
// the values stored after an upload. keyVersion must be the one the stored key was made with, as
// the two formulas give unrelated keys.
NtmpFingerprint NtmpService::dayFingerprint(std::int64_t branchId, const std::string& day, bool single,
                                            std::int64_t maxLine, int keyVersion) {
    Args args;
    std::string sql = "SELECT l.id, l.account_id, l.debit, l.credit" + std::string(kLinesFrom) +
                      facilityLines(branchId, single, args) + " AND " + lineDay() + " = ? AND l.id <= ? ORDER BY l.id";
    args.push_back(day);
    args.push_back(maxLine);
    std::vector<NtmpKeyLine> lines;
    for (const Row& r : gateway_->query(sql, args))
        lines.push_back({r.integer("id"), r.integer("account_id"), r.number("debit"),
                         r.number("credit")});
    NtmpFingerprint fp;
    fp.count = static_cast<std::int64_t>(lines.size());
    if (keyVersion == kNtmpLegacyKey) {
        double sum = 0;
        for (const NtmpKeyLine& l : lines) {
            sum += l.debit;
            fp.key += l.id * 131 + l.accountId;
        }
        fp.debit = roundToHalalas(sum);
    } else {
        Halalas sum = 0;
        for (const NtmpKeyLine& l : lines) sum += toHalalas(l.debit);
        fp.debit = fromHalalas(sum);
        fp.key = ntmpDigestKey(lines);
    }
    return fp;
}

// Writes the outcome of one day. The SQL text and its arguments grow side by side, so each value
// must be pushed in the order of its placeholder. countAttempt is false for held and empty days,
// for which nothing was submitted.
void NtmpService::recordDayResult(const NtmpDayBatch& batch, bool countAttempt, bool single, const std::string& status,
                                  const std::optional<std::string>& holdReason, std::optional<std::chrono::seconds> retryAfter,
                                  const std::optional<std::string>& responseBody,
                                  const std::optional<std::string>& responseCode, const std::string& requestId) {
    const auto row = dayRecord(batch.branchId, batch.day);
    const std::int64_t attempts = row ? row->integer("attempts") : 0;
    std::int64_t sentMax = row ? row->integer("sent_max_line") : 0;
    const bool uploaded = status == "sent" || status == "empty";
    std::string sql = "UPDATE ntmp_docs SET status = ?, lines = ?, sent_max_line = ?";
    Args args{status, static_cast<std::int64_t>(batch.lineCount())};
    // Only a sent or empty day moves sent_max_line, and never backwards. The fingerprint is taken
    // over all lines up to that bound, not just this batch, so that a continuation is later
    // checked together with what went before it. Clearing tried_max_line ends a pending retry;
    // with other statuses it stays.
    if (uploaded) {
        sentMax = std::max(sentMax, batch.maxLine);
        const NtmpFingerprint fp = dayFingerprint(batch.branchId, batch.day, single, sentMax, kNtmpDigestKey);
        args.push_back(sentMax);
        sql += ", sent_lines = ?, sent_debit = ?, sent_key = ?, sent_key_v = ?, tried_max_line = 0";
        args.push_back(fp.count);
        args.push_back(fp.debit);
        args.push_back(fp.key);
        args.push_back(kNtmpDigestKey);
    } else {
        args.push_back(sentMax);
    }
    const std::int64_t newAttempts = countAttempt ? attempts + 1 : attempts;
    sql += ", total_debit = ?, total_credit = ?, hold_reason = ?, attempts = ?, next_try = ?";
    args.push_back(batch.debitTotal);
    args.push_back(batch.creditTotal);
    args.push_back(holdReason ? Value(*holdReason) : Value());
    args.push_back(newAttempts);
    // A wait given by the ministry wins over the doubling delay. The delay uses the new attempt
    // count, so a first failure waits 2 minutes. Other statuses clear next_try.
    if (status == "failed") {
        const auto delay = retryAfter ? *retryAfter : std::chrono::seconds(retryDelayMinutes(newAttempts) * 60);
        args.push_back(momentAfter(delay));
    } else {
        args.push_back(Value());
    }
    if (status == "sent") {
        sql += ", submitted_at = ?";
        args.push_back(now());
    }
    sql += ", response_code = ?, response_body = ?";
    args.push_back(responseCode ? Value(*responseCode) : Value());
    args.push_back(responseBody ? Value(std::string(utf8::prefix(*responseBody, 2000))) : Value());
    // A reply without an id leaves the request_id of an earlier one in place.
    if (!requestId.empty()) {
        sql += ", request_id = ?";
        args.push_back(requestId);
    }
    sql += " WHERE branch_id = ? AND doc_date = ?";
    args.push_back(batch.branchId);
    args.push_back(batch.day);
    // The insert creates the row on the day's first outcome and leaves an existing one untouched,
    // so the update finds a row in both cases.
    gateway_->batch({SqlStatement("INSERT OR IGNORE INTO ntmp_docs (branch_id, doc_date) VALUES (?, ?)",
                                  {batch.branchId, batch.day}),
                     SqlStatement(sql, args)});
}

// Recomputes the fingerprint up to the last uploaded line with the row's own key version; a value
// other than the digest version is read as legacy. Lines with higher ids are a continuation and no
// change. The debit may differ by one halala, the count and the key not at all.
bool NtmpService::uploadedLinesChanged(const Row& record, bool single) {
    const std::int64_t maxLine = record.integer("sent_max_line");
    const int version = record.integer("sent_key_v") == kNtmpDigestKey ? kNtmpDigestKey : kNtmpLegacyKey;
    const NtmpFingerprint fp =
        dayFingerprint(record.integer("branch_id"), record.text("doc_date"), single, maxLine, version);
    return fp.count != record.integer("sent_lines") ||
           std::llabs(toHalalas(fp.debit) - toHalalas(record.number("sent_debit"))) > 1 ||
           fp.key != record.integer("sent_key");
}

// Looks through sent days of the last 45 days for altered lines. It repeats the two formulas of
// dayFingerprint in memory, so a change to one must be made in the other, or untouched days would
// be marked as changed.
std::vector<std::string> NtmpService::changedDays(std::int64_t branchId, bool single) {
    const std::string cutoff = addDaysIso(today(), -45);
    // Driven by the uploaded days, so a day whose uploaded lines were all deleted is found too.
    const Rows docs = gateway_->query(
        "SELECT * FROM ntmp_docs WHERE branch_id = ? AND status = 'sent' AND sent_max_line > 0 AND doc_date >= ? "
        "ORDER BY doc_date",
        {branchId, cutoff});
    if (docs.empty()) return {};
    // One read of the window's lines, bucketed by day.
    Args args;
    std::string sql = "SELECT " + lineDay() + " AS d, l.id, l.account_id, l.debit, l.credit" + std::string(kLinesFrom) +
                      facilityLines(branchId, single, args) + " AND " + lineDay() + " >= ? AND " + lineDay() +
                      " <= ? ORDER BY l.id";
    // The records are sorted by day, so the first and the last bound the read. Lines of days in
    // between that have no sent record are read but not compared.
    args.push_back(docs.front().text("doc_date"));
    args.push_back(docs.back().text("doc_date"));
    std::map<std::string, std::vector<NtmpKeyLine>> byDay;
    for (const Row& r : gateway_->query(sql, args))
        byDay[r.text("d")].push_back({r.integer("id"), r.integer("account_id"), r.number("debit"),
                                      r.number("credit")});
    std::vector<std::string> out;
    for (const Row& doc : docs) {
        const std::string day = doc.text("doc_date");
        const std::int64_t maxLine = doc.integer("sent_max_line");
        std::vector<NtmpKeyLine> lines;
        for (const NtmpKeyLine& l : byDay[day])
            if (l.id <= maxLine) lines.push_back(l);
        NtmpFingerprint fp;
        fp.count = static_cast<std::int64_t>(lines.size());
        if (doc.integer("sent_key_v") == kNtmpDigestKey) {
            Halalas sum = 0;
            for (const NtmpKeyLine& l : lines) sum += toHalalas(l.debit);
            fp.debit = fromHalalas(sum);
            fp.key = ntmpDigestKey(lines);
        } else {
            double sum = 0;
            for (const NtmpKeyLine& l : lines) {
                sum += l.debit;
                fp.key += l.id * 131 + l.accountId;
            }
            fp.debit = roundToHalalas(sum);
        }
        if (fp.count != doc.integer("sent_lines") ||
            std::llabs(toHalalas(fp.debit) - toHalalas(doc.number("sent_debit"))) > 1 ||
            fp.key != doc.integer("sent_key"))
            out.push_back(day);
    }
    return out;
}

// Leaves sent_max_line and the stored fingerprint alone, so the day can still be compared with
// what was uploaded.
void NtmpService::markChanged(std::int64_t branchId, const std::string& day) {
    gateway_->execute("INSERT OR IGNORE INTO ntmp_docs (branch_id, doc_date) VALUES (?, ?)", {branchId, day});
    gateway_->execute("UPDATE ntmp_docs SET status = 'changed', hold_reason = ? WHERE branch_id = ? AND doc_date = ?",
                      {kNtmpChangedReason, branchId, day});
    audit("ntmp_changed", "عُدِّل بعد الرفع: " + day);
}

// Works through the active facilities one after another. A facility that is not ready is passed
// over and the first such message is kept; a failed day does not stop the next one, but a cut
// connection ends the run.
NtmpRunResult NtmpService::runUpload(const NtmpUploadRequest& request) {
    NtmpRunResult result;
    const auto lock = ntmpUploadLockOf(*gateway_);
    std::unique_lock held(*lock, std::try_to_lock);
    // Does not wait: while another upload on this database holds the lock, the untouched default
    // result is returned.
    if (!held.owns_lock()) return result;
    if (!isNtmpEnabled(settings_)) {
        result.message = kNtmpNotEnabled;
        return result;
    }
    std::vector<NtmpFacility> facilities = activeFacilities();
    if (request.onlyBranch)
        std::erase_if(facilities, [&](const NtmpFacility& f) { return f.branchId != *request.onlyBranch; });
    if (facilities.empty()) {
        result.message = kNtmpNoFacility;
        return result;
    }
    // Has to come before the numbers are loaded below. They are read once for the run, so an
    // account matched later would still hold its days.
    try {
        MinistryMatcher(gateway_).autoMatchNewAccounts();
    } catch (...) {
        // Accounts added since the last mapping stay unmapped; their days are held and say so.
    }
    // Clears numbers_ on every way out, including the early return after a network cut and an
    // exception, so that a later batch does not work with old numbers.
    struct NumbersScope {
        std::optional<std::map<std::int64_t, std::string>>& slot;
        ~NumbersScope() { slot.reset(); }
    } numbersScope{numbers_};
    numbers_ = client_->effectiveAccountNumbers();
    const bool single = isSingleFacility();
    for (NtmpFacility& facility : facilities) {
        const NtmpReadiness ready = client_->checkFacilityReady(facility.branchId);
        if (!ready.ok) {
            if (!result.message) result.message = ready.message;
            continue;
        }
        std::vector<std::string> days;
        if (request.onlyDay) {
            // The requested day must itself be pending, otherwise nothing is sent. Blocked days
            // are let in, and the large limit keeps a long backlog from hiding the day.
            const auto all = pendingDays(facility.branchId, true, 1000000, single);
            if (std::find(all.begin(), all.end(), *request.onlyDay) != all.end()) days.push_back(*request.onlyDay);
        } else {
            days = pendingDays(facility.branchId, request.includeBlocked, request.limitPerFacility, single);
        }
        if (!days.empty()) {
            try {
                facility = client_->recoverFacilityCredentials(facility);
            } catch (const std::exception&) {
                // The card stays as read; its token failure is recorded with the day.
            }
        }
        for (const std::string& day : days) {
            handleDay(facility, day, single, result);
            // Leaving here also skips the remaining facilities and the change check, so the days
            // still waiting do not each collect a failed attempt.
            if (result.networkCut) return result;
        }
        // Runs after the sending. Days that handleDay has just marked no longer have the status
        // 'sent', so they are not found and counted again.
        for (const std::string& day : changedDays(facility.branchId, single)) {
            markChanged(facility.branchId, day);
            ++result.changed;
        }
    }
    return result;
}

// Takes a day through one or two passes. With sent_max_line 100, tried_max_line 120 and lines up
// to 130, the first pass repeats 101 to 120 and, once that is accepted, the second sends 121 to
// 130. Without a pending retry a single pass takes everything above the bound.
void NtmpService::handleDay(NtmpFacility& facility, const std::string& day, bool single, NtmpRunResult& result) {
    const auto row = dayRecord(facility.branchId, day);
    // The bound can be above zero on a day recorded as 'empty', of which nothing was submitted.
    // The submitted_at test below keeps such a day out of the comparison.
    std::int64_t afterLine = row ? row->integer("sent_max_line") : 0;
    // A day the ministry holds lines of: whatever follows goes up only while those lines are as they were.
    if (row && afterLine > 0 && !row->text("submitted_at").empty() && uploadedLinesChanged(*row, single)) {
        // A day already marked is not marked again, which would add another audit entry and count
        // it twice. In both cases nothing is sent.
        if (row->text("status") != "changed") {
            markChanged(facility.branchId, day);
            ++result.changed;
        }
        return;
    }
    // After an unknown outcome the same lines go again first; the ministry answers for them as one batch.
    std::optional<std::int64_t> upTo;
    if (row && row->integer("tried_max_line") > afterLine) upTo = row->integer("tried_max_line");
    for (int pass = 0; pass < 2; ++pass) {
        const NtmpDayBatch batch = buildDayBatch(day, facility, afterLine, single, upTo);
        if (batch.holdReason) {
            recordDayResult(batch, false, single, "held", batch.holdReason);
            ++result.held;
            return;
        }
        if (batch.lines.empty()) {
            // An empty batch is recorded so that the bound passes lines without an amount and the
            // day leaves the pending list. On a second pass without new line ids nothing is
            // written, which keeps the 'sent' record just made.
            if (batch.maxLine > afterLine || !batch.continuation || pass == 0) recordDayResult(batch, false, single, "empty");
            if (!upTo) return;
        } else {
            // Stored before the request goes out. If the answer is lost, the next run finds
            // tried_max_line above sent_max_line and repeats this range instead of mixing in newer
            // lines.
            gateway_->batch(
                {SqlStatement("INSERT OR IGNORE INTO ntmp_docs (branch_id, doc_date) VALUES (?, ?)", {facility.branchId, day}),
                 SqlStatement("UPDATE ntmp_docs SET tried_max_line = ? WHERE branch_id = ? AND doc_date = ?",
                              {batch.maxLine, facility.branchId, day})});
            const int outcome = submitDay(facility, batch, single, result);
            if (outcome < 0) result.networkCut = true;
            // Only an accepted retry goes on to the second pass; a refusal, a failure or an
            // ordinary batch ends the day here.
            if (outcome <= 0 || !upTo) return;
        }
        // The retried lines are settled; lines posted since go as their own continuation.
        const auto after = dayRecord(facility.branchId, day);
        afterLine = after ? after->integer("sent_max_line") : afterLine;
        upTo.reset();
    }
}

// Returns 1 when the batch was accepted, 0 when it was refused or failed, and -1 when the
// connection or the time limit failed. The outcome is recorded and counted here, so the caller
// must not do it again.
int NtmpService::submitDay(NtmpFacility& facility, const NtmpDayBatch& batch, bool single, NtmpRunResult& result) {
    const std::string& day = batch.day;
    const auto body = ledgerBatchBody(batch.lines);
    const auto rereadFacility = [&] {
        gateway_->execute("UPDATE ntmp_facilities SET test_passed = 1 WHERE branch_id = ?", {facility.branchId});
        // The card belongs to the caller, so the days that follow in this run see the passed test
        // and send none of their own. The flag is set by hand to hold even when the card cannot be
        // read again.
        if (auto again = client_->facilityForBranch(facility.branchId)) facility = std::move(*again);
        facility.testPassed = true;
    };
    try {
        if (!facility.testPassed) {
            const NtmpCallResult test = client_->submitLedgerBatch(facility, body, true);
            if (test.ok) {
                rereadFacility();
                audit("ntmp_test", "نجحت دفعة التجربة ليوم " + day);
            } else {
                recordDayResult(batch, true, single, "failed", "دفعة التجربة لم تُقبل: " + test.message, test.retryAfter,
                                test.body, test.statusText, test.requestId);
                audit("ntmp_test", day + ": " + test.message);
                ++result.failed;
                return isTransportFailure(test) ? -1 : 0;
            }
        }
        NtmpCallResult r = client_->submitLedgerBatch(facility, body, false);
        // The ministry can ask for a test although the card says it passed. One test and one
        // repeat are tried. If the test fails, the first refusal stands, and ntmpRefusalStatus
        // makes it 'failed', so the day is tried again later.
        if (!r.ok && r.requiresTest) {
            const NtmpCallResult test = client_->submitLedgerBatch(facility, body, true);
            if (test.ok) {
                rereadFacility();
                r = client_->submitLedgerBatch(facility, body, false);
            }
        }
        if (r.ok) {
            // A duplicate also counts as sent, which is how a retry after a lost answer gets
            // settled. Its message is kept in hold_reason as a note.
            recordDayResult(batch, true, single, "sent",
                            r.duplicate ? std::optional<std::string>(r.message) : std::nullopt, std::nullopt, r.body,
                            r.statusText, r.requestId);
            std::string text = "رُفع " + day + " · " + std::to_string(batch.lineCount()) + " سطراً · " +
                               formatHalalas(toHalalas(batch.debitTotal));
            if (batch.continuation) text += " (تتمّة)";
            if (!r.requestId.empty()) text += " · " + r.requestId;
            audit("ntmp_submit", text);
            ++result.sent;
            return 1;
        }
        recordDayResult(batch, true, single, ntmpRefusalStatus(r), r.message, r.retryAfter, r.body, r.statusText,
                        r.requestId);
        audit("ntmp_reject", day + ": " + r.message + (r.requestId.empty() ? "" : " · " + r.requestId));
        ++result.failed;
        return isTransportFailure(r) ? -1 : 0;
    } catch (const std::exception&) {
        // An error while recording is swallowed, so that one day cannot break off the run. The day
        // still counts as failed, and the next one follows.
        try {
            recordDayResult(batch, true, single, "failed", std::string(kNtmpUnexpected));
        } catch (...) {
        }
        ++result.failed;
        return 0;
    }
}

// Includes held, rejected and waiting failed days. Each facility adds at most 400, so one with 500
// pending days counts as 400.
std::int64_t NtmpService::countPendingDays() {
    if (!isNtmpEnabled(settings_)) return 0;
    const bool single = isSingleFacility();
    std::int64_t n = 0;
    for (const NtmpFacility& f : activeFacilities())
        n += static_cast<std::int64_t>(pendingDays(f.branchId, true, 400, single).size());
    return n;
}

// Both bounds are inclusive, and an empty one is left out. At most 400 rows come back, newest day
// first.
Rows NtmpService::listNtmpDays(const std::string& from, const std::string& to) {
    std::string sql = "SELECT n.*, b.code AS branch_code, b.name AS branch_name FROM ntmp_docs n "
                      "LEFT JOIN branches b ON b.id = n.branch_id";
    std::vector<std::string> conditions;
    Args args;
    if (!from.empty()) {
        conditions.push_back("n.doc_date >= ?");
        args.push_back(from);
    }
    if (!to.empty()) {
        conditions.push_back("n.doc_date <= ?");
        args.push_back(to);
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY n.doc_date DESC, n.branch_id LIMIT ?";
    args.push_back(400);
    return gateway_->query(sql, args);
}

// Lifts the block and runs an upload for this branch and day alone. sent_max_line is kept, so
// lines already uploaded are not sent again, and a submitted day whose uploaded lines still differ
// from their fingerprint is marked as changed once more.
NtmpRunResult NtmpService::resendNtmpDay(std::int64_t branchId, const std::string& day) {
    gateway_->execute("UPDATE ntmp_docs SET status = 'pending', next_try = NULL WHERE branch_id = ? AND doc_date = ?",
                      {branchId, day});
    NtmpUploadRequest request;
    request.includeBlocked = true;
    request.limitPerFacility = 1;
    request.onlyBranch = branchId;
    request.onlyDay = day;
    return runUpload(request);
}

// Explains why nothing was sent, starting from the plainest reason: no lines on finished days,
// then the latest uploaded day, then a general sentence. The start date is mentioned only when one
// is set.
std::string NtmpService::nothingToSendMessage() {
    const std::string start = normalizeDateSetting(getSetting(settings_, "ntmp.start_date"));
    std::string sql = "SELECT COUNT(*)" + std::string(kLinesFrom) + lineDay() + " < ?";
    Args args{today()};
    if (!start.empty()) {
        sql += " AND " + lineDay() + " >= ?";
        args.push_back(start);
    }
    if (queryInt(*gateway_, sql, args) == 0) {
        if (!start.empty())
            return "لا قيود منذ تاريخ بدء الرفع (" + start + ") في أيّامٍ انتهت — قيودُ اليوم تُرفع بعد انتهائه";
        return "لا قيود في أيّامٍ انتهت — قيودُ اليوم تُرفع بعد انتهائه";
    }
    const auto last = queryScalar(*gateway_, "SELECT MAX(doc_date) AS d FROM ntmp_docs WHERE status = 'sent'");
    const std::string text = last ? last->toText() : std::string();
    if (!text.empty()) return "كل الأيام مرفوعة — آخرها " + text;
    return "لا يومَ ينتظر الرفع";
}

}  // namespace tesvar
