#pragma once
// A journal as people and modules edit it: a header and its lines. The journal service stores it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

struct JournalVoucherLine {
    std::optional<std::int64_t> account_id;
    std::string account_code;  // for display only
    std::string account_name;  // for display only
    std::string description;
    double debit = 0;
    double credit = 0;
    std::optional<std::int64_t> cost_center_id;
    std::optional<std::int64_t> partner_id;
    std::optional<std::int64_t> branch_id;
};

struct JournalVoucher {
    std::optional<std::int64_t> id;  // none or 0: not saved yet
    std::string doc_no;              // empty: the next number of "journal"
    std::optional<std::string> ref_no;
    std::optional<std::string> entry_no;
    std::string doc_date;
    std::string description;
    std::string source_type = "manual";
    std::optional<std::int64_t> branch_id;
    std::optional<std::int64_t> shift_id;
    std::optional<std::int64_t> currency_id;
    double rate = 1.0;
    std::vector<JournalVoucherLine> lines;
};

// A new voucher: today's date, source type "manual", rate 1.
JournalVoucher initJournalVoucher();

// Lines with an account and a debit or credit other than zero.
std::vector<JournalVoucherLine> journalValidLines(const JournalVoucher& voucher);
double journalTotalDebit(const JournalVoucher& voucher);
double journalTotalCredit(const JournalVoucher& voucher);
// Total debit minus total credit.
double journalImbalance(const JournalVoucher& voucher);
// The imbalance of the amounts as typed (each read as the decimal it was written as) rounds to no halala:
// out by 0.004999 is balanced, by 0.005 (a halala under the one rounding rule) is not.
bool isJournalBalanced(const JournalVoucher& voucher);
// The imbalance of the valid lines as the ledger will store them: each amount rounded to halalas, then the
// debits less the credits. The journal editor balances and tests with it, so a balancing line it adds always
// closes the journal it saves.
std::int64_t journalImbalanceHalalas(const JournalVoucher& voucher);

bool isCashVoucherKind(std::string_view sourceType);

}  // namespace tesvar
