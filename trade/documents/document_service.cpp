#include "trade/documents/document_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <typeinfo>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/exact_amount.h"
#include "core/format/money.h"
#include "accounting/posting/exchange_rates.h"
#include "accounting/posting/posting_engine.h"
#include "core/dates/dates.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/sentence.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/fill_clock.h"
#include "database/schema/schema.h"
#include "database/schema/statement_builders.h"
#include "inventory/stock/stock_engine.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/return_edit_guard.h"
#include "trade/documents/return_source.h"
#include "trade/documents/seller_vat.h"
#include "trade/documents/stored_figures.h"
#include "trade/documents/trading_document.h"

namespace tesvar {

namespace {

// A quantity asked back beyond what is left to return by no more than this is binary noise of the sums of
// base quantities, not more than was sold.
constexpr double kReturnQuantitySlack = 0.0001;

Value idOrNull(const std::optional<std::int64_t>& id) { return id ? Value(*id) : Value(); }
Value textOrNull(const std::optional<std::string>& t) { return t ? Value(*t) : Value(); }
Value trimmedValue(const LooseValue& v) { return Value(trimmedOrNull(v)); }
Value trimmedValue(const std::optional<std::string>& v) { return v ? Value(trimmedOrNull(LooseValue(*v))) : Value(); }

const char* kBaseQtySql = "qty * CASE WHEN unit_factor > 0 THEN unit_factor ELSE 1 END";

StockLine stockLineOf(const DocumentLine& l) {
    StockLine s;
    s.item_id = l.item_id;
    s.line_name = l.item_name;
    s.qty = l.qty;
    s.unit_name = l.unit_name;
    s.unit_factor = l.unit_factor;
    s.price = l.price;
    s.discount_rate = l.discount_rate;
    s.discount_value = l.discount_value;
    s.tax2_rate = l.tax2_rate;
    s.serial = l.serial;
    s.expiry = l.expiry;
    s.consume_item_id = l.consume_item_id;
    s.consume_qty = l.consume_qty;
    return s;
}

// The stored figures of one line under the document discount factor F.
struct LineFigures {
    double base = 0, net = 0, excise = 0, vat = 0, total = 0;
};
LineFigures lineFigures(const DocumentLine& l, double F, const ExactAmount& exactF) {
    LineFigures f;
    f.base = lineBaseQuantity(l);
    // Exact where it can be, so the stored line taxes are the nearest doubles of their exact values.
    const ExactAmount hundred = ExactAmount::whole(100);
    const ExactAmount net = exactLineNet(l);
    const ExactAmount excise = net * exactF * ExactAmount::of(l.tax2_rate) / hundred;
    const ExactAmount vat = l.declared_vat ? ExactAmount::of(*l.declared_vat) * exactF
                                           : (net * exactF + excise) * ExactAmount::of(l.tax_rate) / hundred;
    const ExactAmount total = net + excise + vat;
    if (total.valid()) {
        f.net = net.toDouble();
        f.excise = excise.toDouble();
        f.vat = vat.toDouble();
        f.total = total.toDouble();
        return f;
    }
    f.net = l.qty * l.price - lineDiscountAmount(l);
    f.excise = f.net * F * l.tax2_rate / 100;
    f.vat = l.declared_vat ? *l.declared_vat * F : (f.net * F + f.excise) * l.tax_rate / 100;
    // One rule for drafts and posted lines, so a reader of the stored total gets the same line net either way.
    f.total = f.net + f.excise + f.vat;
    return f;
}

// A line's own tax columns are its stored figures: its VAT and excise as declared, and its total their sum with
// its exact net (so a reader of total − taxes still finds the net). The lines' VAT then adds up to the row's.
void takeStoredTaxes(LineFigures& f, const DocumentFigures& figures, std::size_t line) {
    if (line >= figures.lines.size()) return;
    const FigureSet& own = figures.lines[line].own;
    f.vat = fromHalalas(own.vat);
    f.excise = fromHalalas(own.excise);
    f.total = f.net + f.excise + f.vat;
}

// The placeholders and values of a line's figure columns, after the line's own.
std::string figurePlaces() {
    std::string out;
    for (int i = 0; i < kLineFigureColumnCount; ++i) out += ", ?";
    return out;
}
Args withFigures(Args args, const DocumentFigures& figures, std::size_t line) {
    if (line < figures.lines.size())
        for (Value& v : lineFigureValues(figures.lines[line])) args.push_back(std::move(v));
    else
        for (int i = 0; i < kLineFigureColumnCount; ++i) args.emplace_back();
    return args;
}

// What the user reads of a failed save never holds a statement's text: a database error keeps its own
// message and loses its cause (the engine's text with the statement). Other errors pass unchanged, as do
// the gateway's own kinds of DbException that callers tell apart.
[[noreturn]] void rethrowWithoutStatementText() {
    try {
        throw;
    } catch (const DbException& e) {
        if (typeid(e) == typeid(DbException) && e.cause()) throw DbException(e.message());
        throw;
    }
}

bool isFiniteNumber(double v) { return std::isfinite(v); }

// The upgrade that stores the figures of the documents saved before them runs wherever documents are saved.
[[maybe_unused]] const bool kDocumentFiguresFillSet = (setDocumentFiguresFill(&fillDocumentFigures), true);

bool isZeroInvoiceBlockOn(std::string value) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "1" || value == "true";
}

}  // namespace

std::string discountAboveGoodsMessage(std::string_view lineName, Halalas discount, Halalas goods) {
    const std::string most = formatHalalas(std::max<Halalas>(goods, 0));
    if (lineName.empty())
        return fillPlaceholders("حسم المستند {} أكبر من قيمة أسطره {} — لا يُحفظ مستندٌ يجعله الحسم سالباً: خفّض الحسم إلى {} "
                                "أو أقل",
                                {formatHalalas(discount), most, most});
    return fillPlaceholders("حسم السطر «{}» {} أكبر من قيمته {} — لا يُحفظ سطرٌ يجعله الحسم سالباً: خفّض حسمه إلى {} أو أقل",
                            {std::string(lineName), formatHalalas(discount), most, most});
}

void refuseDiscountAboveGoods(const TradeDocument& d, const std::vector<DocumentLine>& items, const DocumentTotals& totals) {
    for (const DocumentLine& l : items) {
        if (l.qty <= 0 || l.price < 0) continue;
        const ExactAmount gross = ExactAmount::of(l.qty) * ExactAmount::of(l.price);
        const ExactAmount off = exactLineDiscount(l);
        const auto exactGoods = gross.halalas(), exactOff = off.halalas();
        const Halalas goods = exactGoods ? *exactGoods : amountTimes(l.price, l.qty);
        const Halalas discount = exactOff ? *exactOff : toHalalas(lineDiscountAmount(l));
        if (discount > 0 && discount > goods) throw PostingError(discountAboveGoodsMessage(l.item_name, discount, goods));
    }
    const Halalas discount = toHalalas(totals.discount), goods = toHalalas(totals.subtotal);
    if (discount > 0 && discount > goods) throw PostingError(discountAboveGoodsMessage({}, discount, goods));
}

