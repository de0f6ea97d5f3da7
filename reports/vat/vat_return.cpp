/*
 * Works out the VAT return of a period and lays it out as sections, a workbook and a printout. A
 * period kind and an anchor date give the date range and title; computeVatReturn then fills a
 * VatReturn from two sources, the tax documents summed in whole halalas and the journal lines on
 * the VAT accounts summed as doubles. The functions after it read that result and go back to the
 * database for nothing. vatReturnSections is the common layout: the workbook writes the sections
 * it is handed, while the printout builds them itself and picks them by position, so their order
 * matters.
 */
#include "reports/vat/vat_return.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <exception>
#include <future>
#include <thread>

#include "access/permissions/permission_check.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/generation/invoice_rows.h"
#include "trade/documents/invoice_figures.h"
#include "reports/general/document_tax_totals.h"

namespace tesvar {

namespace {

struct YearMonthDay {
    int y = 0, m = 0, d = 0;
};

// Text that does not yield three numbers becomes 2000-01-01, so callers always have a date to work
// with. Anything after the day is ignored: "2024-03-15 10:00" reads as 2024, 3, 15.
YearMonthDay readDate(const std::string& text) {
    YearMonthDay out;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &out.y, &out.m, &out.d) != 3) return {2000, 1, 1};
    return out;
}

std::string iso(int y, int m, int d) { return isoDateText(y, m, d); }

const char* const kMonths[] = {"يناير", "فبراير", "مارس", "أبريل", "مايو", "يونيو",
                               "يوليو", "أغسطس", "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"};
const char* const kQuarters[] = {"الأول", "الثاني", "الثالث", "الرابع"};

std::string money(Halalas h) { return formatHalalas(h); }
std::string money(double amount) { return formatAmount(amount); }

// The kinds the return reads and the title each gives its bases.
struct KindTitle {
    const char* kind;
    const char* title;
};
// The position in this table is the kind's index everywhere in computeVatReturn: 0 sale, 1 sale
// return, 2 purchase, 3 purchase return. The arrays of four and the copying into VatReturn's
// fields rely on it, so reordering the table would put sums in the wrong fields.
constexpr KindTitle kKinds[] = {{"sale", "مبيعات"},
                                {"sale_return", "مرتجع مبيعات"},
                                {"purchase", "مشتريات"},
                                {"purchase_return", "مرتجع مشتريات"}};

// Bases per rate of one kind, keyed by the rate's percent text so that 15 and 15.0 are one row.
struct RateSums {
    double rate = 0;
    Halalas taxable = 0, tax = 0;
    std::int64_t documents = 0;  // a document has one group per rate, so each counts once
};

}  // namespace

// Both ends are inclusive dates. A custom period has no range of its own to derive, so it gives
// the anchor as both ends and the caller supplies the real dates.
std::pair<std::string, std::string> periodPresetRange(VatPeriodKind kind, const std::string& anchor) {
    const YearMonthDay a = readDate(anchor);
    switch (kind) {
        case VatPeriodKind::month:
            return {iso(a.y, a.m, 1), iso(a.y, a.m, daysInMonth(a.y, a.m))};
        case VatPeriodKind::quarter: {
            // Integer division finds the quarter's first month: August gives (8 - 1) / 3 = 2, then
            // 2 * 3 + 1 = 7, so the range runs from 1 July to the last day of September.
            const int q = ((a.m - 1) / 3) * 3 + 1;
            return {iso(a.y, q, 1), iso(a.y, q + 2, daysInMonth(a.y, q + 2))};
        }
        case VatPeriodKind::year:
            return {iso(a.y, 1, 1), iso(a.y, 12, 31)};
        case VatPeriodKind::custom:
            break;
    }
    return {anchor, anchor};
}

// The anchor's month indexes the name tables directly, so it must lie between 1 and 12. The
// quarter wording has to stay the same as the phrases vatReturnSubtitle searches for, or the
// quarter would no longer be translated there.
std::string periodLabel(VatPeriodKind kind, const std::string& anchor) {
    const YearMonthDay a = readDate(anchor);
    switch (kind) {
        case VatPeriodKind::month:
            return std::string(kMonths[a.m - 1]) + " " + std::to_string(a.y);
        case VatPeriodKind::quarter:
            return std::string("الربع ") + kQuarters[(a.m - 1) / 3] + " " + std::to_string(a.y);
        case VatPeriodKind::year:
            return "السنة " + std::to_string(a.y);
        case VatPeriodKind::custom:
            break;
    }
    return "فترة مخصّصة";
}

