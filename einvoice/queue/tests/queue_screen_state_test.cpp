// The queue screen's state on a real company file and the fake gateway: which invoices it lists, the
// selection, the send of a selection with its log and toast, the banner's facts and the waiting send.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "einvoice/queue/queue_screen_state.h"
#include "einvoice/queue/tests/queue_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

// Runs the queue screen's state against a company database and a scripted gateway. The tests
// insert sales and zatca_docs rows, build a state from the fixture's settings and rights, and then
// take the screen's steps in order. Loading is split in two: fetchRows and fetchLinkState return a
// value, and applyRows and applyLinkState put it into the state. Sending follows the same pattern,
// with beginSendSelected first and then sendOne and applySendStep for each selected row.
struct QueueScreen : ::testing::Test, LinkedCompany {
    std::set<std::string> rights = {"zatca.send"};

    // The rights check captures the fixture and reads the set when it is asked, so clearing rights
    // also affects states built earlier. The fixed day keeps the default period the same on every
    // run.
    EinvoiceQueueState state() {
        return EinvoiceQueueState(file.db(), settings, options(),
                                  [this](std::string_view p) { return rights.count(std::string(p)) > 0; }, "2026-03-20");
    }
    // Stores a bare document row with no XML or QR. The invoice id doubles as ICV and as part of
    // the UUID, so rows of different invoices never share either. Passing nullopt for egs stores
    // NULL, a document bound to no device.
    void setDoc(std::int64_t id, const std::string& status, std::optional<std::string> egs = std::string(kDeviceA)) {
        file.db()->execute("INSERT INTO zatca_docs (invoice_id, uuid, icv, status, egs) VALUES (?, ?, ?, ?, ?)",
                           {id, "u-" + std::to_string(id), id, status, egs ? Value(*egs) : Value()});
    }
    // Keeps the order of the rows, so comparing the result checks the list's order as well as its
    // members.
    std::vector<std::int64_t> ids(const std::vector<PendingEinvoiceRow>& rows) {
        std::vector<std::int64_t> out;
        for (const auto& r : rows) out.push_back(r.invoiceId);
        return out;
    }
};

TEST_F(QueueScreen, TheListHoldsThisDevicesUnacceptedPostedSales) {
    const std::int64_t none = file.addSale();
    const std::int64_t rejected = file.addSale(), failed = file.addSale(), draftDoc = file.addSale();
    const std::int64_t ready = file.addSale(), accepted = file.addSale(), unboundDoc = file.addSale();
    // Another device can own a sale in two ways: through its document (otherDoc) or, with no
    // document yet, through the device that issued it (otherIssued). Both must stay out of the
    // list.
    const std::int64_t otherDoc = file.addSale(), otherIssued = file.addSale(1, kDeviceB), draft = file.addSale();
    setDoc(rejected, "rejected");
    setDoc(failed, "failed");
    setDoc(draftDoc, "draft");
    setDoc(ready, "ready");
    setDoc(accepted, "accepted");
    setDoc(unboundDoc, "failed", std::nullopt);
    setDoc(otherDoc, "failed", std::string(kDeviceB));
    file.db()->execute("UPDATE invoices SET status = 'draft' WHERE id = ?", {draft});
    file.db()->execute("UPDATE invoices SET buyer_name = 'محمد' WHERE id = ?", {failed});

    const auto rows = loadPendingEinvoices(*file.db(), settings);
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{none, rejected, failed, draftDoc, unboundDoc}));
    // A sale without a zatca_docs row gets the status "new", which no row here stores.
    EXPECT_EQ(rows[0].status, "new");
    EXPECT_EQ(rows[0].partnerName, "عميل قطاعي");
    // Index 2 is the failed invoice, whose buyer_name was set above.
    EXPECT_EQ(rows[2].partnerName, "محمد");
    EXPECT_DOUBLE_EQ(rows[0].netTotal, 115);
    EXPECT_EQ(countPendingZatcaInvoices(*file.db(), settings), 5);
    // A period, and outside phase 2 nothing.
    file.db()->execute("UPDATE invoices SET doc_date = '2026-02-01' WHERE id = ?", {none});
    // Moving one of the five sales to February leaves four in March; the next check finds only the
    // moved one.
    EXPECT_EQ(ids(loadPendingEinvoices(*file.db(), settings, "2026-03-01", "2026-03-31")).size(), 4u);
    EXPECT_EQ(ids(loadPendingEinvoices(*file.db(), settings, "", "2026-02-28")), (std::vector<std::int64_t>{none}));
    SettingsMap phase1 = settings;
    // Changed on a copy, so the fixture's own settings stay in phase 2.
    phase1["zatca.phase"] = "phase1";
    EXPECT_TRUE(loadPendingEinvoices(*file.db(), phase1).empty());

    EXPECT_TRUE(hasFinalZatcaStatus(*file.db(), accepted));
    EXPECT_FALSE(hasFinalZatcaStatus(*file.db(), failed));
    EXPECT_FALSE(hasFinalZatcaStatus(*file.db(), none));
}