std::string noDocumentRightMessage(std::string_view kind) {
    return "لا تملك صلاحية حفظ " + documentKindTitle(kind);
}

ItemQuantities returnedBaseQuantities(DataGateway& gateway, std::int64_t sourceId, std::int64_t excludeId) {
    ItemQuantities out;
    const Rows rows = gateway.query(
        std::string("SELECT l.item_id AS item_id, SUM(l.") + kBaseQtySql +
            ") AS q FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE i.source_doc_id = ? AND i.id <> ? "
            "AND COALESCE(i.status, '') <> 'draft' AND l.item_id IS NOT NULL GROUP BY l.item_id",
        {sourceId, excludeId});
    for (const Row& r : rows) out.emplace_back(r.integer("item_id"), readNumberCell(r["q"]));
    return out;
}

DocumentService::DocumentService(DataGateway* gateway, InventoryContext context, EInvoiceQueue* einvoiceQueue)
    : gateway_(&requireGateway(gateway)),
      context_(std::move(context)),
      queue_(einvoiceQueue),
      numbering_(documentNumberingFor(gateway, *context_.ledger.settings)) {
    posting_ = std::make_unique<DocumentPostingEngine>(gateway_, context_.ledger);
    stock_ = std::make_unique<StockEngine>(*gateway_, context_.ledger, posting_.get());
}

DocumentService::~DocumentService() = default;

std::string DocumentService::setting(std::string_view key) const { return context_.ledger.settingOr(key, ""); }

bool DocumentService::isWarehouseAllowed(std::optional<std::int64_t> id) const {
    if (!id || !context_.warehouses) return true;
    return context_.warehouses->count(*id) > 0;
}

bool DocumentService::isCostCenterAllowed(std::optional<std::int64_t> id) const {
    const auto& allowed = context_.ledger.scopes.allowedCostCenters;
    if (!id || !allowed) return true;
    return allowed->count(*id) > 0;
}

namespace {

// The number's series: what comes before its counter (the trailing digits).
std::string seriesPrefix(const std::string& number) {
    std::size_t end = number.size();
    while (end > 0 && number[end - 1] >= '0' && number[end - 1] <= '9') --end;
    return number.substr(0, end);
}

}  // namespace

std::string seriesDateRefusal(std::string_view date, std::string_view lastNumber, std::string_view lastDate) {
    return fillPlaceholders("تاريخ هذا المستند {} قبل تاريخ آخر مستندٍ في سلسلة أرقامه ({} بتاريخ {}) — لا يُؤرَّخ "
                            "مستندٌ ضريبي قبل سابقه، فلم يُحفظ: صحّح التاريخ، أو تاريخ الجهاز ووقته",
                            {std::string(date), std::string(lastNumber), std::string(lastDate)});
}

void DocumentService::checkDateAfterSeries(const TradeDocument& d) {
    const std::string prefix = seriesPrefix(d.doc_no);
    if (prefix.size() == d.doc_no.size()) return;  // a number without a counter belongs to no series
    // The other issued documents of the kind whose number is the same prefix and a counter, latest first.
    const Rows last = gateway_->query(
        "SELECT doc_no, doc_date FROM invoices WHERE kind = ? AND id <> ? AND status <> 'draft' AND "
        "substr(doc_no, 1, length(?)) = ? AND length(doc_no) > length(?) AND substr(doc_no, length(?) + 1) NOT GLOB '*[^0-9]*' "
        "ORDER BY doc_date DESC, id DESC LIMIT 1",
        {d.kind, d.id.value_or(0), prefix, prefix, prefix, prefix});
    if (last.empty()) return;
    const std::string lastDate = last.front().text("doc_date").substr(0, 10);
    const std::string date = d.doc_date.substr(0, 10);
    if (date < lastDate) throw PostingError(seriesDateRefusal(date, last.front().text("doc_no"), lastDate));
}

bool DocumentService::isZatcaPhase2() const {
    return EInvoicingPolicy(gateway_, *context_.ledger.settings).currentZatcaPhase() == ZatcaPhase::phase2;
}

std::optional<std::string> DocumentService::postedInvoiceEditBlock(std::string_view kind) const {
    return EInvoicingPolicy(gateway_, *context_.ledger.settings).postedInvoiceEditBlockMessage(kind);
}

bool DocumentService::isReadyForEInvoice(std::int64_t id) {
    const Rows rows = gateway_->query("SELECT kind, is_posted, status FROM invoices WHERE id = ?", {id});
    if (rows.empty()) return false;
    const std::string kind = rows.front().text("kind");
    return (kind == "sale" || kind == "sale_return") && rows.front().integer("is_posted") == 1 &&
           rows.front().text("status") != "draft";
}

std::int64_t DocumentService::saveTradeDocument(TradeDocument& document, std::optional<std::int64_t> userId, bool asDraft) {
    std::lock_guard lock(saveMutex_);
    const auto id0 = document.id;
    const std::string no0 = document.doc_no, status0 = document.status;
    auto restore = [&] {
        document.id = id0;
        document.doc_no = no0;
        document.status = status0;
    };
    std::int64_t id = 0;
    try {
        id = gateway_->transaction([&] { return saveTradeDocumentInTransaction(document, userId, asDraft); }, restore);
    } catch (...) {
        if (no0.empty() && !document.doc_no.empty()) {
            try {
                numbering_.giveBackDocumentNumber(document.kind, document.doc_no);
            } catch (...) {
            }
        }
        restore();
        rethrowWithoutStatementText();
    }
    // After the commit: only a posted sale or sales return, as its row now stands, goes to the e-invoice
    // queue. The document is saved whatever the queue does; its own resend picks up what it missed.
    if (queue_ && !asDraft && isReadyForEInvoice(id)) {
        try {
            queue_->queueZatcaSubmission(id);
        } catch (...) {
        }
    }
    return id;
}

