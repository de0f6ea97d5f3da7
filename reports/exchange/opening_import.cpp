/*
 * Turns the opening amounts of imported records into an ordinary balanced journal, and tells
 * beforehand why that could not be done. Amounts stay whole halalas through every sum and
 * comparison and become ledger amounts when a line is filled, so no rounding difference can upset
 * the balance. A new partner's balance takes the same posting path as a list of accounts, as a
 * list of one. The refusal test writes nothing, so it can run before the first record is created,
 * while posting needs accounts that already exist.
 */
#include "reports/exchange/opening_import.h"

#include "accounting/common/lock_date.h"
#include "core/format/exact_amount.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/opening_balances.h"
#include "accounting/ledger/account_service.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

std::optional<std::int64_t> postImportedOpeningBalances(DataGateway& gateway, const LedgerContext& context,
                                                        std::optional<std::int64_t> userId, const std::string& today,
                                                        const std::vector<OpeningBalanceEntry>& entries,
                                                        std::vector<std::string>& log) {
    if (entries.empty()) return std::nullopt;
    AccountService accounts(&gateway, context);
    // Looked up before any line is built: without this account the whole posting is given up with
    // one log line, and nothing is saved in part.
    const std::optional<std::int64_t> openingAccount = findOpeningBalanceAccount(accounts, context);
    if (!openingAccount) {
        log.emplace_back(kNoOpeningBalancesAccountLog);
        return std::nullopt;
    }
    JournalVoucher voucher;
    voucher.doc_date = today;
    voucher.description = std::string(kImportedOpeningDescription);
    voucher.source_type = "opening";
    voucher.rate = 1;
    voucher.branch_id = context.currentBranchId();
    Halalas net = 0;  // debits less credits, as the ledger stores them
    for (const OpeningBalanceEntry& entry : entries) {
        const std::string description = std::string(kImportedOpeningLinePrefix) + entry.name;
        // The two sides are tested separately, so an entry with both amounts gives two lines and
        // one with neither gives none. A negative amount is passed over like zero.
        if (entry.debit > 0) {
            voucher.lines.push_back({.account_id = entry.accountId, .description = description, .debit = fromHalalas(entry.debit)});
            net += entry.debit;
        }
        if (entry.credit > 0) {
            voucher.lines.push_back({.account_id = entry.accountId, .description = description, .credit = fromHalalas(entry.credit)});
            net -= entry.credit;
        }
    }
    if (voucher.lines.empty()) return std::nullopt;
    // The balancing line takes the side that is short. Debits of 150000 halalas and credits of
    // 100000 leave net at 50000, so it credits 50000; the reverse leaves -50000 and it debits
    // 50000. At zero no line is added.
    if (net != 0) {
        JournalVoucherLine balancing{.account_id = *openingAccount, .description = std::string(kImportedOpeningBalancingLine)};
        if (net < 0) balancing.debit = fromHalalas(-net);
        else balancing.credit = fromHalalas(net);
        voucher.lines.push_back(std::move(balancing));
    }
    JournalService journals(&gateway, context);
    return journals.saveJournalVoucher(voucher, userId);
}

std::optional<std::int64_t> postPartnerOpeningBalance(DataGateway& gateway, const LedgerContext& context,
                                                      std::optional<std::int64_t> userId, const std::string& today,
                                                      const std::string& name, std::int64_t partnerId, Halalas debit,
                                                      Halalas credit, std::vector<std::string>& log) {
    if (!(debit > 0) && !(credit > 0)) return std::nullopt;
    // The account is read back from the stored partner, so the partner must be saved before this
    // is called, and the read must be able to see that save.
    const Rows rows = gateway.query("SELECT account_id FROM partners WHERE id = ?", {partnerId});
    if (rows.empty() || rows.front()["account_id"].isNull()) {
        log.push_back("«" + name + "»: لا حساب للطرف — لم يُسجَّل الرصيد الافتتاحي");
        return std::nullopt;
    }
    const std::int64_t accountId = rows.front().integer("account_id");
    return postImportedOpeningBalances(gateway, context, userId, today, {{accountId, debit, credit, name}}, log);
}

// Comparing with the room left, not with the sum, means a sum that is too large is never computed
// and cannot overflow. This holds while the total is between 0 and the limit, as it is when it
// starts at 0 and grows by amounts that are not negative.
bool addOpeningAmount(Halalas& total, Halalas amount) {
    if (amount > kLargestAmountHalalas - total) return false;
    total += amount;
    return true;
}

// The first reason found is the one returned, with both totals added to its text so the user can
// compare them with the file. Nothing to post passes before the permission is asked, so a file
// without openings needs no journal right.
std::optional<std::string> importedOpeningsRefusal(DataGateway& gateway, const LedgerContext& context,
                                                   const std::string& today, Halalas totalDebit, Halalas totalCredit) {
    if (totalDebit == 0 && totalCredit == 0) return std::nullopt;
    const std::string totals = " (مدين " + formatHalalas(totalDebit) + "، دائن " + formatHalalas(totalCredit) + ")";
    if (!context.allowed("journals.edit"))
        return "أرصدة الملف الافتتاحية تحتاج صلاحية القيود — لم يُستورد شيء" + totals;
    // Today is the date to test because the journal is dated today, whatever dates the file's
    // records carry.
    if (isDateLocked(context.settingOr("system.lock_date"), today))
        return "تاريخ اليوم ضمن فترة مثبّتة — لا تُسجَّل أرصدة الملف الافتتاحية ولم يُستورد شيء" + totals;
    if (totalDebit != totalCredit) {
        AccountService accounts(&gateway, context);
        if (!findOpeningBalanceAccount(accounts, context))
            return "أرصدة الملف الافتتاحية غير متوازنة ولا يوجد حساب «الأرصدة الافتتاحية» يأخذ الفرق — لم يُستورد شيء" + totals;
    }
    return std::nullopt;
}

}  // namespace tesvar
