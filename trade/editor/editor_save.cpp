#include "trade/editor/editor_save.h"

#include <map>
#include <utility>
#include <vector>

#include "accounting/common/cash_warning.h"
#include "accounting/posting/posting_engine.h"
#include "accounting/vouchers/grouped_voucher.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/drug_movements.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/line_rules.h"
#include "trade/documents/seller_vat.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/document_editor.h"
#include "trade/editor/editor_kinds.h"

namespace tesvar {

namespace {

// A document discount above the user's ceiling by no more than this many percentage points is the ceiling
// itself, as division leaves it (a percent, not money).
constexpr double kDiscountCeilingSlackPercent = 0.0001;

double savedFieldNumber(std::string_view text) { return toDoubleOrZero(LooseValue(text)); }

std::string withoutPostingPrefix(std::string text) {
    static constexpr std::string_view prefix = "PostingError: ";
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) text.erase(at, prefix.size());
    return text;
}

// The failure of the save being handled, as the clerk reads it: its sentence, never the error's kind.
std::string failureShown() {
    try {
        throw;
    } catch (const std::exception& e) {
        return withoutPostingPrefix(userErrorText(e));
    } catch (...) {
        return withoutPostingPrefix(currentErrorText());
    }
}

struct GuardReset {
    bool& flag;
    ~GuardReset() { flag = false; }
};

}  // namespace

std::optional<std::int64_t> EditorSaveFlow::saveDocumentFromEditor(bool asDraft) {
    if (saveGuard_) return std::nullopt;
    saveGuard_ = true;
    GuardReset reset{saveGuard_};
    try {
        return saveChecked(asDraft);
    } catch (...) {
        // A check that needed the database before anything was written.
        saving_ = false;
        editor_.host_.toast(failureShown(), true);
        return std::nullopt;
    }
}

namespace {

std::optional<std::string> unpaidRestWithoutParty(const TradeDocument& d, double net) {
    if (!isTradingKind(d.kind) || d.partner_id || d.payment_method == "credit") return std::nullopt;
    // Nothing typed is the whole net, and more than the net is change given or a refund held at the net.
    const Halalas paid = toHalalas(d.paid_amount), whole = toHalalas(net);
    if (paid == 0 || paid >= whole) return std::nullopt;
    const std::string party = isSalesSideKind(d.kind) ? "العميل" : "المورد";
    return "المدفوع " + formatAmount(fromHalalas(paid)) + " من الصافي " + formatAmount(fromHalalas(whole)) +
           " ولا " + party + " في المستند يُقيَّد عليه الباقي " + formatAmount(fromHalalas(whole - paid)) + " — اختر " +
           party + " أو اجعل المدفوع " + formatAmount(fromHalalas(whole));
}

}  // namespace