std::int64_t DocumentService::saveTradeDocumentInTransaction(TradeDocument& d, std::optional<std::int64_t> userId,
                                                             bool asDraft, bool allowPostedEdit) {
    const std::string& kind = d.kind;
    const bool hasRight = context_.allowed(documentEditPermission(kind)) || (kind == "sale" && context_.allowed("pos.use"));
    if (!hasRight) throw PostingError(noDocumentRightMessage(kind));

    const bool hasId = d.id && *d.id != 0;
    // 1. A posted sales document is a tax document.
    if (hasId && d.status != "draft" && !allowPostedEdit)
        if (auto block = postedInvoiceEditBlock(kind)) throw PostingError(*block);
    // A return gives back its source's own figures: its lines that give back a source line are written
    // with them before anything is summed. A refund that was the return's net stays its net.
    struct ForgetAllowances {
        std::shared_ptr<const ReturnAllowances>& kept;
        std::shared_ptr<const SourceFiguresTaken>& taken;
        ~ForgetAllowances() {
            kept.reset();
            taken.reset();
        }
    } forgetAllowances{returnAllowances_, returnTaken_};
    if (isReturnKind(kind) && d.source_doc_id)
        if (auto allowances = loadReturnAllowances(*gateway_, *d.source_doc_id, d.id.value_or(0))) {
            const Halalas before = toHalalas(documentNetTotal(d));
            if (auto stored = loadSourceFiguresTaken(*gateway_, *d.source_doc_id, kind, d.id.value_or(0)))
                returnTaken_ = std::make_shared<const SourceFiguresTaken>(std::move(*stored));
            giveBackSourceFigures(*allowances, d, returnTaken_.get());
            if (d.paid_amount != 0 && toHalalas(d.paid_amount) == before) d.paid_amount = fromHalalas(toHalalas(documentNetTotal(d)));
            returnAllowances_ = std::make_shared<const ReturnAllowances>(std::move(*allowances));
        }
    // 2. Lines.
    const std::vector<DocumentLine> items = documentItemLines(d);
    if (items.empty()) throw PostingError("لا يمكن حفظ مستند بلا أسطر");
    // The lines' figures do not change from here on: the document's totals are summed once for the save.
    const DocumentTotals totals = checkDocumentIsValid(d, items);
    // A discount takes at most what it discounts: beyond it the document would be issued below nothing.
    if (!asDraft) refuseDiscountAboveGoods(d, items, totals);
    // 3. Date.
    {
        const auto normal = normalizeDateText(std::string_view(d.doc_date));
        if (normal) d.doc_date = *normal;
        else if (!trimmed(d.doc_date).empty()) throw PostingError(invalidDateMessage(d.doc_date));
        else d.doc_date = localIsoDate(fillNow(*gateway_));
    }
    const bool salesDoc = kind == "sale" || kind == "sale_return";
    // 4. Under e-invoicing a tax invoice names its seller by VAT number; and the VAT rates the authority accepts.
    if (!asDraft && salesDoc)
        if (auto refusal = sellerVatRefusal(*context_.ledger.settings, kind)) throw PostingError(*refusal);
    if (!asDraft && salesDoc && isZatcaPhase2()) {
        std::vector<std::pair<std::string, double>> rejected;
        for (const auto& l : items)
            if (isRejectedVatRate(l.tax_rate)) rejected.emplace_back(l.item_name, l.tax_rate);
        if (!rejected.empty()) throw PostingError(vatRateRejectedMessage(rejected));
    }
    // 5. Zero-value sales.
    if (!asDraft && salesDoc && isZeroInvoiceBlockOn(setting("pos.block_zero_invoice")) &&
        toHalalas(totals.net) == 0)
        throw PostingError("لا تُحفظ فاتورة بيع بقيمة صفر — منعها إعداد نقطة البيع");
    // 6-8. Warehouses and scopes.
    if (isStockOutwardKind(kind) || isStockInwardKind(kind)) {
        if (!d.warehouse_id) throw PostingError("يجب تحديد المستودع");
        if (kind == "transfer" && !d.warehouse_to_id) throw PostingError("يجب تحديد المستودع المستلم في المناقلة");
        if (kind == "transfer" && d.warehouse_to_id == d.warehouse_id)
            throw PostingError("لا تصح المناقلة من المستودع إلى نفسه — اختر مستودعاً مستلماً آخر");
    }
    checkDocumentReferences(d, items);
    if (!isWarehouseAllowed(d.warehouse_id)) throw PostingError("هذا المستودع غير مسموح لك — راجع مدير النظام");
    if (!isCostCenterAllowed(d.cost_center_id)) throw PostingError("مركز الكلفة هذا غير مسموح لك — راجع مدير النظام");
    // 9. Credit needs a party.
    if (isTradingKind(kind) && !d.partner_id && d.payment_method == "credit")
        throw PostingError("البيع/الشراء الآجل يحتاج تحديد الجهة (زبون/مورّد)");
    // 10. Returns.
    takeReturnSourceCurrency(d);
    checkReturnAgainstSource(d);

    // 11-13.
    posting_->clearPostingCaches();
    stock_->clearPostingCaches();
    const bool isNew = !hasId;
    bool drew = false;
    if (d.doc_no.empty()) {
        d.doc_no = numbering_.nextDocumentNumber(kind);
        drew = true;
    }
    // A tax document issued online comes after the last one of its series, whatever this device's clock.
    if (!asDraft && salesDoc && withServer(*gateway_) && EInvoicingPolicy(gateway_, *context_.ledger.settings).isEinvoicingOn())
        checkDateAfterSeries(d);
    struct Finally {
        DocumentService* s;
        ~Finally() {
            s->stock_->clearStockCaches();
            s->insertedId_.reset();
            s->insertedCash_.reset();
            s->insertedBank_.reset();
            s->keptJournalNumber_.reset();
            s->figures_.reset();
        }
    } finally{this};

    // 14. Rate.
    if (d.rate <= 0 || d.rate == 1) {
        const double r = ExchangeRateService(gateway_).exchangeRateOn(d.currency_id, d.doc_date);
        if (r > 0) d.rate = r;
    }
    // 15. The document's figures, made once: its row's totals are their sums, and every reader (the journal,
    // the e-invoice, the printout, a shift's cash, a day's sales, its returns) reads those.
    figures_ = documentFigures(d);
    // An edit of a document its returns gave back keeps what they took.
    Rows oldLines;
    if (hasId && !isReturnKind(kind)) {
        oldLines = linesReturnsName(*d.id);
        if (!oldLines.empty()) keepWhatReturnsTook(*figures_, d, oldLines);
    }
    const Halalas netHalalas = figures_->payable();
    const double net = fromHalalas(netHalalas);
    const Halalas vatHalalas = figures_->own.vat, exciseHalalas = figures_->own.excise;
    // The subtotal stays exact: it is the base of the document discount's factor that readers work out again.
    if (d.payment_method != "credit") {
        if (d.paid_amount == 0) d.paid_amount = net;
        else if (!isNew) {
            const double storedNet = queryDouble(*gateway_, "SELECT COALESCE(net_total, 0) FROM invoices WHERE id = ?", {*d.id});
            if (toHalalas(d.paid_amount) == toHalalas(storedNet)) d.paid_amount = net;
        }
    }
    // A paid amount that was the total its lines make on their own is the total its figures charge.
    if (d.paid_amount != 0 && toHalalas(d.paid_amount) == toHalalas(totals.net)) d.paid_amount = net;
    if (isReturnKind(kind) && d.paid_amount > net) d.paid_amount = net < 0 ? 0 : net;
    // Paid in halalas, as the money moved: a paid amount worked out from an unrounded net is that net.
    d.paid_amount = fromHalalas(toHalalas(d.paid_amount));
    // 16. Branch.
    if (!d.branch_id) d.branch_id = context_.ledger.currentBranchId();
    // 17. A sales return takes its source's exemption.
    if (d.source_doc_id && trimmed(d.vat_exempt_code.value_or("")).empty() && kind == "sale_return") {
        const Rows src = gateway_->query("SELECT vat_exempt_code, buyer_id_type, buyer_id_no FROM invoices WHERE id = ?",
                                         {*d.source_doc_id});
        if (!src.empty() && !src.front().text("vat_exempt_code").empty()) {
            d.vat_exempt_code = src.front().text("vat_exempt_code");
            d.buyer_id_type = src.front()["buyer_id_type"].isNull() ? std::nullopt
                                                                    : std::optional<std::string>(src.front().text("buyer_id_type"));
            d.buyer_id_no = src.front()["buyer_id_no"].isNull() ? std::nullopt
                                                                : std::optional<std::string>(src.front().text("buyer_id_no"));
        }
    }
    // A line that carries a rate states no exemption reason of its own, whatever road set one.
    for (DocumentLine& l : d.lines) dropExemptionOffZeroRate(l);
    // 18. The row.
    const bool posted = !asDraft && !isOrderKind(kind);
    std::string status = asDraft ? "draft" : (d.status == "draft" || d.status.empty() ? "open" : d.status);
    ValueMap row{
        {"doc_no", d.doc_no},
        {"kind", kind},
        {"doc_date", d.doc_date},
        {"partner_id", idOrNull(d.partner_id)},
        {"warehouse_id", idOrNull(d.warehouse_id)},
        {"warehouse_to_id", idOrNull(d.warehouse_to_id)},
        {"currency_id", idOrNull(d.currency_id)},
        {"rate", d.rate},
        {"payment_method", d.payment_method},
        {"payment_term_id", idOrNull(d.payment_term_id)},
        {"cost_center_id", idOrNull(d.cost_center_id)},
        {"branch_id", idOrNull(d.branch_id)},
        {"price_level", d.price_level},
        {"total_before", totals.subtotal},
        {"discount_rate", d.discount_rate},
        // The document discount its figures share out, as declared, in halalas (a rate's 1 849.465 is 1 849.46
        // when that is what the groups, the journal and the e-invoice say).
        {"discount_value", fromHalalas(figures_->own.discount)},
        {"extra_value", d.extra_value},
        {"rounding_value", std::clamp(d.rounding_value, 0.0, std::max(d.extra_value, 0.0))},
        {"tax_value", fromHalalas(vatHalalas)},
        {"tax2_value", fromHalalas(exciseHalalas)},
        {"net_total", net},
        {"paid_amount", d.paid_amount},
        {"is_posted", posted ? 1 : 0},
        {"status", status},
        {"source_doc_id", idOrNull(d.source_doc_id)},
        {"user_id", idOrNull(userId)},
        {"shift_id", idOrNull(d.shift_id)},
        {"order_type", textOrNull(d.order_type)},
        {"reason", textOrNull(d.reason)},
        {"table_name", textOrNull(d.table_name)},
        {"notes", textOrNull(d.notes)},
        {"buyer_name", trimmedValue(LooseValue(d.buyer_name))},
        {"buyer_phone", trimmedValue(LooseValue(d.buyer_phone))},
        {"vat_exempt_code", trimmedValue(d.vat_exempt_code)},
        {"buyer_id_type", trimmedValue(d.buyer_id_type)},
        {"buyer_id_no", trimmedValue(d.buyer_id_no)},
    };
    std::int64_t id = 0;
    std::optional<ReturnEditGuard> returnsGuard;
    if (isNew) {
        // Written once: the e-invoice's issue time is the document's creation and must not move on a re-save.
        row.emplace_back("created_at", localIsoTimestamp(fillNow(*gateway_)));
        // 19. The saving user's boxes and the device, at the first save only.
        AccountService accounts(gateway_, context_.ledger);
        const auto cash = accounts.defaultCashAccount();
        const auto bank = accounts.defaultBankAccount();
        insertedCash_ = cash ? cash->id : std::nullopt;
        insertedBank_ = bank ? bank->id : std::nullopt;
        row.emplace_back("cash_account_id", idOrNull(insertedCash_));
        row.emplace_back("bank_account_id", idOrNull(insertedBank_));
        const std::string device = normalizeDeviceCode(setting("device.code"));
        if (!device.empty()) row.emplace_back("device", device);
        const SqlStatement insert = buildInsertStatement("invoices", row);
        id = gateway_->execute(insert.sql, insert.args);
        insertedId_ = id;
    } else {
        id = *d.id;
        // A record whose row was deleted meanwhile would otherwise write lines and stock for no document.
        if (queryInt(*gateway_, "SELECT COUNT(*) FROM invoices WHERE id = ?", {id}) == 0)
            throw PostingError("الفاتورة غير موجودة");
        // The journal the reversal removes gives its number to the journal of this save.
        if (const auto number = queryScalar(*gateway_, "SELECT doc_no FROM journals WHERE source_id = ? AND is_auto = 1 AND "
                                                       "source_type = ? ORDER BY id LIMIT 1",
                                            {id, kind});
            number && !number->isNull())
            keptJournalNumber_ = number->toText();
        if (!oldLines.empty()) returnsGuard.emplace(*gateway_, id);
        stock_->reverseDocumentStock(id, StockReversal::resave);
        const SqlStatement update = buildUpdateStatement("invoices", row, "id = ?", {id});
        gateway_->execute(update.sql, update.args);
    }
    d.id = id;
    try {
        saveDocumentDetails(d, totals, id, userId, asDraft, isNew);
        if (!oldLines.empty()) keepReturnsOnTheirLines(id, oldLines, d);
        if (returnsGuard) returnsGuard->check();
        // A posted save of a draft leaves the record saying what its row says: a record still marked "draft"
        // would let the next save bypass the lock on posted tax documents.
        if (!asDraft) d.status = status;
    } catch (...) {
        if (isNew) {
            try {
                gateway_->batch({{"DELETE FROM invoice_payments WHERE invoice_id = ?", {id}},
                                 {"DELETE FROM invoice_vat_groups WHERE invoice_id = ?", {id}},
                                 {"DELETE FROM invoice_lines WHERE invoice_id = ?", {id}},
                                 {"DELETE FROM invoices WHERE id = ?", {id}}});
                if (drew) {
                    numbering_.giveBackDocumentNumber(kind, d.doc_no);
                    d.doc_no.clear();
                }
            } catch (...) {
            }
            d.id.reset();
        }
        throw;
    }
    return id;
}

