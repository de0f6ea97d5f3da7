#pragma once
// A new company file made from the open one: the next fiscal year's file, or a file for a new branch or
// activity. Both start with the master data of the open file and none of its documents.
//
// The copy is taken through SQLite from the open database while it stays open (other devices of a shared
// folder may go on writing: the copy is one consistent moment, and what they write later stays in the ended
// file), into a new 0600 file beside the target. It is checked, emptied of every document-bound table of one
// list, given its opening journal, stock and cost layers in one transaction, and only then renamed to the
// target without ever replacing a file. The ended file's own part of a year roll-over (the closing-stock
// journal and the lock date) is one transaction committed only after the new file is in place: a roll-over that
// fails anywhere leaves the ended file as it was and no new file.
//
// Ids keep rising in the new file (the tables count on AUTOINCREMENT, whose counters travel with the copy), so
// a record kept from the ended year never names a document of the new one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

namespace new_file_texts {
inline constexpr const char* kNotForLinked = "الملف الجديد متاح للملفات المحلية والمشتركة";
inline constexpr const char* kNoFilesRight = "لا تملك صلاحية إدارة قائمة الملفات";
inline constexpr const char* kNoCapital = "حساب رأس المال غير موجود";
inline constexpr const char* kYearOpening = "أرصدة افتتاحية — ترحيل السنة";
inline constexpr const char* kBranchOpening = "أرصدة افتتاحية — ملف جديد";
inline constexpr const char* kOpeningLine = "رصيد افتتاحي";
inline constexpr const char* kRoundingLine = "فرق تقريب الأرصدة";
inline constexpr const char* kCopyDamaged = "نسخة القاعدة تالفة — لم يُنشأ الملف الجديد";
}  // namespace new_file_texts

// "ملف السنة " + year + " موجود مسبقاً: " + path
std::string yearFileExistsMessage(std::int64_t year, const std::string& path);
// "يوجد ملف بهذا المسار: " + path
std::string fileExistsMessage(const std::string& path);
// "توجد N فاتورة إلكترونية لم تُرسل بعد — أرسلها قبل ترحيل السنة"
std::string unsentEInvoicesMessage(std::int64_t count);
// "توجد N حركة بعد نهاية السنة — أقفل السنة في ملفها من أدوات الصيانة"
std::string movementsAfterEndMessage(std::int64_t count);

// The switches of a branch or activity file.
struct NewFileOptions {
    bool copyPartners = true;   // "العملاء والموردون (بلا أرصدتهم)"
    bool copyUsers = true;      // "المستخدمون وصلاحياتهم"
    bool carryBalances = false; // "أرصدة الحسابات كقيد افتتاحي"
    bool carryStock = false;    // "كميات المخزون كرصيد افتتاحي"
};

enum class NewFileKind { fiscalYear, branch };

// The tables a new file starts without, in the order they are emptied: the documents, their lines and
// everything that points at them. The year file keeps the last e-invoice of each unit and the serials in
// stock (see clearCopiedFile).
const std::vector<std::string_view>& documentBoundTables();
// The tables with an invoice or journal link that a new file keeps, each with why.
const std::vector<std::pair<std::string_view, std::string_view>>& keptLinkedTables();

struct CarriedBalances {
    double result = 0;                                        // the year's result, positive = profit
    std::vector<std::pair<std::int64_t, double>> balances;    // (account, debit less credit), in code order
};

struct StockRowToCarry {
    std::int64_t itemId = 0;
    std::int64_t warehouseId = 0;
    double qty = 0;
    double avgCost = 0;
};

struct OpeningJournal {
    std::optional<std::int64_t> journalId;  // none when nothing was carried
    std::int64_t lines = 0;
    double total = 0;                        // debit = credit
    double roundingResidue = 0;              // booked to capital on its own line, 0 when none
};

// Steps a test may make fail, to see that a failure anywhere leaves nothing behind.
using FailurePoint = std::function<void(std::string_view step)>;

// The work on one database: the open file before the copy, the copy after it.
class NewFileService {
public:
    NewFileService(DataGateway* gateway, LedgerContext context);

    // Every account's debit less credit over all lines; income categories (revenue, expense, trading,
    // closing) make up the result, the others whose balance is a halala or more either way are carried. Journals matching
    // `skipSource` at `skipDate` are left out (the closing-stock journal that the roll-over replaces).
    CarriedBalances balancesToCarry(std::string_view skipSource = {}, std::string_view skipDate = {});
    std::vector<StockRowToCarry> stockRowsToCarry();
    std::optional<std::int64_t> userToKeep();
    // Empties the document-bound tables, then applies the kind's rules and the switches.
    void clearCopiedFile(NewFileKind kind, const NewFileOptions& options, std::optional<std::int64_t> userId);
    // Each balance rounded to halalas, the result to capital, a residue below 1.00 to capital on its own line;
    // ValidationError without the capital account where one is needed, or with a larger residue (listing the
    // unbalanced journals of `source`, the ended file). Written only when something is carried.
    OpeningJournal writeOpeningJournal(const CarriedBalances& carried, const std::string& capitalCode,
                                       const std::string& date, const std::string& description,
                                       DataGateway* source = nullptr);
    // One opening move per row; with FIFO costing one opening layer per row with stock.
    std::int64_t writeOpeningStock(const std::vector<StockRowToCarry>& rows, const std::string& date);

private:
    DataGateway* gateway_;
    LedgerContext context_;
};

// The doc numbers of the journals whose lines differ by half a halala or more, in id order.
std::vector<std::string> unbalancedJournalNumbers(DataGateway& gateway);

// The last day of the fiscal year before the one starting in `newYear`, from company.fiscal_start: the day
// before newYear-MM-DD, 31 December of the year before when the start is unset, unreadable or 1 January.
std::string fiscalYearEndBefore(std::int64_t newYear, const std::string& fiscalStart);
std::string fiscalYearStart(std::int64_t newYear, const std::string& fiscalStart);

struct YearRollover {
    std::string path;
    std::int64_t newYear = 0;
    bool lockEndedYear = true;
    std::optional<std::int64_t> userId;
};

struct NewFileResult {
    std::string path;
    std::string endDate;       // the ended year's last day (year file)
    std::string startDate;     // the opening's date
    OpeningJournal opening;
    std::int64_t stockMoves = 0;
};

// The next fiscal year's file from the open database. Needs files.manage, journals.edit and settings.edit.
// Refused before any change when the target exists, when e-invoices wait to be sent, when the open file
// holds journals or invoices after the ended year's last day, and in the opening's checks.
NewFileResult createYearFile(DataGateway& open, const LedgerContext& context, const YearRollover& request,
                             const FailurePoint& failAt = {});

// A branch or activity file from the open database (files.manage; journals.edit too when balances are
// carried). It onboards its own e-invoicing unit: no certificates and no sealed settings travel.
NewFileResult createCompanyFile(DataGateway& open, const LedgerContext& context, const std::string& path,
                                const NewFileOptions& options, std::optional<std::int64_t> userId,
                                const std::string& today, const FailurePoint& failAt = {});

// Takes the consistent copy of the open database into a new 0600 file beside `target`, checks it and
// returns its path; the caller renames it into place with placeNewFile. Fails with DbException; no file stays.
std::string snapshotBeside(DataGateway& open, const std::string& target, const FailurePoint& failAt = {});
// Renames `from` to `target` only when nothing is at `target` (std::system_error otherwise).
void placeNewFile(const std::string& from, const std::string& target);

}  // namespace tesvar