// Moves the anchor by whole periods, backwards for a negative step. The result is the first of a
// month, which avoids a day the target month lacks, such as 31 moved into February. A quarter's
// anchor need not be its first month, since periodPresetRange finds the quarter from any month in
// it.
std::string shiftedVatAnchor(VatPeriodKind kind, const std::string& anchor, int step) {
    const YearMonthDay a = readDate(anchor);
    int months = 0;
    switch (kind) {
        case VatPeriodKind::month: months = step; break;
        case VatPeriodKind::quarter: months = 3 * step; break;
        case VatPeriodKind::year: return iso(a.y + step, 1, 1);
        case VatPeriodKind::custom: return anchor;
    }
    // Counting months from year 0 carries the step across years. January 2024 moved by -1 is 2024
    // * 12 + 0 - 1 = 24287, which divides into year 2023 with remainder 11, so December 2023.
    int index = a.y * 12 + (a.m - 1) + months;
    return iso(index / 12, index % 12 + 1, 1);
}

std::string vatPeriodChipLabel(VatPeriodKind kind) {
    switch (kind) {
        case VatPeriodKind::month: return "شهري";
        case VatPeriodKind::quarter: return "ربع سنوي";
        case VatPeriodKind::year: return "سنوي";
        case VatPeriodKind::custom: break;
    }
    return {};
}

// The dates are isolated as left-to-right runs so that the surrounding Arabic does not reorder
// their parts.
std::string customVatPeriodTitle(const std::string& from, const std::string& to) {
    return "من " + isolateLeftToRight(from) + " إلى " + isolateLeftToRight(to);
}

// A positive result is owed and a negative one refundable. The document part is subtracted in
// whole halalas before it is converted; the journal sums are already doubles. With output tax
// 1500, input tax 600, voucher tax 100, manual debit 50 and manual credit 20, the net is 770.
double VatReturn::net() const {
    return fromHalalas(outputTax() - inputTax()) + manualCredit - voucherTax - manualDebit;
}

// Null settings become an empty set, so settings_ can be dereferenced without a check and the
// account codes fall back to their defaults. A null gateway is refused here, before any method
// could use it.
VatReturnService::VatReturnService(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const LedgerSettings> settings,
                                   DataScopes scopes)
    : gateway_(std::move(gateway)), settings_(settings ? std::move(settings) : std::make_shared<LedgerSettings>()),
      scopes_(std::move(scopes)) {
    if (!gateway_) throw DbException(std::string(kNoDatabaseMessage));
}