std::int64_t DocumentService::saveDocumentDetails(TradeDocument& d, const DocumentTotals& totals, std::int64_t id,
                                                  std::optional<std::int64_t> userId, bool asDraft, bool inserted) {
    // 1. Payments, sent with the lines in the document's one batch.
    std::vector<SqlStatement> batch{{"DELETE FROM invoice_payments WHERE invoice_id = ?", {id}}};
    for (const DocumentPayment& p : d.payments)
        if (toHalalas(p.amount) != 0)
            batch.emplace_back("INSERT INTO invoice_payments (invoice_id, method, amount, reference, note) VALUES (?, ?, ?, ?, ?)",
                               Args{id, p.method, p.amount, textOrNull(p.reference), textOrNull(p.note)});

    const double F = totals.factor;
    const ExactAmount& exactF = totals.exactFactor;
    const DocumentFigures figures = figures_ ? *figures_ : documentFigures(d);
    std::vector<std::size_t> itemIndex;
    for (std::size_t i = 0; i < d.lines.size(); ++i)
        if (d.lines[i].item_id && d.lines[i].qty != 0) itemIndex.push_back(i);

    batch.emplace_back("DELETE FROM invoice_lines WHERE invoice_id = ?", Args{id});
    if (asDraft) {
        int n = 0;
        for (std::size_t i : itemIndex) {
            DocumentLine& l = d.lines[i];
            LineFigures f = lineFigures(l, F, exactF);
            l.cost = 0;
            const std::int64_t lineNo = ++n;
            takeStoredTaxes(f, figures, static_cast<std::size_t>(lineNo - 1));
            batch.emplace_back(
                "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_name, unit_factor, base_qty, price, "
                "discount_rate, discount_value, tax_rate, tax_value, tax2_rate, tax2_value, total, cost, note, line_name, "
                "consume_item_id, consume_qty, vat_declared, vat_exempt_code, source_line_no, " + std::string(kLineFigureColumns) +
                    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?" + figurePlaces() + ")",
                withFigures(Args{id, lineNo, *l.item_id, l.qty, l.unit_name, l.unit_factor, f.base, l.price, l.discount_rate,
                                 l.discount_value, l.tax_rate, f.vat, l.tax2_rate, f.excise, f.total, textOrNull(l.note),
                                 l.item_name, idOrNull(l.consume_item_id), l.consume_qty ? Value(*l.consume_qty) : Value(),
                                 l.declared_vat ? Value(*l.declared_vat) : Value(), trimmedValue(l.vat_exempt_code),
                                 idOrNull(l.source_line_no)},
                            figures, static_cast<std::size_t>(lineNo - 1)));
        }
        for (auto& st : rateGroupStatements(id, figures)) batch.push_back(std::move(st));
        // A draft holds no cost and no journal (a posted document saved back as a draft lost both above).
        batch.emplace_back("UPDATE invoices SET cost_total = 0, journal_id = NULL WHERE id = ?", Args{id});
        gateway_->batch(batch);
        d.status = "draft";
        return id;
    }

    // Posted: the stock engine costs every line; nothing of it is written before the one batch.
    StockDocument sd;
    sd.kind = d.kind;
    sd.doc_date = d.doc_date;
    sd.partner_id = d.partner_id;
    sd.warehouse_id = d.warehouse_id;
    sd.warehouse_to_id = d.warehouse_to_id;
    sd.rate = d.rate;
    sd.discount_factor = F;
    for (std::size_t i : itemIndex) sd.lines.push_back(stockLineOf(d.lines[i]));
    DocumentCosting costing = stock_->costDocument(sd, id);
    for (auto& s : costing.statements) batch.push_back(std::move(s));
    double costTotal = 0;
    for (std::size_t k = 0; k < itemIndex.size(); ++k) {
        DocumentLine& l = d.lines[itemIndex[k]];
        const CostedLine& c = costing.lines[k];
        l.cost = c.cost;
        if (c.consume_item_id) {
            l.consume_item_id = c.consume_item_id;
            l.consume_qty = c.consume_qty;
        }
        costTotal += l.cost;
        LineFigures f = lineFigures(l, F, exactF);
        takeStoredTaxes(f, figures, k);
        batch.emplace_back(
            "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_name, unit_factor, base_qty, price, "
            "discount_rate, discount_value, tax_rate, tax_value, tax2_rate, tax2_value, total, cost, serial, "
            "warranty_policy_id, expiry, note, line_name, consume_item_id, consume_qty, vat_declared, vat_exempt_code, "
            "source_line_no, " + std::string(kLineFigureColumns) +
                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?" + figurePlaces() + ")",
            withFigures(Args{id, static_cast<std::int64_t>(k + 1), *l.item_id, l.qty, l.unit_name, l.unit_factor, f.base,
                             l.price, l.discount_rate, lineDiscountAmount(l), l.tax_rate, f.vat, l.tax2_rate, f.excise,
                             f.total, l.cost, l.serial.empty() ? Value() : Value(l.serial), idOrNull(l.warranty_policy_id),
                             textOrNull(l.expiry), textOrNull(l.note), l.item_name, idOrNull(l.consume_item_id),
                             l.consume_qty ? Value(*l.consume_qty) : Value(),
                             l.declared_vat ? Value(*l.declared_vat) : Value(), trimmedValue(l.vat_exempt_code),
                             idOrNull(l.source_line_no)},
                        figures, k));
    }
    for (auto& st : rateGroupStatements(id, figures)) batch.push_back(std::move(st));
    batch.emplace_back("UPDATE invoices SET cost_total = ?, journal_id = NULL WHERE id = ?", Args{costTotal, id});
    stock_->clearStockCaches();
    gateway_->batch(batch);

    // Journal.
    if (posting_->postsJournal(d)) {
        try {
            TradeDocument posting = d;
            if (inserted && insertedId_ == id) {
                posting.cash_account_id = insertedCash_;
                posting.bank_account_id = insertedBank_;
                posting.accountsKnown = true;
            }
            const auto journal = posting_->postDocumentJournal(posting, userId, keptJournalNumber_, &figures);
            if (journal) gateway_->execute("UPDATE invoices SET journal_id = ? WHERE id = ?", {*journal, id});
        } catch (...) {
            try {
                stock_->reverseDocumentStock(id, StockReversal::failedSave);
                if (inserted) {
                    gateway_->batch({{"DELETE FROM invoice_vat_groups WHERE invoice_id = ?", {id}},
                                     {"DELETE FROM invoice_lines WHERE invoice_id = ?", {id}},
                                     {"DELETE FROM invoices WHERE id = ?", {id}}});
                    d.id.reset();
                }
            } catch (...) {
            }
            throw;
        }
    }
    return id;
}

