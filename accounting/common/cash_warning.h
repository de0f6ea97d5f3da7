#pragma once
// The warning before a save takes a cash or bank account below zero. Every journal writer (vouchers and manual
// journals, the generated journals of HR and the other modules, the journals of trade documents) hands its
// final lines to checkCashBelowZero before it writes: a box the lines credit, whose balance would end under
// zero, gives the warning in the same words, and a context that asks first stops the save with it. Nothing is
// refused for good: a box may go below zero when the user means it (money came in that is not yet entered).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/money.h"

namespace tesvar {

class DataGateway;
struct ServiceContext;

// A save that would take a cash or bank account below zero while its context asked to be told first: the
// message is the warning alone. The caller asks the user and, told to go on, saves again with the shortfall
// accepted; nothing was written.
class CashBelowZeroError : public ValidationError {
public:
    explicit CashBelowZeroError(const std::string& message) : UserError(message), ValidationError(message) {}
};

// The ledger balance of the account (debits less credits of every line), rounded to halalas.
double cashAccountBalance(DataGateway& gateway, std::int64_t accountId);

// "رصيد الحساب B لا يكفي: يصير بعد الصرف A — تأكّد من الحساب قبل الصرف" when paying leaves the balance below
// zero; none when it stays at or above zero.
std::optional<std::string> cashBelowZeroWarning(double balance, double paying);

// The question the screens ask with it, and its title: the account may be a box or a bank, so the title
// names neither.
inline constexpr const char* kCashBelowZeroQuestion = " — أتابع الصرف؟";
inline constexpr const char* kCashBelowZeroTitle = "رصيد الحساب لا يكفي";

// One line of a journal about to be written.
struct CashCheckLine {
    std::int64_t accountId = 0;
    Halalas debit = 0;
    Halalas credit = 0;
};

// The warning of the lines: for each cash or bank account (code 131x / 132x) they credit on balance more than
// the replaced journal did, the warning of its balance less that increase, one line per account, in account
// order; none when no box ends below zero. The replaced journal is the one the save rewrites (an edited
// voucher): what it already paid out is in the balance and is not paid twice.
std::optional<std::string> cashBelowZeroOfLines(DataGateway& gateway, const std::vector<CashCheckLine>& lines,
                                                std::optional<std::int64_t> replacedJournalId = std::nullopt);

// The one check of the writers: throws CashBelowZeroError with the warning when the context asks before a
// cash box goes below zero; reads nothing when it does not.
void checkCashBelowZero(DataGateway& gateway, const ServiceContext& context, const std::vector<CashCheckLine>& lines,
                        std::optional<std::int64_t> replacedJournalId = std::nullopt);

}  // namespace tesvar