TEST_F(QueueScreen, StatusAndBannerTexts) {
    // The last pair shows the fallback: a status without a text of its own is displayed as it is.
    const std::pair<const char*, const char*> statuses[] = {{"new", "لم تُبنَ بعد"},
                                                            {"draft", "جاهزة للإرسال"},
                                                            {"rejected", "مرفوضة — تحتاج مراجعة"},
                                                            {"failed", "فشل الإرسال — أعد المحاولة"},
                                                            {"ready", "ready"}};
    for (const auto& [status, text] : statuses) EXPECT_EQ(pendingStatusText(status), text);
    EXPECT_EQ(waitingBannerText(3, true), "3 فاتورة مُجهَّزة تنتظر الإرسال — الشبكة متاحة");
    EXPECT_EQ(waitingBannerText(3, false),
              "3 فاتورة مُجهَّزة تنتظر — لا وصول إلى الهيئة الآن، وتُرسل تلقائياً حين تعود الشبكة");
    struct Case {
        BulkSendResult result;
        const char* text;
        bool error;
    };
    // The cases run in order of precedence: a message replaces everything, then a network stop,
    // then the failure count, then the plain total. The second has one failure as well, yet its
    // text gives only the 4 sent. Only the last is not an error.
    const Case cases[] = {
        {{.message = std::string("لم تُصدَر شهادة الإنتاج بعد — فعّل الربط أولاً")}, "لم تُصدَر شهادة الإنتاج بعد — فعّل الربط أولاً", true},
        {{.failed = 1, .stoppedByNetwork = true, .sent = 4}, "الشبكة انقطعت أثناء الإرسال — أُرسل 4، والباقي ينتظر", true},
        {{.failed = 2, .sent = 5}, "أُرسل 5 · تعذّر 2", true},
        {{.sent = 5}, "أُرسل 5", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EinvoiceQueueState::sendWaitingToast(c.result), std::make_pair(std::string(c.text), c.error));
    }
}

TEST_F(QueueScreen, PeriodSelectionAndLabels) {
    EinvoiceQueueState s = state();
    // The period starts 30 days before the given day: 2026-03-20 gives 2026-02-18.
    EXPECT_EQ(s.periodStart, "2026-02-18");
    EXPECT_EQ(s.periodEnd, "2026-03-20");
    EXPECT_TRUE(s.busy);
    EXPECT_TRUE(s.allSelected()) << "an empty list counts as all selected";
    EXPECT_EQ(s.selectAllLabel(), "إلغاء تحديد الكل");
    file.addSale();
    file.addSale();
    s.periodStart = " 2026-03-01 ";
    s.applyRows(s.fetchRows());
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.selection.size(), 2u) << "every row is selected after a load";
    EXPECT_EQ(s.sendButtonLabel(), "إرسال المحدَّد (2)");
    s.toggleAll();
    EXPECT_TRUE(s.selection.empty());
    EXPECT_EQ(s.selectAllLabel(), "تحديد الكل");
    EXPECT_FALSE(s.sendEnabled());
    // The disabled button is not the only guard: starting with nothing selected throws as well.
    try {
        s.beginSendSelected();
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), "اختر فواتير للإرسال");
    }
    s.setSelected(s.rows[1].invoiceId, true);
    EXPECT_EQ(s.sendButtonLabel(), "إرسال المحدَّد (1)");
    // With one of two rows selected, the toggle completes the selection; it clears only when all
    // are selected.
    s.toggleAll();
    EXPECT_TRUE(s.allSelected());
}