DocumentFigures DocumentService::documentFigures(const TradeDocument& d) {
    // A document saved again as it stands keeps the figures it has stored (those it declared).
    if (auto kept = keptDocumentFigures(*gateway_, d)) return std::move(*kept);
    // A return against a source with stored figures takes its share of them; anything else is made from its lines.
    if (isReturnKind(d.kind) && d.source_doc_id) {
        // Read once at the start of its save; read here when the figures are made outside a save.
        if (returnTaken_) return returnFigures(*returnTaken_, returnAllowances_.get(), d);
        if (auto taken = loadSourceFiguresTaken(*gateway_, *d.source_doc_id, d.kind, d.id.value_or(0)))
            return returnFigures(*taken, returnAllowances_.get(), d);
    }
    return makeDocumentFigures(d);
}

DocumentTotals DocumentService::checkDocumentIsValid(const TradeDocument& d, const std::vector<DocumentLine>& items) {
    // A number that is not finite would reach the file as NULL or spread through every total and cost.
    for (const DocumentLine& l : items)
        for (double v : {l.qty, l.price, l.unit_factor, l.discount_rate, l.discount_value, l.tax_rate, l.tax2_rate})
            if (!isFiniteNumber(v))
                throw PostingError("رقم غير صالح في السطر «" + l.item_name + "» — صحّح الكمية والسعر والحسم والضريبة");
    for (double v : {d.discount_rate, d.discount_value, d.extra_value, d.rounding_value, d.paid_amount, d.rate})
        if (!isFiniteNumber(v)) throw PostingError("رقم غير صالح في إجماليات المستند — صحّح الحسم والإضافات والمدفوع وسعر الصرف");
    for (const DocumentPayment& p : d.payments)
        if (!isFiniteNumber(p.amount)) throw PostingError("رقم غير صالح في مبلغ إحدى الدفعات — صحّح الدفعات");
    // Amounts no one can mean: refused whole, before anything is written, instead of clipped in the journal.
    const std::string largest = " يتجاوز أكبر مبلغ يقبله النظام (" + largestAmountText() + ")";
    for (const DocumentLine& l : items) {
        if (exceedsLargestAmount(l.qty) || exceedsLargestAmount(l.qty * (l.unit_factor <= 0 ? 1 : l.unit_factor)))
            throw PostingError("الكمية في السطر «" + l.item_name + "» تتجاوز أكبر كمية يقبلها النظام (" + largestAmountText() + ")");
        const LineAmounts a = lineAmounts(l);
        for (double v : {l.price, l.discount_value, l.qty * l.price, a.net, a.withExcise + a.vat})
            if (exceedsLargestAmount(v)) throw PostingError("المبلغ في السطر «" + l.item_name + "»" + largest);
    }
    const double rate = d.rate <= 0 ? 1.0 : d.rate;
    DocumentTotals totals = documentTotals(d);
    const double net = totals.net;
    for (double v : {totals.subtotal, d.discount_value, d.extra_value, d.paid_amount, net, net * rate})
        if (exceedsLargestAmount(v)) throw PostingError("إجمالي المستند" + largest);
    for (const DocumentPayment& p : d.payments)
        if (exceedsLargestAmount(p.amount)) throw PostingError("مبلغ إحدى الدفعات" + largest);
    return totals;
}

