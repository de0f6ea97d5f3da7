/*
 * Finds damage in the stored data with SELECT statements sent through a data gateway, and turns
 * the rows into screen cells, a printout or warning lines. IntegrityCheckQueries holds the gateway
 * and runs three of the statements; runIntegrityQueries adds the fourth, for journals within the
 * margin. newIntegrityFindings compares two results by text keys built from their rows.
 * IntegrityCheckState keeps the last findings, filled either by run or by gatewayToCheck followed
 * later by apply, and its cell and printout methods read only what is stored there.
 */
#include "accounting/migration/integrity_check.h"

#include <set>

#include "accounting/posting/trade_document.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

// A stock balance that differs from its moves by 0.0001 or less (a quantity, not money) is what binary sums
// leave of whole units, not damage.
constexpr const char* kStockSql =
    "SELECT i.code, i.name, w.name AS warehouse, s.qty AS stock_qty, COALESCE(m.moved,0) AS moved_qty, (s.qty - "
    "COALESCE(m.moved,0)) AS diff FROM stock s JOIN items i ON i.id = s.item_id JOIN warehouses w ON w.id = s.warehouse_id "
    "LEFT JOIN (SELECT item_id, warehouse_id, SUM(qty_in - qty_out) AS moved FROM stock_moves GROUP BY item_id, "
    "warehouse_id) m ON m.item_id = s.item_id AND m.warehouse_id = s.warehouse_id WHERE ABS(s.qty - COALESCE(m.moved,0)) > "
    "0.0001";
// Rows without a number are left out, or they would group together as one large duplicate. The
// grouping includes the kind, so number 7 in two kinds is no clash. The list, and so each count
// taken from it, stops at 300. The separator between the dates is the one twoLines splits on, so
// the two must change together.
constexpr const char* kDuplicatesSql =
    "SELECT kind, doc_no, COUNT(*) AS n,  GROUP_CONCAT(doc_date, ' · ') AS dates,  MIN(id) AS first_id, MAX(id) AS "
    "last_id FROM invoices WHERE COALESCE(doc_no, '') <> '' GROUP BY kind, doc_no HAVING COUNT(*) > 1 ORDER BY kind, "
    "doc_no LIMIT 300";
// A journal is listed as damage when its sides differ by more than five halalas, a margin this check keeps
// on purpose; the maintenance check of the journals lists every journal out by a halala.
constexpr const char* kJournalsSql =
    "SELECT j.doc_no, j.doc_date, j.description, COALESCE(SUM(jl.debit),0) AS d, COALESCE(SUM(jl.credit),0) AS c FROM "
    "journals j LEFT JOIN journal_lines jl ON jl.journal_id = j.id GROUP BY j.id, j.doc_no, j.doc_date, j.description "
    "HAVING ABS(COALESCE(SUM(jl.debit),0) - COALESCE(SUM(jl.credit),0)) > 0.05";

// The journals whose sides differ by a halala or more but not by more than the margin above.
std::string journalsWithinMarginSql() {
    // Built once, on the first call. The upper bound compares the same raw expression as
    // kJournalsSql, so a journal falls into one of the two lists at most: sides of 100.00 and
    // 99.97 differ by 0.03 and land here, sides of 100.00 and 99.90 land there.
    static const std::string sql =
        "SELECT j.doc_no, j.doc_date, j.description, COALESCE(SUM(jl.debit),0) AS d, COALESCE(SUM(jl.credit),0) AS c FROM "
        "journals j LEFT JOIN journal_lines jl ON jl.journal_id = j.id GROUP BY j.id, j.doc_no, j.doc_date, j.description "
        "HAVING " + sqlRoundedAmount("ABS(COALESCE(SUM(jl.debit),0) - COALESCE(SUM(jl.credit),0))") + " >= 0.01 "
        "AND ABS(COALESCE(SUM(jl.debit),0) - COALESCE(SUM(jl.credit),0)) <= 0.05";
    return sql;
}

// Used for table cells only; the printout and the warning lines carry the stored text.
std::string shown(const std::string& text) { return uiLanguage() == "en" ? translateToEnglish(text) : text; }

// At most two lines of dates, the rest cut with an ellipsis.
std::string twoLines(const std::string& dates) {
    const std::string sep = " · ";
    std::size_t at = 0;
    int parts = 0;
    while ((at = dates.find(sep, at)) != std::string::npos) {
        if (++parts == 4) return dates.substr(0, at) + "…";
        at += sep.size();
    }
    std::string out = dates;
    // Two dates per line.
    std::size_t second = dates.find(sep);
    // Looks for the second separator, where the line break goes: "A · B · C" becomes "A · B" above
    // "C". With one or two dates there is none, and the text stays as it came.
    if (second != std::string::npos) second = dates.find(sep, second + sep.size());
    if (second != std::string::npos) out = dates.substr(0, second) + "\n" + dates.substr(second + sep.size());
    return out;
}

}  // namespace