VatReturn VatReturnService::computeVatReturn(const std::string& from, const std::string& to, const std::string& title) {
    VatReturn out;
    out.from = from;
    out.to = to;
    out.title = title;

    ReportFilter filter;
    filter.from = from;
    filter.to = to;
    filter.scopes = scopes_;
    // A period whose from lies after its to holds nothing; the query would say so too, this saves it.
    const bool empty = !from.empty() && !to.empty() && from > to;

    // The documents' figures are independent of each other: each slice of documents is worked out in a few
    // parts at once, and the parts' whole-halala sums added afterwards, so the result is the same however they
    // are cut. The documents are read a slice at a time, so a year holds no more memory than a month.
    struct Partial {
        // One worker writes to one Partial, so the sums need no lock. They live outside addSlice
        // and keep growing from slice to slice until the merge below.
        Halalas total[4] = {}, vat[4] = {};
        std::int64_t count[4] = {};
        std::map<std::string, RateSums> rates[4];
    };
    // hardware_concurrency may return 0 when it cannot tell; the clamp turns that into one part
    // and caps the work at four.
    const std::size_t parts = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<Partial> partials(parts);
    auto addSlice = [&partials, parts](const TaxDocuments& docs) {
        const Rows& invoices = docs.invoices;
        // Rounded up so that no document is left over: 10 documents in 4 parts give 3 each,
        // covering 0-2, 3-5, 6-8 and 9. With 5 documents it is 2 each, the fourth part would start
        // at 6, and the launch loop below stops before it.
        const std::size_t perPart = (invoices.size() + parts - 1) / parts;
        // Runs on several threads at once over the same docs, so what it calls, taxDocumentFigures
        // included, must not change shared state.
        auto work = [&](std::size_t part) {
            Partial& p = partials[part];
            const std::size_t end = std::min(invoices.size(), (part + 1) * perPart);
            for (std::size_t d = part * perPart; d < end; ++d) {
                const std::string kind = invoices[d].text("kind");
                int k = 0;
                while (k < 4 && kind != kKinds[k].kind) ++k;
                // A kind that is not in kKinds adds to no sum. A new kind therefore has to be
                // added both there and to the list passed to forEachTaxDocumentSlice.
                if (k == 4) continue;
                const InvoiceFigures f = taxDocumentFigures(docs, d);
                p.total[k] += f.taxExclusive;
                p.vat[k] += f.vatTotal;
                ++p.count[k];
                // A document with lines at 15% and 0% adds to two rate rows but only once to
                // count[k], so the rows' document counts can add up to more than the number of
                // documents.
                for (const InvoiceGroupFigures& g : f.groups) {
                    RateSums& sums = p.rates[k][g.key];
                    sums.rate = g.rate;
                    sums.taxable += g.taxable;
                    sums.tax += g.vat;
                    ++sums.documents;
                }
            }
        };
        std::vector<std::future<void>> running;
        std::exception_ptr failure;
        for (std::size_t part = 1; part < parts && part * perPart < invoices.size(); ++part)
            running.push_back(std::async(std::launch::async, work, part));
        // The calling thread takes part 0 itself. Its exception is held back because the other
        // parts still refer to this call's locals and have to finish before the stack unwinds.
        try {
            work(0);
        } catch (...) {
            failure = std::current_exception();
        }
        // Every future is waited for, even after a failure. Only one exception can be passed on:
        // part 0's if it failed, else that of the lowest part that did.
        for (auto& r : running) {
            try {
                r.get();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    };
    if (!empty)
        forEachTaxDocumentSlice(*gateway_, filter, {"sale", "sale_return", "purchase", "purchase_return"}, false, addSlice);

    // The same rate can turn up in several parts, so rows are joined by their key. Partials
    // without documents simply add zeros.
    std::map<std::string, RateSums> rates[4];
    for (const Partial& p : partials)
        for (int k = 0; k < 4; ++k)
            for (const auto& [key, sums] : p.rates[k]) {
                RateSums& into = rates[k][key];
                into.rate = sums.rate;
                into.taxable += sums.taxable;
                into.tax += sums.tax;
                into.documents += sums.documents;
            }
    for (const Partial& p : partials) {
        out.salesTotal += p.total[0];
        out.salesVat += p.vat[0];
        out.salesCount += p.count[0];
        out.saleReturnsTotal += p.total[1];
        out.saleReturnsVat += p.vat[1];
        out.saleReturnCount += p.count[1];
        out.purchasesTotal += p.total[2];
        out.purchasesVat += p.vat[2];
        out.purchasesCount += p.count[2];
        out.purchaseReturnsVat += p.vat[3];
        out.purchaseReturnsTotal += p.total[3];
        out.purchaseReturnCount += p.count[3];
    }

    // Appends one kind's rows, either the taxed or the zero-rated ones. A rate that isZeroRate
    // accepts is shown as exactly 0.
    auto collect = [&](int k, bool taxed, std::vector<VatRateRow>& into) {
        std::vector<VatRateRow> rows;
        for (const auto& [key, sums] : rates[k]) {
            if (isZeroRate(sums.rate) == taxed) continue;
            rows.push_back({kKinds[k].title, isZeroRate(sums.rate) ? 0.0 : sums.rate, sums.taxable, sums.tax,
                            sums.documents});
        }
        // The map orders its keys as text, where "15" comes before "5" but "5" after "10"; sorting
        // by the number puts the highest rate first. Sorting happens per kind, before the rows are
        // appended, so the kinds stay in kKinds order.
        std::stable_sort(rows.begin(), rows.end(), [](const VatRateRow& a, const VatRateRow& b) { return a.rate > b.rate; });
        into.insert(into.end(), rows.begin(), rows.end());
    };
    for (int k = 0; k < 4; ++k) collect(k, true, out.taxedRows);
    // Zero-rated bases are listed for sales and purchases only; those of returns still count in
    // the returns' totals.
    collect(0, false, out.zeroRateRows);
    collect(2, false, out.zeroRateRows);

    out.voucherLines = queryVatAccountLines({"payment", "receipt"}, from, to);
    out.manualLines = queryVatAccountLines({"manual"}, from, to);
    // Debits on the VAT accounts raise the deductible tax and credits lower it, across payments
    // and receipts together: a payment debiting 150 and a receipt crediting 30 leave 120. Manual
    // entries keep the two sides apart because the summary shows each in its own row.
    for (const VatAccountLine& l : out.voucherLines) out.voucherTax += l.debit - l.credit;
    for (const VatAccountLine& l : out.manualLines) {
        out.manualDebit += l.debit;
        out.manualCredit += l.credit;
    }
    return out;
}

// Placeholders are filled by position, so the arguments must be added in the order the conditions
// are written: the two account codes, the source types, then the dates. An empty from or to leaves
// that side of the period open.
std::vector<VatAccountLine> VatReturnService::queryVatAccountLines(const std::vector<std::string>& sourceTypes,
                                                                   const std::string& from, const std::string& to) {
    auto setting = [this](const char* key, const char* fallback) {
        const auto it = settings_->find(key);
        // A setting that is present but blank counts as missing and takes the default code too.
        return it == settings_->end() || it->second.empty() ? std::string(fallback) : it->second;
    };
    std::string sql =
        "SELECT j.doc_no, j.doc_date, j.source_type, COALESCE(jl.description, j.description) AS descr, jl.debit, "
        "jl.credit FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = "
        "jl.account_id WHERE a.code IN (?, ?) AND j.source_type IN (";
    // Both codes go into one IN list, so a line is returned once even when the two settings name
    // the same account.
    Args args{setting("acc.vat_sales", "224"), setting("acc.vat_purchase", "124")};
    for (std::size_t i = 0; i < sourceTypes.size(); ++i) {
        sql += i ? ", ?" : "?";
        args.emplace_back(sourceTypes[i]);
    }
    sql += ")";
    if (!from.empty()) {
        sql += " AND j.doc_date >= ?";
        args.emplace_back(from);
    }
    if (!to.empty()) {
        sql += " AND j.doc_date <= ?";
        args.emplace_back(to);
    }
    // A user bound to a branch declares what his branch moved: a line's own branch, else its journal's.
    if (scopes_.branchId)
        sql += " AND COALESCE(NULLIF(jl.branch_id, 0), NULLIF(j.branch_id, 0), 0) IN (0, " +
               std::to_string(*scopes_.branchId) + ")";
    // The ids settle the order of lines on the same date, so repeated runs list them alike.
    sql += " ORDER BY j.doc_date, j.id, jl.id";
    std::vector<VatAccountLine> out;
    for (const Row& r : gateway_->query(sql, args))
        out.push_back({r.text("doc_no"), r.text("doc_date"), r.text("descr"), r.number("debit"),
                       r.number("credit"), r.text("source_type")});
    return out;
}

// Rounds before testing the sign, as absNet does before printing, so the wording and the amount
// agree. A net of zero, or one that rounds to it, counts as due.
bool isVatDue(const VatReturn& r) { return roundToHalalas(r.net()) >= 0; }

std::vector<VatSummaryRow> vatSummaryRows(const VatReturn& r) {
    // The totals are the invoices' before their returns, while the tax beside them is after: a total whose
    // period holds returns says so, with their amount, so that the card reads as the bases below it add up.
    const auto returnsNote = [](std::int64_t count, Halalas total) {
        return " · مرتجعات: " + std::to_string(count) +
               (count > 0 ? " بقيمة " + formatAmount(fromHalalas(total)) + " — المبلغ قبل خصمها" : std::string());
    };
    // Effect is the sign an amount carries in the net: 1 adds, -1 deducts and 0 is for information
    // only. Summing effect times amount over these rows gives VatReturn::net(), so a new row with
    // an effect needs a matching term there. The sales row mentions its returns even when there
    // are none; the purchases row only when there are some.
    return {
        {fromHalalas(r.salesTotal), "عدد الفواتير: " + std::to_string(r.salesCount) + returnsNote(r.saleReturnCount, r.saleReturnsTotal),
         "إجمالي المبيعات", 0},
        {fromHalalas(r.outputTax()), "مستحقة للهيئة بعد خصم المرتجعات", "ضريبة المبيعات المستحقة", 1},
        {fromHalalas(r.purchasesTotal),
         "عدد الفواتير: " + std::to_string(r.purchasesCount) +
             (r.purchaseReturnCount > 0 ? returnsNote(r.purchaseReturnCount, r.purchaseReturnsTotal) : std::string()),
         "إجمالي المشتريات", 0},
        {fromHalalas(r.inputTax()), "تُخصم من ضريبة المبيعات", "ضريبة المشتريات القابلة للخصم", -1},
        {r.voucherTax, "حركة على حساب الضريبة من السندات", "ضريبة سندات الصرف", -1},
        {r.manualDebit, "تُخصم من الضريبة المستحقة", "قيود يدوية مدينة على حساب الضريبة", -1},
        {r.manualCredit, "تُضاف إلى الضريبة المستحقة", "قيود يدوية دائنة على حساب الضريبة", 1},
    };
}

namespace {
std::string effectText(int effect) { return effect > 0 ? "تُضاف" : effect < 0 ? "تُخصم" : "للعلم"; }
std::string dueText(const VatReturn& r) { return isVatDue(r) ? "مستحقة للهيئة" : "مستردّة من الهيئة"; }
std::string absNet(const VatReturn& r) {
    // Never "-0.00": the amount is shown without its sign, which says due or refundable.
    return formatAmount(std::fabs(roundToHalalas(r.net())) + 0.0);
}
// Anything other than a payment or a receipt is labelled a manual entry, which fits the source
// types computeVatReturn asks for.
std::string sourceText(const std::string& type) {
    return type == "payment" ? "سند صرف" : type == "receipt" ? "سند قبض" : "قيد يدوي";
}
}  // namespace

// Gives the summary first, the bases second, and the account movements third only if there are
// any. vatReturnPrintout reads them by these positions. Rows are already formatted text, and each
// must have as many cells as its section has columns.
std::vector<VatReturnSection> vatReturnSections(const VatReturn& r) {
    std::vector<VatReturnSection> out;
    VatReturnSection summary{"ملخص الإقرار", {"البند", "المبلغ", "الأثر", "إيضاح"}, {}, {1}, {2.6, 1.3, 0.8, 2.4}, true};
    for (const VatSummaryRow& row : vatSummaryRows(r))
        summary.rows.push_back({row.label, money(row.amount), effectText(row.effect), row.note});
    // The net is shown without its sign, so the effect column has to say whether it is due or
    // refundable.
    summary.rows.push_back({"صافي ضريبة القيمة المضافة المستحقة", absNet(r), dueText(r), ""});
    out.push_back(std::move(summary));

    VatReturnSection bases{"تفصيل الأوعية الضريبية", {"البيان", "النسبة", "الوعاء", "الضريبة", "المستندات"}, {}, {2, 3},
                           {2.4, 0.8, 1.4, 1.4, 0.9}, false};
    for (const auto* list : {&r.taxedRows, &r.zeroRateRows})
        for (const VatRateRow& row : *list)
            bases.rows.push_back({row.title, formatNumberTrimmed(row.rate) + "%", money(row.taxable), money(row.tax),
                                  std::to_string(row.documents)});
    out.push_back(std::move(bases));

    if (!r.voucherLines.empty() || !r.manualLines.empty()) {
        VatReturnSection moves{"حركات حساب الضريبة من السندات والقيود اليدوية",
                               {"التاريخ", "الرقم", "المصدر", "البيان", "مدين", "دائن"},
                               {},
                               {4, 5},
                               {1.1, 0.8, 0.9, 2.6, 1.1, 1.1},
                               false};
        // A zero side is left blank, so a line shows just the side it moved.
        auto amount = [](double v) { return toHalalas(v) > 0 ? formatAmount(v) : std::string(); };
        for (const auto* list : {&r.voucherLines, &r.manualLines})
            for (const VatAccountLine& l : *list)
                moves.rows.push_back({l.date, l.docNo, sourceText(l.sourceType), l.description, amount(l.debit),
                                      amount(l.credit)});
        out.push_back(std::move(moves));
    }
    return out;
}

// A quarter's title also holds the year, so only the quarter phrase is looked up and replaced,
// leaving the year in place. Other titles are translated as a whole.
std::string vatReturnSubtitle(const VatReturn& r) {
    std::string title = r.title;
    bool replaced = false;
    for (const char* q : {"الربع الأول", "الربع الثاني", "الربع الثالث", "الربع الرابع"}) {
        if (const auto at = title.find(q); at != std::string::npos) {
            // find gives a byte offset and string_view a byte length, so the two agree on the
            // Arabic text, where a letter takes more than one byte.
            title.replace(at, std::string_view(q).size(), tr(q));
            replaced = true;
            break;
        }
    }
    if (!replaced) title = tr(title);
    return title + " · " + tr("من") + " " + isolateLeftToRight(r.from) + " " + tr("إلى") + " " + isolateLeftToRight(r.to);
}

// An unnamed company gets a generic label so the line is still there, while a missing tax number
// drops its line altogether.
std::vector<std::pair<std::string, std::string>> vatReturnFacts(const VatReturn& r, const LedgerSettings& settings) {
    auto setting = [&settings](const char* key) {
        const auto it = settings.find(key);
        return it == settings.end() ? std::string() : it->second;
    };
    std::vector<std::pair<std::string, std::string>> facts;
    const std::string company = setting("company.name");
    facts.emplace_back("المنشأة", company.empty() ? "منشأتي" : company);
    if (const std::string vat = setting("zatca.tax_number"); !vat.empty()) facts.emplace_back("الرقم الضريبي", vat);
    facts.emplace_back("الفترة", r.title);
    facts.emplace_back("من", r.from);
    facts.emplace_back("إلى", r.to);
    return facts;
}

ExcelWorkbook vatReturnWorkbook(const std::vector<std::pair<std::string, std::string>>& facts,
                                const std::vector<VatReturnSection>& sections) {
    ExcelWorkbook workbook;
    ExcelSheet& sheet = workbook.sheet(safeSheetName(kVatReturnTitle));
    sheet.rightToLeft = true;
    // Stores its texts as text cells, which keeps a fact made of digits, such as the tax number,
    // from being turned into a number. Section rows go through excelCellFor instead.
    auto textRow = [](std::initializer_list<std::string> texts) {
        std::vector<ExcelCell> cells;
        for (const std::string& t : texts) cells.push_back(ExcelCell::ofText(t));
        return cells;
    };
    std::vector<std::size_t> widest;
    // Only headings and section rows are measured. The title, facts and closing note are left out,
    // since one long line of theirs would stretch a column for the whole sheet. The list grows to
    // the widest section's column count.
    auto measure = [&widest](const std::vector<std::string>& texts) {
        if (widest.size() < texts.size()) widest.resize(texts.size(), 0);
        for (std::size_t c = 0; c < texts.size(); ++c) widest[c] = std::max(widest[c], utf8::length(texts[c]));
    };
    // The size before appending is the index of the row about to be added, so each boldRows insert
    // must come before its appendRow.
    sheet.boldRows.insert(sheet.rows.size());
    sheet.appendRow(textRow({kVatReturnTitle}));
    for (const auto& [label, value] : facts) sheet.appendRow(textRow({label, value}));
    for (const VatReturnSection& s : sections) {
        sheet.appendRow({});
        sheet.boldRows.insert(sheet.rows.size());
        sheet.appendRow(textRow({s.title}));
        sheet.boldRows.insert(sheet.rows.size());
        std::vector<ExcelCell> header;
        for (const std::string& c : s.columns) header.push_back(ExcelCell::ofText(c));
        sheet.appendRow(std::move(header));
        measure(s.columns);
        for (const auto& row : s.rows) {
            std::vector<ExcelCell> cells;
            for (const std::string& t : row) cells.push_back(excelCellFor(t));
            sheet.appendRow(std::move(cells));
            measure(row);
        }
    }
    sheet.appendRow({});
    sheet.appendRow(textRow({kVatReturnNote}));
    // Four characters of room are added, then the width is held between 8 and 60: a longest text
    // of 3 gives 8, 20 gives 24, and 70 gives 60.
    for (std::size_t w : widest) sheet.columnWidths.push_back(std::clamp<double>(static_cast<double>(w) + 4, 8, 60));
    return workbook;
}

PrintableReport vatReturnPrintout(const VatReturn& r) {
    PrintableReport p;
    p.title = kVatReturnTitle;
    p.subtitle = vatReturnSubtitle(r);
    const auto sections = vatReturnSections(r);
    // The summary as the facts, the bases as the table, the VAT accounts' lines after them.
    for (const auto& row : sections[0].rows) p.facts.emplace_back(row[0], row[1] + "  " + row[2]);
    p.columns = sections[1].columns;
    p.rows = sections[1].rows;
    if (sections.size() > 2)
        for (const auto& row : sections[2].rows)
            p.rows.push_back({sourceText(row[2]) == row[2] ? row[2] + " " + row[1] : row[2], row[0], row[4], row[5], row[3]});
    // With no bases and no account lines the table would be blank, so one row says there was no
    // movement. It is padded to the five columns of the bases.
    if (p.rows.empty()) p.rows.push_back({"لا حركة ضريبية في هذه الفترة", "", "", "", ""});
    p.note = kVatReturnNote;
    return p;
}

}  // namespace tesvar