void DocumentService::checkDocumentReferences(const TradeDocument& d, const std::vector<DocumentLine>& items) {
    // Every line names an item that exists (a deleted item would post revenue with no stock behind it), and
    // so do the warehouses and the partner: one statement finds which of them the file holds.
    std::set<std::int64_t> ids;
    for (const DocumentLine& l : items) ids.insert(*l.item_id);
    std::set<std::pair<char, std::int64_t>> found;
    auto run = [&](const std::vector<std::int64_t>& chunk, bool withOthers) {
        std::string sql = "SELECT 'i' AS t, id FROM items WHERE id IN (";
        for (std::size_t i = 0; i < chunk.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
        Args args(chunk.begin(), chunk.end());
        if (withOthers) {
            sql += " UNION ALL SELECT 'w', id FROM warehouses WHERE id IN (?, ?) UNION ALL SELECT 'p', id FROM partners WHERE id = ?";
            args.push_back(idOrNull(d.warehouse_id));
            args.push_back(idOrNull(d.warehouse_to_id));
            args.push_back(idOrNull(d.partner_id));
        }
        for (const Row& r : gateway_->query(sql, args)) found.insert({r.text("t").front(), r.integer("id")});
    };
    std::vector<std::int64_t> chunk;
    bool first = true;
    for (std::int64_t id : ids) {
        chunk.push_back(id);
        if (chunk.size() >= 400) {
            run(chunk, first);
            first = false;
            chunk.clear();
        }
    }
    if (!chunk.empty() || first) run(chunk, first);
    for (const DocumentLine& l : items)
        if (!found.count({'i', *l.item_id}))
            throw PostingError("الصنف «" + l.item_name + "» غير موجود في دليل الأصناف (ربما حُذف) — احذف السطر أو اختر صنفاً آخر");
    for (const auto& warehouse : {d.warehouse_id, d.warehouse_to_id})
        if (warehouse && !found.count({'w', *warehouse}))
            throw PostingError("المستودع المختار غير موجود — اختر مستودعاً من القائمة");
    if (d.partner_id && !found.count({'p', *d.partner_id}))
        throw PostingError("الجهة المختارة (الزبون أو المورّد) غير موجودة — اختر جهة من القائمة");
}

void DocumentService::checkReturnAgainstSource(const TradeDocument& d) {
    if (!isReturnKind(d.kind) || !d.source_doc_id) return;
    const std::int64_t source = *d.source_doc_id;
    // A sales return takes back a sale, a purchase return a purchase: against the other kind its stock and
    // journal would run the wrong way.
    if (const auto sourceKind = queryScalar(*gateway_, "SELECT kind FROM invoices WHERE id = ?", {source});
        sourceKind && !sourceKind->isNull()) {
        const std::string k = sourceKind->toText();
        if (d.kind == "sale_return" && k != "sale")
            throw PostingError("مرتجع المبيعات يُسجَّل على فاتورة مبيعات — المستند الأصلي " + documentKindTitle(k));
        if (d.kind == "purchase_return" && k != "purchase")
            throw PostingError("مرتجع المشتريات يُسجَّل على فاتورة مشتريات — المستند الأصلي " + documentKindTitle(k));
    }
    std::map<std::int64_t, double> sourceQty;
    for (const Row& r : gateway_->query(std::string("SELECT item_id, SUM(") + kBaseQtySql +
                                            ") AS q FROM invoice_lines WHERE invoice_id = ? AND item_id IS NOT NULL GROUP BY item_id",
                                        {source}))
        sourceQty[r.integer("item_id")] = readNumberCell(r["q"]);
    if (sourceQty.empty()) throw PostingError("المستند الأصلي بلا أسطر");
    std::map<std::int64_t, double> returned;
    for (const auto& [item, q] : returnedBaseQuantities(*gateway_, source, d.id.value_or(0))) returned[item] = q;

    std::vector<std::int64_t> order;
    std::map<std::int64_t, std::pair<std::string, double>> requested;
    for (const DocumentLine& l : documentItemLines(d)) {
        auto [it, fresh] = requested.try_emplace(*l.item_id, l.item_name, 0.0);
        if (fresh) order.push_back(*l.item_id);
        it->second.second += lineBaseQuantity(l);
    }
    for (std::int64_t item : order) {
        const auto& [name, want] = requested[item];
        const double have = sourceQty.count(item) ? sourceQty[item] : 0;
        if (have <= 0) throw PostingError("الصنف «" + name + "» ليس في المستند الأصلي — لا يُرجَع منه");
        const double remaining = have - (returned.count(item) ? returned[item] : 0);
        if (want > remaining + kReturnQuantitySlack)
            throw PostingError("الصنف «" + name + "»: الباقي للإرجاع " + formatNumberTrimmed(remaining) + " والمطلوب " +
                               formatNumberTrimmed(want));
    }
    checkReturnValuesAgainstSource(d, source);
}

void DocumentService::checkReturnValuesAgainstSource(const TradeDocument& d, std::int64_t source) {
    // A return gives back at most what the source charged for the goods, after the line's and the document's
    // discounts, and the VAT on it: a line naming its source line within that line, any other within its
    // item's lines, in both cases less what earlier returns gave back (return_source.h gives the rule).
    // Worked exactly and compared in halalas, so a return in the sale's own proportion rounds as it did.
    // The save read them before it wrote the return's figures; a check on its own reads them now.
    std::optional<ReturnAllowances> loaded;
    const ReturnAllowances* allowances = returnAllowances_.get();
    if (!allowances) {
        loaded = loadReturnAllowances(*gateway_, source, d.id.value_or(0));
        if (!loaded) return;
        allowances = &*loaded;
    }
    const auto refusal = refuseReturnValues(*allowances, d);
    if (!refusal) return;
    // The figures are in the document's currency (a return takes its source's): a price typed in riyals on a
    // return of a dollar sale reads as dollars, so the message says which.
    std::string unit;
    if (d.currency_id)
        if (const auto name = queryScalar(*gateway_, "SELECT COALESCE(NULLIF(TRIM(name), ''), code) FROM currencies "
                                                     "WHERE id = ? AND COALESCE(is_base, 0) = 0",
                                          {*d.currency_id});
            name && !name->isNull() && !trimmed(name->toText()).empty())
            unit = " " + trimmed(name->toText());
    const std::string figures = " في المرتجع " + formatHalalas(refusal->asked) + unit +
                                " وأعلى ما يُرجَع بحسب المستند الأصلي " + formatHalalas(refusal->most) + unit;
    const std::string inCurrency = unit.empty() ? "" : " (المبالغ بعملة المستند الأصلي:" + unit + ")";
    if (refusal->vat)
        throw PostingError("الصنف «" + refusal->item_name + "»: ضريبته" + figures + " — راجع نسبة الضريبة" + inCurrency);
    throw PostingError("الصنف «" + refusal->item_name + "»: قيمته" + figures + " — خفّض السعر أو الكمية" + inCurrency);
}

Rows DocumentService::linesReturnsName(std::int64_t id) {
    if (queryInt(*gateway_, "SELECT COUNT(*) FROM invoices WHERE source_doc_id = ?", {id}) == 0) return {};
    return gateway_->query("SELECT item_id, qty, price, unit_factor, tax_rate, tax2_rate FROM invoice_lines WHERE invoice_id = ? "
                           "ORDER BY line_no, id",
                           {id});
}

namespace {
// The returns name the lines they gave back by their place, and an edit renumbers the lines: each old line is
// found again (the same item, quantity, price and unit first, then the next line of its item). The new place
// (1 for the first item line) of each old line, 0 for a line that is gone.
std::vector<std::int64_t> linePlacesAfterEdit(const Rows& oldLines, const TradeDocument& d) {
    struct Place {
        std::int64_t item = 0;
        double qty = 0, price = 0, factor = 1;
    };
    std::vector<Place> before, after;
    for (const Row& r : oldLines)
        before.push_back({r["item_id"].isNull() ? 0 : r.integer("item_id"), readNumberCell(r["qty"]),
                          readNumberCell(r["price"]), readNumberCell(r["unit_factor"])});
    for (const DocumentLine& l : documentItemLines(d)) after.push_back({*l.item_id, l.qty, l.price, l.unit_factor});
    std::vector<std::int64_t> placeOf(before.size(), 0);
    std::vector<bool> taken(after.size(), false);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (placeOf[i] || !before[i].item) continue;
            for (std::size_t k = 0; k < after.size(); ++k) {
                if (taken[k] || after[k].item != before[i].item) continue;
                if (pass == 0 && (toHalalas(after[k].price) != toHalalas(before[i].price) ||
                                  onStockScale(after[k].qty) != onStockScale(before[i].qty) || after[k].factor != before[i].factor))
                    continue;
                taken[k] = true;
                placeOf[i] = static_cast<std::int64_t>(k + 1);
                break;
            }
        }
    return placeOf;
}
}  // namespace

