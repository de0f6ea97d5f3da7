/*
 * Backs a screen that lists unsent invoices and sends the chosen ones. Control goes in rounds:
 * fetchRows reads the list, applyRows installs it with everything ticked, beginSendSelected resets
 * the counters, sendOne runs for each row of selectedInListOrder, and applySendStep adds up the
 * outcomes for the closing toast. The members that read or send are const and return their
 * results, which keeps the changes to rows, selection and counters in the others. The banner
 * follows its own path through fetchLinkState and sendWaiting, using queues built from the same
 * gateway, settings and options.
 */
#include "einvoice/queue/queue_screen_state.h"

#include "core/dates/dates.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "einvoice/xml/invoice_identity.h"

namespace tesvar {

// Conditions and arguments grow together: each added "?" needs its value pushed at the same point,
// or the later values bind to the wrong places. With a device and both bounds the order is device,
// device, start, end.
std::vector<PendingEinvoiceRow> loadPendingEinvoices(DataGateway& gateway, const SettingsMap& settings,
                                                     const std::string& periodStart, const std::string& periodEnd) {
    if (!zatcaPhase2On(settings)) return {};
    // A row whose status is missing is no draft either; a document decides its device by its chain, an
    // invoice without one by the device that issued it. Other devices' invoices are theirs to send.
    std::string conditions =
        "i.kind IN ('sale', 'sale_return') AND i.is_posted = 1 AND COALESCE(i.status, '') <> 'draft'"
        " AND (z.status IS NULL OR z.status IN ('draft', 'rejected', 'failed'))";
    Args args;
    const std::string device = normalizeDeviceCode(settingOr(settings, "device.code"));
    // Without a device code the filter is left out and the invoices of all devices are listed.
    if (!device.empty()) {
        conditions += " AND ((z.invoice_id IS NULL AND (i.device IS NULL OR i.device = '' OR i.device = ?))"
                      " OR (z.invoice_id IS NOT NULL AND (z.egs IS NULL OR z.egs = '' OR z.egs = ?)))";
        args.push_back(device);
        args.push_back(device);
    }
    // ISO dates sort as text in date order, so plain comparison works; both bounds are inclusive.
    if (!periodStart.empty()) {
        conditions += " AND i.doc_date >= ?";
        args.push_back(periodStart);
    }
    if (!periodEnd.empty()) {
        conditions += " AND i.doc_date <= ?";
        args.push_back(periodEnd);
    }
    // The left joins keep invoices that have no document or no partner. NULLIF turns an empty
    // buyer name into NULL so that COALESCE moves on to the phone and then to the partner's name.
    // The id breaks ties, giving invoices of one day a stable order.
    const Rows found = gateway.query(
        "SELECT i.id, i.doc_no, i.doc_date, i.net_total, COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name)"
        " AS partner_name, COALESCE(z.status, 'new') AS status FROM invoices i LEFT JOIN zatca_docs z ON z.invoice_id = i.id"
        " LEFT JOIN partners p ON p.id = i.partner_id WHERE " +
            conditions + " ORDER BY i.doc_date, i.id",
        args);
    std::vector<PendingEinvoiceRow> rows;
    for (const Row& r : found) {
        PendingEinvoiceRow row;
        row.invoiceId = valueToIntOrZero(r["id"]);
        row.docNo = r.text("doc_no");
        row.docDate = r.text("doc_date");
        row.netTotal = valueToDoubleOrZero(r["net_total"]);
        row.partnerName = r.text("partner_name");
        if (row.partnerName.empty()) row.partnerName = "عميل قطاعي";
        row.status = r.text("status");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs the full list query without period bounds, so the count can exceed what a screen limited to
// a period shows.
std::int64_t countPendingZatcaInvoices(DataGateway& gateway, const SettingsMap& settings) {
    return static_cast<std::int64_t>(loadPendingEinvoices(gateway, settings).size());
}

// An invoice without a document is not final, nor is one with any status other than these three.
bool hasFinalZatcaStatus(DataGateway& gateway, std::int64_t invoiceId) {
    const Rows rows = gateway.query("SELECT status FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
    if (rows.empty()) return false;
    const std::string status = rows.front().text("status");
    return status == "accepted" || status == "reported_with_warnings" || status == "cleared";
}

std::string pendingStatusText(const std::string& status) {
    if (status == "new") return "لم تُبنَ بعد";
    if (status == "draft") return "جاهزة للإرسال";
    if (status == "rejected") return "مرفوضة — تحتاج مراجعة";
    if (status == "failed") return "فشل الإرسال — أعد المحاولة";
    return status;
}

std::string waitingBannerText(std::int64_t waitingCount, bool online) {
    return std::to_string(waitingCount) + (online ? " فاتورة مُجهَّزة تنتظر الإرسال — الشبكة متاحة"
                                                  : " فاتورة مُجهَّزة تنتظر — لا وصول إلى الهيئة الآن، وتُرسل تلقائياً حين تعود الشبكة");
}

EinvoiceQueueState::EinvoiceQueueState(std::shared_ptr<DataGateway> gateway, SettingsMap settings,
                                       ZatcaQueue::Options options, RightCheck may, const std::string& today)
    : gateway_(std::move(gateway)), settings_(std::move(settings)), options_(std::move(options)), may_(std::move(may)) {
    // Tests the member, because the parameter was already moved from and is empty by now.
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    // The first view reaches 30 days back: for 2026-03-20 it starts at 2026-02-18.
    periodStart = addDaysIsoDate(today, -30);
    periodEnd = today;
}

bool EinvoiceQueueState::phase2() const { return zatcaPhase2On(settings_); }

namespace {
std::string trimmedText(const std::string& s) {
    // Text of blanks alone becomes empty, which the loader takes as no bound. Otherwise both ends
    // are cut: two blanks, ten characters and a blank give first 2, last 11, length 10.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

std::vector<PendingEinvoiceRow> EinvoiceQueueState::fetchRows() const {
    return loadPendingEinvoices(*gateway_, settings_, trimmedText(periodStart), trimmedText(periodEnd));
}

// The old selection is dropped, since its ids may no longer be listed. Clearing busy here is what
// enables the send button again, so a list has to be applied after a send too.
void EinvoiceQueueState::applyRows(std::vector<PendingEinvoiceRow> fresh) {
    rows = std::move(fresh);
    selection.clear();
    for (const auto& r : rows) selection.insert(r.invoiceId);
    busy = false;
}

EinvoiceLinkState EinvoiceQueueState::fetchLinkState() const {
    ZatcaQueue queue(gateway_, settings_, options_);
    EinvoiceLinkState state;
    state.waitingCount = queue.countWaitingZatcaDocuments();
    // The gateway is probed only when something waits; with a count of 0 it is reported reachable
    // without a network call.
    state.reachable = state.waitingCount == 0 || queue.isZatcaGatewayReachable();
    return state;
}

void EinvoiceQueueState::toggleAll() {
    // allSelected compares sizes only, which holds as long as the selection contains no id from
    // outside rows. An empty list counts as fully selected, so toggling it changes nothing.
    if (allSelected()) {
        selection.clear();
        return;
    }
    for (const auto& r : rows) selection.insert(r.invoiceId);
}

void EinvoiceQueueState::setSelected(std::int64_t invoiceId, bool selected) {
    if (selected) selection.insert(invoiceId);
    else selection.erase(invoiceId);
}

void EinvoiceQueueState::beginSendSelected() {
    // Refused before any state changes, so the previous counters and log survive an empty
    // selection.
    if (selection.empty()) throw ValidationError("اختر فواتير للإرسال");
    busy = true;
    sent = failed = 0;
    sendLog.clear();
}

std::vector<PendingEinvoiceRow> EinvoiceQueueState::selectedInListOrder() const {
    std::vector<PendingEinvoiceRow> chosen;
    for (const auto& r : rows)
        if (selection.count(r.invoiceId)) chosen.push_back(r);
    return chosen;
}

// Exceptions become a failed step, so one bad invoice does not stop the rest of the selection.
QueueSendStep EinvoiceQueueState::sendOne(const PendingEinvoiceRow& row) const {
    QueueSendStep step;
    step.invoiceId = row.invoiceId;
    try {
        // The status is read afresh because the row may be old: the invoice may have been sent by
        // other means since the list was loaded, and must not go out twice.
        if (hasFinalZatcaStatus(*gateway_, row.invoiceId)) {
            step.kind = QueueSendStep::Kind::skipped;
            step.logLine = row.docNo + ": مُرسلة مسبقاً — تُخطّت";
            return step;
        }
        const ZatcaSubmitResult result = ZatcaQueue(gateway_, settings_, options_).resendEInvoice(row.invoiceId, may_);
        if (result.ok) {
            step.kind = QueueSendStep::Kind::sent;
            return step;
        }
        step.logLine = row.docNo + ": " + result.status + " — " + result.message.value_or("");
    } catch (const std::exception& e) {
        step.logLine = row.docNo + ": " + e.what();
    }
    step.kind = QueueSendStep::Kind::failed;
    return step;
}

// A skipped step raises neither counter but still leaves its log line: one sent, one skipped and
// one failed give sent 1, failed 1 and two lines.
void EinvoiceQueueState::applySendStep(const QueueSendStep& step) {
    if (step.kind == QueueSendStep::Kind::sent) ++sent;
    if (step.kind == QueueSendStep::Kind::failed) ++failed;
    if (step.logLine) sendLog.push_back(*step.logLine);
}

std::pair<std::string, bool> EinvoiceQueueState::sendSelectedToast() const {
    std::string text = "أُرسلت " + std::to_string(sent) + " فاتورة";
    if (failed != 0) text += " · فشل " + std::to_string(failed);
    return {text, failed > 0};
}

BulkSendResult EinvoiceQueueState::sendWaiting() const {
    return ZatcaQueue(gateway_, settings_, options_).sendWaitingAsUser(may_);
}

// The cases are ordered by weight: a message replaces the counts altogether, then a network stop
// reports what got through, and only a completed run reports failures beside the sent count.
std::pair<std::string, bool> EinvoiceQueueState::sendWaitingToast(const BulkSendResult& result) {
    if (result.message) return {*result.message, true};
    if (result.stoppedByNetwork)
        return {"الشبكة انقطعت أثناء الإرسال — أُرسل " + std::to_string(result.sent) + "، والباقي ينتظر", true};
    std::string text = "أُرسل " + std::to_string(result.sent);
    if (result.failed >= 1) text += " · تعذّر " + std::to_string(result.failed);
    return {text, result.failed > 0};
}

}  // namespace tesvar