// gateway_ is read from owned_, so owned_ must stay declared first in the class: members are
// initialised in the order of declaration.
IntegrityCheckQueries::IntegrityCheckQueries(std::shared_ptr<DataGateway> gateway)
    : owned_(std::move(gateway)), gateway_(owned_.get()) {
    if (!gateway_) throw DbException(std::string(kNoDatabaseMessage));
}
// owned_ stays empty here, so the caller must keep the gateway alive for as long as this object is
// used.
IntegrityCheckQueries::IntegrityCheckQueries(DataGateway& gateway) : gateway_(&gateway) {}

Rows IntegrityCheckQueries::queryStockBalanceDifferences() { return gateway_->query(kStockSql); }
Rows IntegrityCheckQueries::queryDuplicateDocumentNumbers() { return gateway_->query(kDuplicatesSql); }
Rows IntegrityCheckQueries::queryUnbalancedJournals() { return gateway_->query(kJournalsSql); }

// All the queries go through the one gateway passed in. If any of them throws, the caller gets no
// partial findings.
IntegrityFindings runIntegrityQueries(DataGateway& gateway) {
    IntegrityCheckQueries service(gateway);
    IntegrityFindings f;
    f.duplicateNumbers = service.queryDuplicateDocumentNumbers();
    f.stockDifferences = service.queryStockBalanceDifferences();
    f.unbalancedJournals = service.queryUnbalancedJournals();
    // Only this function fills the fourth list; IntegrityCheckState::run leaves it empty.
    f.slightlyUnbalancedJournals = gateway.query(journalsWithinMarginSql());
    return f;
}

// The keys hold the measured figures as well as the names, so a known fault whose size changed
// counts as new: a stock difference of 2 before and 5 after is reported with 5. Findings that
// disappeared are not mentioned.
std::vector<std::string> newIntegrityFindings(const IntegrityFindings& before, const IntegrityFindings& after) {
    std::vector<std::string> out;
    const auto keys = [](const Rows& rows, auto key) {
        std::set<std::string> s;
        for (const Row& r : rows) s.insert(key(r));
        return s;
    };
    const auto stockKey = [](const Row& r) { return r.text("code") + "|" + r.text("warehouse") + "|" + formatNumberTrimmed(r["diff"]); };
    const auto journalKey = [](const Row& r) {
        return r.text("doc_no") + "|" + r.text("doc_date") + "|" + formatAmount(r["d"]) + "|" + formatAmount(r["c"]);
    };
    // The count is part of the key, so a number used twice before and three times after is listed
    // again.
    const auto duplicateKey = [](const Row& r) { return r.text("kind") + "|" + r.text("doc_no") + "|" + r.text("n"); };
    const auto old1 = keys(before.stockDifferences, stockKey);
    for (const Row& r : after.stockDifferences)
        if (!old1.count(stockKey(r)))
            out.push_back("رصيد لا يطابق حركاته: " + r.text("name") + " — " + r.text("warehouse") + " (" + formatNumberTrimmed(r["diff"]) + ")");
    // Each journal list is compared with its own earlier list. A journal that moves from one list
    // to the other is therefore reported, as when its gap grows from 0.03 to 0.10. The pairs hold
    // pointers, which avoids copying the rows.
    for (const auto& [was, now] : {std::pair{&before.unbalancedJournals, &after.unbalancedJournals},
                                   std::pair{&before.slightlyUnbalancedJournals, &after.slightlyUnbalancedJournals}}) {
        const auto old2 = keys(*was, journalKey);
        for (const Row& r : *now)
            if (!old2.count(journalKey(r)))
                out.push_back("قيد غير متوازن: " + r.text("doc_no") + " (" + formatAmount(r["d"]) + " / " + formatAmount(r["c"]) + ")");
    }
    const auto old3 = keys(before.duplicateNumbers, duplicateKey);
    for (const Row& r : after.duplicateNumbers)
        if (!old3.count(duplicateKey(r)))
            out.push_back("رقم مستند مكرّر: " + documentKindTitle(r.text("kind")) + " " + r.text("doc_no") + " (" + r.text("n") + ")");
    return out;
}

IntegrityCheckState::IntegrityCheckState(Services services) : services_(std::move(services)) {}

void IntegrityCheckState::run() {
    // The service is made on the first run and kept, so later runs use the same gateway. If the
    // constructor throws for lack of a gateway, service_ stays empty and the next run asks again.
    if (!service_) {
        auto gateway = services_.gateway ? services_.gateway() : nullptr;
        service_ = std::make_unique<IntegrityCheckQueries>(std::move(gateway));
    }
    // All three before anything is stored: a failing query keeps the earlier lists whole.
    IntegrityFindings f;
    f.duplicateNumbers = service_->queryDuplicateDocumentNumbers();
    f.stockDifferences = service_->queryStockBalanceDifferences();
    f.unbalancedJournals = service_->queryUnbalancedJournals();
    findings_ = std::move(f);
    hasRun_ = true;
}

