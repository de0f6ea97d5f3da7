#pragma once
// Instalment plans: a customer pays an amount, usually the unpaid part of a sales invoice, in instalments
// due at fixed month intervals. The records, their derived figures and the schedule rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/money.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

struct Instalment {
    std::optional<std::int64_t> id;
    std::int64_t number = 0;
    std::string due_date;  // "yyyy-MM-dd"
    double amount = 0;
    double paid = 0;
    std::optional<std::string> paid_date;
    std::optional<std::string> note;

    // amount − paid, kept within 0 … amount.
    double remaining() const;
    bool settled() const { return !exceedsAmount(remaining(), 0); }  // nothing left to the halala
    // Not settled and due before `today` ("yyyy-MM-dd", the local date): one rule for the badges and the
    // counts, so the two never disagree.
    bool late(std::string_view today) const;
    // "مسدَّد", "مسدَّد جزئياً", "متأخر" or "مستحق".
    std::string statusLabel(std::string_view today) const;
    bool operator==(const Instalment&) const = default;
};

Instalment instalmentFromRow(const Row& row);

struct InstalmentPlan {
    std::optional<std::int64_t> id;
    std::string doc_no;
    std::optional<std::int64_t> invoice_id;
    std::optional<std::int64_t> partner_id;
    std::string start_date;
    std::int64_t count = 1;
    std::int64_t every_months = 1;
    double down_payment = 0;
    double total = 0;
    std::optional<std::string> notes;
    std::vector<Instalment> instalments;

    // total − down payment, kept within 0 … total, worked exactly and rounded once to the halala.
    double financed() const;
    double paid() const;
    double remaining() const;
    bool settled() const { return !exceedsAmount(remaining(), 0); }  // nothing left to the halala
};

// What a plan finances in halalas: total − down payment on their exact values (2 197.115 − 270.84 is exactly
// 1 926.275), rounded once (1 926.28), kept within 0 … total.
Halalas financedHalalas(double total, double downPayment);

// count instalments, `everyMonths` apart from `firstDue`, splitting `financed` in halalas: all take the equal
// share cut down to the halala and the last takes what is left, so they sum exactly and differ by at most
// the remainder. A day beyond a month's length carries into the next month (31 January + 1 month is 3 March
// in a common year). Empty for count < 1, financed ≤ 0 or an unreadable first date.
std::vector<Instalment> buildInstalmentSchedule(std::int64_t count, std::int64_t everyMonths, std::string_view firstDue,
                                                double financed);

}  // namespace tesvar
