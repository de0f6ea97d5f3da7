/*
 * Seeds a company in the constructor, then gives tests writers for the ledger and readers for what
 * an upload left behind. A test adds entries with sale(), or with journal() and then line(), which
 * needs the journal's id. It sets the wall clock, runs what service() returns, and reads the
 * outcome from the database with doc(), status() and audits(), or from the fake ministry with
 * held(). Everything shares the db, settings and ministry of the base class.
 */
#pragma once
// A company with one hotel branch, three mapped accounts (the worked example's 7 → 1101, 40 → 4101,
// 33 → 2201), a usable facility card F-1 on the fake ministry, and a wall clock the test moves: what the
// upload engine's tests start from. Journals and lines are written directly, with the ids a test names.

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "tourism/ntmp/ntmp_service.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar::testing {

// The local moment of a date and time.
inline std::chrono::system_clock::time_point localMoment(int year, int month, int day, int hour = 10, int minute = 0) {
    std::tm t{};
    // tm counts years from 1900 and months from 0, so 2025-03-20 becomes 125, 2, 20.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // -1 lets mktime work out whether summer time applies; a fixed 0 could move the result by an
    // hour in zones that have it.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Services and options made here call back into this object for the time, so it must outlive them
// and stay where it is.
struct UploadCompany : NtmpCompany {
    // Starts at 10:00 local time and is read afresh at each clock call, so assigning it moves the
    // time for services already made.
    std::chrono::system_clock::time_point wall = localMoment(2025, 3, 20);

    explicit UploadCompany(bool withCard = true) {
        // Clears the branches already there, so branch 1, the default of the helpers below, is the
        // only one.
        db->execute("DELETE FROM branches");
        db->execute("INSERT INTO branches (id, code, name, is_active) VALUES (1, 'B1', 'الفندق', 1)");
        account(7, "1101", "الصندوق", "1101");
        account(40, "4101", "إيراد الغرف", "4101");
        account(33, "2201", "ضريبة المخرجات", "2201");
        if (withCard) card(1, "F-1", "S3cr3t");
    }
    // An empty number leaves the account unmapped, for tests that need one. A given number
    // replaces any mapping already stored for the id.
    void account(std::int64_t id, const std::string& code, const std::string& name, const std::string& number = {}) {
        db->execute("INSERT INTO accounts (id, code, name) VALUES (?, ?, ?)", {id, code, name});
        if (!number.empty())
            db->execute("INSERT OR REPLACE INTO ntmp_map (account_id, account_number) VALUES (?, ?)", {id, number});
    }
    NtmpServiceOptions serviceOptions() {
        NtmpServiceOptions o;
        o.client = options();
        o.clock = [this] { return wall; };
        return o;
    }
    // Without a gateway the company's own database is used. A test can pass another, which then
    // serves both the service and its client; requestLimit goes to that client.
    std::unique_ptr<NtmpService> service(std::shared_ptr<DataGateway> gateway = nullptr,
                                         std::chrono::milliseconds requestLimit = std::chrono::seconds(20)) {
        auto gw = gateway ? gateway : std::static_pointer_cast<DataGateway>(db);
        return std::make_unique<NtmpService>(gw, settings, std::make_unique<NtmpClient>(gw, settings, options(requestLimit)),
                                             serviceOptions());
    }
    // Empty description and createdAt are stored as NULL, not as empty text. The returned value is
    // the new journal's id, which line() takes.
    std::int64_t journal(const std::string& day, const std::string& docNo = "J-1", const std::string& createdAt = "",
                         const std::string& description = "", std::int64_t branch = 1,
                         const std::string& source = "manual") {
        return db->execute("INSERT INTO journals (doc_no, doc_date, description, created_at, branch_id, source_type) "
                           "VALUES (?, ?, ?, ?, ?, ?)",
                           {docNo, day, description.empty() ? Value() : Value(description),
                            createdAt.empty() ? Value() : Value(createdAt), branch, source});
    }
    // The line's id is chosen by the caller, so a test can predict it. An empty lineDay becomes
    // NULL, while branch 0 is written as it is.
    void line(std::int64_t journal, std::int64_t id, std::int64_t account, double debit, double credit,
              const std::string& description = "", int lineNo = 1, const std::string& lineDay = "",
              std::int64_t branch = 0) {
        db->execute("INSERT INTO journal_lines (id, journal_id, line_no, account_id, debit, credit, description, doc_date, "
                    "branch_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, journal, lineNo, account, debit, credit, description.empty() ? Value() : Value(description),
                     lineDay.empty() ? Value() : Value(lineDay), branch});
    }
    // A balanced sale of `amount` plus 15 % tax on the day: three lines with the given first id.
    std::int64_t sale(const std::string& day, std::int64_t firstId, double amount = 100) {
        const std::int64_t j = journal(day, "S-" + std::to_string(firstId));
        line(j, firstId, 7, amount * 1.15, 0, "", 1);
        line(j, firstId + 1, 40, 0, amount, "", 2);
        line(j, firstId + 2, 33, 0, amount * 0.15, "", 3);
        return j;
    }
    // A day without a document gives an empty Row, so callers need no null check.
    Row doc(const std::string& day, std::int64_t branch = 1) {
        const Rows rows = db->query("SELECT * FROM ntmp_docs WHERE branch_id = ? AND doc_date = ?", {branch, day});
        return rows.empty() ? Row() : rows.front();
    }
    std::string status(const std::string& day, std::int64_t branch = 1) { return doc(day, branch).text("status"); }
    // The facilityLedgerIds the ministry holds for F-1, in the order it took them.
    std::vector<std::string> held() {
        std::vector<std::string> out;
        for (const FakeLedgerLine& l : ministry.ledger("F-1")) out.push_back(l.facilityLedgerId);
        return out;
    }
    std::vector<std::string> audits(const std::string& action) {
        std::vector<std::string> out;
        // Ordered by id, so a test can compare the whole list in the order the entries were
        // written.
        for (const Row& r : db->query("SELECT details FROM audit_log WHERE action = ? ORDER BY id", {action}))
            out.push_back(r.text("details"));
        return out;
    }
};

}  // namespace tesvar::testing
