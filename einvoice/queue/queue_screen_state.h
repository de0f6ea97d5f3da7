#pragma once
// The e-invoice queue screen without its widgets: the posted sales and sales returns of a period that the
// authority has not accepted yet (this device's and those of no device), the selection and its send, the
// banner of prepared documents waiting with the gateway's reachability, and the send of what waits.
//
// The reads and sends run on a worker (the fetch… and send… members touch no screen state); the apply…
// members run on the UI thread with what they brought back.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "einvoice/queue/zatca_queue.h"

namespace tesvar {

class DataGateway;

struct PendingEinvoiceRow {
    std::int64_t invoiceId = 0;
    std::string docNo, docDate;
    double netTotal = 0;
    std::string partnerName;
    std::string status;  // "new" without a document, else the document's status
};

// Posted sales and sales returns (no drafts) without a document or whose document is draft, rejected or
// failed, of this device or of none, in date order; empty outside phase 2. Period bounds are "yyyy-MM-dd"
// texts, none or "" for no bound.
std::vector<PendingEinvoiceRow> loadPendingEinvoices(DataGateway& gateway, const SettingsMap& settings,
                                                     const std::string& periodStart = {}, const std::string& periodEnd = {});
std::int64_t countPendingZatcaInvoices(DataGateway& gateway, const SettingsMap& settings);
// The document is accepted, reported with warnings or cleared.
bool hasFinalZatcaStatus(DataGateway& gateway, std::int64_t invoiceId);

// "لم تُبنَ بعد", "جاهزة للإرسال", "مرفوضة — تحتاج مراجعة", "فشل الإرسال — أعد المحاولة"; other statuses as they are.
std::string pendingStatusText(const std::string& status);
// The banner's sentence for the waiting count, online or not.
std::string waitingBannerText(std::int64_t waitingCount, bool online);

inline constexpr const char* kPhaseTwoOnly =
    "الإرسال متاح في المرحلة الثانية فقط — فعّلها من: إعدادات الشركة ← الفوترة الإلكترونية";
inline constexpr const char* kOpenEinvoiceSettings = "فتح إعدادات الفوترة الإلكترونية";
// The settings page the notice names, opened in the tab the menu's entry for it uses.
inline constexpr const char* kEinvoiceSettingsSection = "الفوترة الإلكترونية";
inline constexpr const char* kEinvoiceSettingsTabKey = "الحسابات/الفوترة الإلكترونية والضرائب";
inline constexpr const char* kEinvoiceSettingsTabTitle = "الفوترة الإلكترونية والضرائب";
inline constexpr const char* kNothingPending = "لا فواتير بانتظار الإرسال في هذه الفترة";

struct EinvoiceLinkState {
    std::int64_t waitingCount = 0;
    bool reachable = true;
};

// What the send of one selected invoice gave.
struct QueueSendStep {
    std::int64_t invoiceId = 0;
    enum class Kind { sent, failed, skipped } kind = Kind::failed;
    std::optional<std::string> logLine;
};

class EinvoiceQueueState {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. `today` is "yyyy-MM-dd".
    EinvoiceQueueState(std::shared_ptr<DataGateway> gateway, SettingsMap settings, ZatcaQueue::Options options,
                       RightCheck may, const std::string& today);

    bool phase2() const;
    bool maySend() const { return may_ && may_("zatca.send"); }
    // Whether the user may open the e-invoicing settings the phase-two notice names.
    bool mayOpenEinvoiceSettings() const { return may_ && may_("zatca.manage"); }

    // Screen state.
    std::string periodStart, periodEnd;
    std::vector<PendingEinvoiceRow> rows;
    std::set<std::int64_t> selection;
    bool busy = true;
    int sent = 0, failed = 0;
    std::vector<std::string> sendLog;
    EinvoiceLinkState link;
    bool bannerBusy = false;

    // The list (worker, then UI thread).
    std::vector<PendingEinvoiceRow> fetchRows() const;
    void applyRows(std::vector<PendingEinvoiceRow> fresh);
    // Waiting count, and the reachability only when something waits (worker, then UI thread).
    EinvoiceLinkState fetchLinkState() const;
    void applyLinkState(const EinvoiceLinkState& state) { link = state; }
    bool bannerShown() const { return link.waitingCount > 0; }

    // Selection.
    bool allSelected() const { return selection.size() == rows.size(); }
    std::string selectAllLabel() const { return allSelected() ? "إلغاء تحديد الكل" : "تحديد الكل"; }
    void toggleAll();
    void setSelected(std::int64_t invoiceId, bool selected);
    std::string sendButtonLabel() const { return "إرسال المحدَّد (" + std::to_string(selection.size()) + ")"; }
    bool sendEnabled() const { return !busy && !selection.empty(); }

    // Sending the selection: begin (refuses an empty selection with "اختر فواتير للإرسال"), then one step per
    // selected row in list order (worker), each applied on the UI thread, then the closing toast.
    void beginSendSelected();
    std::vector<PendingEinvoiceRow> selectedInListOrder() const;
    QueueSendStep sendOne(const PendingEinvoiceRow& row) const;
    void applySendStep(const QueueSendStep& step);
    // "أُرسلت n فاتورة" [" · فشل m"]; an error toast when something failed.
    std::pair<std::string, bool> sendSelectedToast() const;

    // The banner's button (worker): the waiting documents without rejected ones; needs zatca.send.
    BulkSendResult sendWaiting() const;
    static std::pair<std::string, bool> sendWaitingToast(const BulkSendResult& result);

private:
    std::shared_ptr<DataGateway> gateway_;
    SettingsMap settings_;
    ZatcaQueue::Options options_;
    RightCheck may_;
};

}  // namespace tesvar
