#pragma once
// The warning before a payment takes a cash or bank account below zero: every save that pays out of a box
// (salaries, a loan, an asset bought, a refund) reads the box's balance, and when the payment would leave it
// under zero says so in the same words and asks before it goes on. Nothing is refused: a box may go below
// zero when the user means it (money came in that is not yet entered).

#include <cstdint>
#include <optional>
#include <string>

namespace tesvar {

class DataGateway;

// The ledger balance of the account (debits less credits of every line), rounded to halalas.
double cashAccountBalance(DataGateway& gateway, std::int64_t accountId);

// "رصيد الحساب B لا يكفي: يصير بعد الصرف A — تأكّد من الحساب قبل الصرف" when paying leaves the balance below
// zero; none when it stays at or above zero.
std::optional<std::string> cashBelowZeroWarning(double balance, double paying);

// The question the screens ask with it.
inline constexpr const char* kCashBelowZeroQuestion = " — أتابع الصرف؟";

}  // namespace tesvar