TEST_F(QueueScreen, SendingASelectionLogsWhatWasSkippedOrFailed) {
    const std::int64_t fresh = file.addSale(), again = file.addSale(), otherIssued = file.addSale(1, kDeviceB);
    // The fourth sale, hence S-4 in the log below.
    const std::int64_t meanwhile = file.addSale();
    setDoc(again, "failed");  // an unsigned stub: made again, then sent
    setDoc(meanwhile, "failed");
    EinvoiceQueueState s = state();
    // Rows and selection are taken before the status change below, so the state still holds a
    // stale row for meanwhile and sendOne has to notice the stored status.
    s.applyRows(s.fetchRows());
    // otherIssued is another device's: not listed. Accepted by the automatic resend meanwhile:
    file.db()->execute("UPDATE zatca_docs SET status = 'accepted' WHERE invoice_id = ?", {meanwhile});
    // A refusal for the first.
    gateway.script({{400, R"({"validationResults":{"errorMessages":[{"code":"BR-KSA-01","message":"bad"}]}})"}});
    s.beginSendSelected();
    EXPECT_TRUE(s.busy);
    // List order matters, because the one scripted refusal goes to the first request. S-1 is
    // refused and counts as failed, S-2 is accepted and counts as sent, and S-4 is skipped: it
    // gets a log line but adds to neither count.
    for (const auto& row : s.selectedInListOrder()) s.applySendStep(s.sendOne(row));
    EXPECT_EQ(s.sent, 1);
    EXPECT_EQ(s.failed, 1);
    ASSERT_EQ(s.sendLog.size(), 2u);
    // rfind from position 0 is a prefix test; the reason after the dash is left open.
    EXPECT_EQ(s.sendLog[0].rfind("S-1: rejected — ", 0), 0u) << s.sendLog[0];
    EXPECT_EQ(s.sendLog[1], "S-4: مُرسلة مسبقاً — تُخطّت");
    EXPECT_EQ(s.sendSelectedToast(), std::make_pair(std::string("أُرسلت 1 فاتورة · فشل 1"), true));
    // One request each for S-1 and S-2; the skipped invoice caused none.
    EXPECT_EQ(gateway.requests().size(), 2u);
    (void)fresh;
    (void)otherIssued;
    // Without the right nothing is sent and each line says why.
    rights.clear();
    EinvoiceQueueState denied = state();
    denied.applyRows(denied.fetchRows());
    denied.beginSendSelected();
    // A missing right does not throw here but becomes the row's log line, whereas sendWaiting
    // below throws.
    for (const auto& row : denied.selectedInListOrder()) denied.applySendStep(denied.sendOne(row));
    EXPECT_EQ(denied.sent, 0);
    EXPECT_EQ(denied.sendLog.front(), "S-1: " + std::string(kNoSendRight));
    EXPECT_EQ(gateway.requests().size(), 2u);
    EXPECT_THROW(denied.sendWaiting(), ValidationError);
}

TEST_F(QueueScreen, TheBannerProbesTheGatewayOnlyWithDocumentsWaiting) {
    EinvoiceQueueState s = state();
    s.applyLinkState(s.fetchLinkState());
    EXPECT_FALSE(s.bannerShown());
    // With nothing waiting the link counts as reachable without a lookup.
    EXPECT_TRUE(s.link.reachable);
    EXPECT_EQ(lookups.load(), 0);
    const std::int64_t id = file.addSale();
    // Makes and stores the document without sending it, which is what puts it among the waiting
    // ones.
    ZatcaQueue(file.db(), settings, options()).prepareZatcaDocument(id);
    reachable = false;
    s.applyLinkState(s.fetchLinkState());
    EXPECT_TRUE(s.bannerShown());
    EXPECT_EQ(s.link.waitingCount, 1);
    EXPECT_FALSE(s.link.reachable);
    EXPECT_EQ(lookups.load(), 1);
    // The waiting document is in the banner, not in the list.
    s.applyRows(s.fetchRows());
    EXPECT_TRUE(s.rows.empty());
    reachable = true;
    EXPECT_EQ(EinvoiceQueueState::sendWaitingToast(s.sendWaiting()).first, "أُرسل 1");
}

}  // namespace
}  // namespace tesvar