std::optional<std::int64_t> EditorSaveFlow::saveChecked(bool asDraft) {
    TradeDocument& d = editor_.document_;
    auto refuse = [this](const std::string& text) -> std::optional<std::int64_t> {
        editor_.host_.toast(text, true);
        return std::nullopt;
    };
    auto ask = [this](const std::string& title, const std::string& message, const std::string& ok) {
        return editor_.host_.confirm(title, message, ok) && editor_.host_.shown();
    };
    // 1. A posted tax document is not edited.
    if (auto block = editor_.editorLockReason()) return refuse(*block);
    if (!editor_.context_.allowed(documentEditPermission(d.kind)) && !(d.kind == "sale" && editor_.context_.allowed("pos.use")))
        return refuse(noDocumentRightMessage(d.kind));
    // 2. Lines.
    if (d.lines.empty()) return refuse(std::string(kNoLinesToSave));
    // 3. A sales return without its invoice under clearance.
    if (d.kind == "sale_return" && !d.id && !d.source_doc_id && editor_.setting("zatca.phase") == "phase2" &&
        !ask("مرتجع بلا فاتورة أصلية",
             "هذا المرتجع بلا فاتورة أصلية — والهيئة تطلب رقمها في الإشعار الدائن، وبدونه تقبله بتحذير.\n"
             "اختر «من فاتورة» لإسناده، أو تابع بلا إسناد.",
             "متابعة بلا إسناد"))
        return std::nullopt;
    // 4. Date.
    const auto date = normalizeDateText(std::optional<std::string_view>(editor_.texts_.date()));
    if (!date) return refuse(invalidDateMessage(editor_.texts_.date()));
    editor_.texts_.showDate(date->substr(0, 10));
    if (isDateLocked(*editor_.context_.ledger.settings, editor_.texts_.date())) return refuse(std::string(kLockedDateSave));
    // 5. The form into the record.
    d.doc_date = editor_.texts_.date();
    d.discount_rate = savedFieldNumber(editor_.texts_.discountRate());
    d.discount_value = savedFieldNumber(editor_.texts_.discountAmount());
    d.extra_value = savedFieldNumber(editor_.texts_.extras());
    d.paid_amount = savedFieldNumber(editor_.texts_.paid());
    d.payments.clear();
    if (editor_.offersSecondPayment() && toHalalas(savedFieldNumber(editor_.texts_.secondPaid())) != 0) {
        d.payments = {{d.payment_method, d.paid_amount, std::nullopt, std::nullopt},
                      {editor_.texts_.secondPaymentMethod(), savedFieldNumber(editor_.texts_.secondPaid()), std::nullopt, std::nullopt}};
        d.paid_amount += savedFieldNumber(editor_.texts_.secondPaid());
    }
    d.notes = editor_.texts_.notes().empty() ? std::nullopt : std::optional<std::string>(editor_.texts_.notes());
    // What the footer showed as paid is what the document takes: nothing typed on a document paid at once is
    // its amount due, and a refund is never above it.
    const EditorTotals shown = editor_.totals();
    d.paid_amount = shown.paid;
    // 5b. Part paid with nobody to owe the rest: the journal would have no side for it.
    if (auto refusal = unpaidRestWithoutParty(d, shown.net)) return refuse(*refusal);
    // 6. The user's discount ceiling.
    if (editor_.session_.userId && !editor_.session_.isAdmin && editor_.session_.maxDiscount > 0) {
        const double subtotal = documentSubtotal(d);
        const double percent = subtotal > 0 ? documentDiscountAmount(d) / subtotal * 100 : 0;
        if (percent > editor_.session_.maxDiscount + kDiscountCeilingSlackPercent)
            return refuse("خصم الفاتورة " + formatNumberTrimmed(percent) + "٪ وسقفُ الخصم المسموح لك " +
                          formatNumberTrimmed(editor_.session_.maxDiscount) + "٪");
    }
    // 6b. Saved at a till while its shift is open: the shift's report counts it (a return's refund leaves
    // that drawer).
    if (!d.id && !d.shift_id) d.shift_id = openShiftId(editor_.gateway(), normalizeDeviceCode(editor_.setting("device.code")));
    // 7. Goods received at no value.
    if (d.kind == "purchase" || d.kind == "stock_in") {
        const auto zero = zeroValueLines(d.lines);
        if (!zero.empty()) {
            std::string message;
            if (zero.size() == 1) {
                message = "الصنف «" + zero.front().item_name + "» بقيمة صفر — سيدخل المخزون بلا تكلفة. هل تريد المتابعة؟";
            } else {
                std::string names;
                for (std::size_t i = 0; i < zero.size() && i < 3; ++i) names += (i ? "، " : "") + zero[i].item_name;
                message = std::to_string(zero.size()) + " أسطر بقيمة صفر (" + names + (zero.size() >= 4 ? " وغيرها" : "") +
                          ") — ستدخل المخزون بلا تكلفة. هل تريد المتابعة؟";
            }
            if (!ask("صنف بلا قيمة", message, "متابعة")) return std::nullopt;
        }
    }
    // 8. Credit limit, in the base currency like the ledger balance it is compared with.
    if (d.partner_id && d.payment_method == "credit" && isSalesSideKind(d.kind)) {
        const double rate = d.rate > 0 ? d.rate : 1;
        if (exceedsCreditLimit(editor_.gateway(), *d.partner_id, (documentNetTotal(d) - d.paid_amount) * rate) &&
            !ask("تحذير ائتماني", "هذه الفاتورة تتجاوز السقف الائتماني للزبون. هل تريد المتابعة؟", "متابعة"))
            return std::nullopt;
    }
    // 9. Drafts only of sales that are new or still drafts.
    if (asDraft && !editor_.canSaveAsDraft()) return std::nullopt;
    // The seller's VAT number under e-invoicing, before a provider is asked to pay for an invoice the save
    // would refuse.
    if (!asDraft)
        if (auto refusal = sellerVatRefusal(*editor_.context_.ledger.settings, d.kind)) return refuse(*refusal);
    // 10. Buy now, pay later.
    const bool bnpl = d.kind == "sale" && isBnplProviderKey(d.payment_method);
    if (bnpl) {
        if (asDraft) return refuse("الدفع بالتقسيط يُعتمد ولا يُحفظ مسودّة — اعتمد الفاتورة أو غيّر طريقة الدفع");
        if (!editor_.session_.bnpl) return refuse(std::string(kBnplNotAvailable));
        if (!editor_.session_.bnpl->checkout(d, editor_.host_) || !editor_.host_.shown()) return std::nullopt;
    }
    // 11. The cost-centre distribution must match the new total before anything is written.
    const double net = documentNetTotal(d);
    if (auto error = validateCostCenterSplit(editor_.choices_.costSplit(), net)) {
        if (bnpl) editor_.session_.bnpl->restore(d);
        return refuse(*error);
    }

    // 12. The save: the document, its distribution and the closing of its source in one transaction. A
    // document that pays out of a cash box or bank below zero (a refund, a purchase paid in cash) stops before
    // anything is written with the warning every payment gives, and asks; told to go on, it saves again.
    saving_ = true;
    const auto id0 = d.id;
    const std::string no0 = d.doc_no, status0 = d.status;
    std::int64_t id = 0;
    InventoryContext saving = editor_.context_;
    saving.ledger.askBeforeCashBelowZero = !asDraft;
    for (;;) {
        DocumentService documents(&editor_.gateway(), saving, nullptr);
        try {
            DataGateway& db = editor_.gateway();
            DocumentCostSplitService splits(&db);
            id = splits.saveDocumentWithCostSplit(editor_.choices_.costSplit(), net, [&] {
                const std::int64_t saved = documents.saveTradeDocument(d, editor_.session_.userId, asDraft);
                // A sold or returned medicine leaves its track-and-trace events with the document.
                if (!asDraft && (d.kind == "sale" || d.kind == "sale_return"))
                    recordInvoiceDrugMovements(db, saved, {}, d.kind == "sale_return", nowIsoText());
                // A draft does not use up its source: deleting the draft later must leave the order importable.
                if (!asDraft && d.source_doc_id)
                    db.execute("UPDATE invoices SET status = 'closed' WHERE id = ?", {*d.source_doc_id});
                return saved;
            },
            [&] {
                // The save runs again on fresh data (a checked save that met another device's change): the
                // document is as the user left it.
                d.id = id0;
                d.doc_no = no0;
                d.status = status0;
            });
        } catch (...) {
            const bool drewNumber = no0.empty() && !d.doc_no.empty();
            if (drewNumber) {
                try {
                    documents.numbering().giveBackDocumentNumber(d.kind, d.doc_no);
                } catch (...) {
                }
            }
            d.id = id0;
            d.doc_no = no0;
            d.status = status0;
            std::optional<std::string> shortfall;
            try {
                throw;
            } catch (const CashBelowZeroError& e) {
                shortfall = e.message();
            } catch (...) {
            }
            if (shortfall && saving.ledger.askBeforeCashBelowZero) {
                if (ask(kCashBelowZeroTitle, *shortfall + kCashBelowZeroQuestion, "متابعة")) {
                    saving.ledger.askBeforeCashBelowZero = false;
                    continue;
                }
                if (bnpl) editor_.session_.bnpl->restore(d);
                saving_ = false;
                return std::nullopt;
            }
            if (bnpl) editor_.session_.bnpl->restore(d);
            saving_ = false;
            editor_.host_.toast(failureShown(), true);
            return std::nullopt;
        }
        break;
    }

    // 13. After the commit: every follow-up is told on its own and the document stays saved.
    if (bnpl) editor_.session_.bnpl->afterSave(id, editor_.host_);
    if (!asDraft && editor_.session_.einvoiceQueue) {
        // Generating and signing the e-invoice takes its time: it runs on a worker, the document is saved.
        EditorHost& host = editor_.host_;
        editor_.host_.runAfterCommit(
            [queue = editor_.session_.einvoiceQueue, gateway = &editor_.gateway(), context = editor_.context_, id] {
                if (DocumentService(gateway, context, nullptr).isReadyForEInvoice(id)) queue->queueZatcaSubmission(id);
            },
            [&host](std::optional<std::string> error) {
                if (error) host.toast("حُفظ المستند، وتعذّر تسليمه للفوترة الإلكترونية الآن: " + *error, true);
            });
    }
    editor_.context_.ledger.writeAudit("save_invoice", "invoices", id, d.kind);
    std::string journal;
    const bool posted = !asDraft && expectsJournal(d.kind, d.partner_id.has_value());
    if (posted) {
        try {
            journal = documentJournalNumber(editor_.gateway(), id);
        } catch (...) {
        }
    }
    const std::string title = documentKindTitle(d.kind);
    if (asDraft) editor_.host_.toast("حُفظت مسودّة " + title + " رقم " + d.doc_no + " — لم تُرحَّل ولم تُخرج بضاعة", false);
    else if (posted && !journal.empty()) editor_.host_.toast("تم حفظ " + title + " رقم " + d.doc_no + " وترحيل قيدها رقم " + journal, false);
    else if (posted) editor_.host_.toast("تم حفظ " + title + " رقم " + d.doc_no + " وترحيل قيدها", false);
    else editor_.host_.toast("تم حفظ " + title + " رقم " + d.doc_no, false);

    editor_.resetForNextDocument();
    saving_ = false;
    return id;
}

}  // namespace tesvar