// Asks for the gateway on every call, without touching service_. The returned shared pointer keeps
// it alive while another thread queries it.
std::shared_ptr<DataGateway> IntegrityCheckState::gatewayToCheck() const {
    auto gateway = services_.gateway ? services_.gateway() : nullptr;
    if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
    return gateway;
}

void IntegrityCheckState::apply(IntegrityFindings findings) {
    findings_ = std::move(findings);
    hasRun_ = true;
}

std::string IntegrityCheckState::title() { return tr("فحص سلامة البيانات"); }
std::string IntegrityCheckState::emptyText() { return tr("اضغط «تشغيل الفحص» للتحقق من تطابق الأرصدة وتوازن القيود"); }
std::string IntegrityCheckState::printLabel() { return tr("طباعة"); }
std::string IntegrityCheckState::runLabel() { return tr("تشغيل الفحص"); }

// The column order of each section must match the cells that stockCells, journalCells and
// duplicateCells build, since they are paired only by position.
std::vector<IntegrityCheckState::Section> IntegrityCheckState::sections() {
    return {{tr("تطابق أرصدة المخزون مع مجموع الحركات"),
             {tr("المادة"), tr("المستودع"), tr("رصيد الجدول"), tr("مجموع الحركات"), tr("الفرق")},
             tr("✔ كل الأرصدة مطابقة تماماً لمجموع الحركات")},
            {tr("توازن سندات القيد"),
             {tr("السند"), tr("التاريخ"), tr("البيان"), tr("مدين"), tr("دائن")},
             tr("✔ كل السندات متوازنة (مدين = دائن)")},
            {tr("تفرّد أرقام المستندات"),
             {tr("النوع"), tr("الرقم"), tr("العدد"), tr("التواريخ")},
             tr("✔ لا رقم مكرّر — كل نوع مستند بتسلسله المستقلّ")}};
}

std::vector<std::vector<std::string>> IntegrityCheckState::stockCells() const {
    std::vector<std::vector<std::string>> out;
    for (const Row& r : findings_.stockDifferences)
        out.push_back({shown(r.text("name")), shown(r.text("warehouse")), formatNumberTrimmed(r["stock_qty"]),
                       formatNumberTrimmed(r["moved_qty"]), formatNumberTrimmed(r["diff"])});
    return out;
}

// Shows only the journals beyond the 0.05 margin.
std::vector<std::vector<std::string>> IntegrityCheckState::journalCells() const {
    std::vector<std::vector<std::string>> out;
    for (const Row& r : findings_.unbalancedJournals)
        out.push_back({shown(r.text("doc_no")), shown(r.text("doc_date")), shown(r.text("description")), formatAmount(r["d"]),
                       formatAmount(r["c"])});
    return out;
}

// The kind is turned into its title before translation; the number and the count are shown as
// stored.
std::vector<std::vector<std::string>> IntegrityCheckState::duplicateCells() const {
    std::vector<std::vector<std::string>> out;
    for (const Row& r : findings_.duplicateNumbers)
        out.push_back({shown(documentKindTitle(r.text("kind"))), r.text("doc_no"), r.text("n"), twoLines(r.text("dates"))});
    return out;
}

std::string IntegrityCheckState::printNote() const {
    const auto n = findings_.unbalancedJournals.size();
    return n > 0 ? std::to_string(n) + " قيداً غير متوازن — راجعها في الشاشة." : std::string("لا قيود غير متوازنة.");
}

// Only the stock differences are printed row by row. Unbalanced journals and duplicate numbers
// appear as counts, and the note sends the reader to the screen for the journals.
ReportPrintout IntegrityCheckState::printout() const {
    ReportPrintout p;
    p.title = "فحص سلامة البيانات";
    p.subtitle = services_.today ? services_.today() : todayIsoDate();
    p.facts = {{"فروق أرصدة المخزون", std::to_string(findings_.stockDifferences.size())},
               {"قيود غير متوازنة", std::to_string(findings_.unbalancedJournals.size())},
               {"أرقام مستندات مكرّرة", std::to_string(findings_.duplicateNumbers.size())}};
    p.columns = {"المادة", "المستودع", "رصيد الجدول", "مجموع الحركات", "الفرق"};
    // One flag per column, in the order of p.columns.
    p.numeric = {false, false, true, true, true};
    for (const Row& r : findings_.stockDifferences)
        p.rows.push_back({r.text("name"), r.text("warehouse"), formatNumberTrimmed(r["stock_qty"]), formatNumberTrimmed(r["moved_qty"]),
                          formatNumberTrimmed(r.number("stock_qty") - r.number("moved_qty"))});
    p.note = printNote();
    return p;
}

}  // namespace tesvar