void DocumentService::keepWhatReturnsTook(DocumentFigures& figures, const TradeDocument& d, const Rows& oldLines) {
    // What the saved returns naming each line took of its stored figures, by the line's place before the edit.
    struct Took {
        double qty = 0;
        FigureSet own, riyals;
        std::string lastReturn;
    };
    std::map<std::int64_t, Took> took;
    for (const Row& r : gateway_->query(
             "SELECT l.source_line_no AS no, COALESCE(SUM(l.base_qty), 0) AS q, COALESCE(SUM(l.fig_net), 0) AS n, "
             "COALESCE(SUM(l.fig_discount), 0) AS d, COALESCE(SUM(l.fig_excise), 0) AS e, COALESCE(SUM(l.fig_vat), 0) AS v, "
             "COALESCE(SUM(l.fig_net_sar), 0) AS ns, COALESCE(SUM(l.fig_discount_sar), 0) AS ds, "
             "COALESCE(SUM(l.fig_excise_sar), 0) AS es, COALESCE(SUM(l.fig_vat_sar), 0) AS vs, MAX(i.kind) AS kind, "
             "MAX(i.doc_no) AS doc_no FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE i.source_doc_id = ? "
             "AND COALESCE(i.status, '') <> 'draft' AND l.source_line_no IS NOT NULL AND l.fig_net IS NOT NULL "
             "GROUP BY l.source_line_no",
             {*d.id}))
        took[r.integer("no")] = {r.number("q"),
                                 {r.integer("n"), r.integer("d"), r.integer("e"), r.integer("v")},
                                 {r.integer("ns"), r.integer("ds"), r.integer("es"), r.integer("vs")},
                                 documentKindTitle(r.text("kind")) + " " + r.text("doc_no")};
    if (took.empty()) return;
    const std::vector<std::int64_t> placeOf = linePlacesAfterEdit(oldLines, d);
    const std::vector<DocumentLine> items = documentItemLines(d);
    // A line its returns took back whole keeps, in every figure, what they took: the sale and its returns
    // then leave nothing on the customer, the VAT or the revenue, whatever the edit's own rounding makes. Only
    // a line the edit left as the returns gave it back (its net what they took, its rates as they were): a line
    // whose price or rates the edit changed charges its own figures, and the edit guard holds it to its returns.
    const FigureSet before = figures.own;
    std::vector<bool> kept(figures.lines.size(), false);
    std::string keptBy;
    for (const auto& [was, t] : took) {
        if (was < 1 || static_cast<std::size_t>(was) > placeOf.size()) continue;
        const std::int64_t now = placeOf[static_cast<std::size_t>(was - 1)];
        if (now < 1 || static_cast<std::size_t>(now) > figures.lines.size()) continue;
        const std::size_t k = static_cast<std::size_t>(now - 1);
        if (onStockScale(t.qty) < lineBaseQuantity(items[k])) continue;  // a part is left: its own figures stand
        const Row& old = oldLines[static_cast<std::size_t>(was - 1)];
        if (figures.lines[k].own.net != t.own.net || readNumberCell(old["tax_rate"]) != items[k].tax_rate ||
            readNumberCell(old["tax2_rate"]) != items[k].tax2_rate)
            continue;
        figures.lines[k].own = t.own;
        figures.lines[k].riyals = t.riyals;
        kept[k] = true;
        keptBy = t.lastReturn;
    }
    if (keptBy.empty()) return;
    // The document discount stays what the edit gives: a line still held takes what the kept lines carry of it
    // more or less than their share, in both currencies; with none held the edit is refused naming the return.
    const Halalas gap = before.discount - [&] {
        Halalas sum = 0;
        for (const DocumentLineFigures& l : figures.lines) sum += l.own.discount;
        return sum;
    }();
    if (gap != 0) {
        std::size_t at = figures.lines.size();
        for (std::size_t k = 0; k < figures.lines.size(); ++k)
            if (!kept[k] && (at == figures.lines.size() || figures.lines[k].own.net > figures.lines[at].own.net)) at = k;
        if (at == figures.lines.size() || figures.lines[at].own.net - figures.lines[at].own.discount - gap < 0)
            throw PostingError(fillPlaceholders("لا يُحفظ التعديل: أعاد {} ما بقي من أسطر المستند بحسمٍ قدره {}، وحسم المستند بعد "
                                                "التعديل {} — اجعل الحسم {} أو عدّل المرتجع أو احذفه أولاً",
                                                {keptBy, formatHalalas(before.discount - gap), formatHalalas(before.discount),
                                                 formatHalalas(before.discount - gap)}));
        figures.lines[at].own.discount += gap;
        figures.lines[at].riyals.discount += riyalsOf(gap, figures.rate);
    }
    figures.sumUp();
}

void DocumentService::keepReturnsOnTheirLines(std::int64_t id, const Rows& oldLines, const TradeDocument& d) {
    // A line that is gone leaves its returns naming none, held to the item.
    const std::vector<std::int64_t> placeOf = linePlacesAfterEdit(oldLines, d);
    std::vector<SqlStatement> moves, settles;
    const std::string returnsOf = " AND invoice_id IN (SELECT id FROM invoices WHERE source_doc_id = ?)";
    for (std::size_t i = 0; i < placeOf.size(); ++i) {
        const auto was = static_cast<std::int64_t>(i + 1);
        if (placeOf[i] == was) continue;
        // Through a negative place, so a line moving onto another's old place is not moved twice.
        moves.push_back({"UPDATE invoice_lines SET source_line_no = ? WHERE source_line_no = ?" + returnsOf,
                         {placeOf[i] ? Value(-placeOf[i]) : Value(), was, id}});
        if (placeOf[i])
            settles.push_back({"UPDATE invoice_lines SET source_line_no = ? WHERE source_line_no = ?" + returnsOf,
                               {placeOf[i], -placeOf[i], id}});
    }
    for (auto& st : settles) moves.push_back(std::move(st));
    if (!moves.empty()) gateway_->batch(moves);
}

void DocumentService::takeReturnSourceCurrency(TradeDocument& d) {
    // A return is written in its source's currency at its source's rate: its prices are the source's prices,
    // and a credit note in another currency would reverse a different amount of riyals than was charged.
    if (!isReturnKind(d.kind) || !d.source_doc_id) return;
    const Rows src = gateway_->query("SELECT currency_id, rate FROM invoices WHERE id = ?", {*d.source_doc_id});
    if (src.empty()) return;
    const Row& s = src.front();
    d.currency_id = s["currency_id"].isNull() ? std::nullopt : std::optional<std::int64_t>(s.integer("currency_id"));
    const double rate = readNumberCell(s["rate"]);
    if (rate > 0) d.rate = rate;
}

std::optional<TradeDocument> DocumentService::loadTradeDocument(std::int64_t id) {
    const Rows rows = gateway_->query("SELECT * FROM invoices WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    TradeDocument d = tradeDocumentFromRow(rows.front());
    d.payments = loadDocumentPayments(id);
    for (const Row& r : gateway_->query("SELECT l.*, it.code AS item_code, it.name AS item_name FROM invoice_lines l "
                                        "LEFT JOIN items it ON it.id = l.item_id WHERE l.invoice_id = ? ORDER BY l.line_no",
                                        {id}))
        d.lines.push_back(documentLineFromRow(r));
    return d;
}

std::vector<DocumentPayment> DocumentService::loadDocumentPayments(std::int64_t id) {
    std::vector<DocumentPayment> out;
    for (const Row& r : gateway_->query("SELECT * FROM invoice_payments WHERE invoice_id = ? ORDER BY id", {id}))
        out.push_back(documentPaymentFromRow(r));
    return out;
}

}  // namespace tesvar
