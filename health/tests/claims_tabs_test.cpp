// The claims workspace as widgets: the four tabs, who sees which action, the export saved 0600 and sent, the
// payer's answer, the UCAF form read back from its PDF, the prior-authorisation print button, a payment posted
// from the ageing tab, the queue's actions, and pictures of every tab.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_forms.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/nphies/nphies_settings.h"
#include "health/insurance/nphies/testing/fake_nphies.h"
#include "health/insurance/nphies/screens/insurance_workspace.h"
#include "health/insurance/screens/claim_form_view.h"
#include "health/insurance/screens/claims_tabs.h"
#include "health/testing/health_fixture.h"
#include "printing/screens/printable_dialog.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/theme.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

// A manual payer with its customer account; a ready claim CL1 of 100 + 15 VAT with a visit, and a submitted
// claim CL2; a sent prior authorisation PA1.
struct Desk {
    // The ids stay 0 until the constructor body fills them. They belong to this company's own
    // database, so an id from one Desk means nothing in another.
    testing::HealthCompany company;
    std::int64_t payer = 0, patient = 0, coverage = 0, ready = 0, submitted = 0, bank = 0, discounts = 0;
    // Parents go in before children, since the id each insert returns feeds the next: partner,
    // payer, coverage, then claims. CL1 is added before CL2, and several tests rely on that order:
    // with all claims listed newest first, the submitted claim is card 0 and the ready one is card
    // 1.
    Desk() {
        DataGateway& db = company.db();
        company.addAccount("1", "الأصول");
        bank = company.addAccount("1321", "بنك الرياض", "1");
        discounts = company.addAccount("5105", "خصومات التأمين", "", "expense");
        company.addAccount("1231", "ذمم بوبا", "1");
        const std::int64_t partner = company.addPartner("INS-B1", "customer", "1231");
        payer = company.addPayer({.name = "بوبا العربية", .partnerId = partner});
        patient = db.execute(
            "INSERT INTO patients (file_no, name, name_en, id_no, gender, birth_date) VALUES ('F-1', 'سارة محمد', 'Sara Mohammed', "
            "'1012345678', 'F', '2000-03-15')");
        coverage = company.addCoverage({.patientId = patient, .payerId = payer});
        const std::int64_t doctor = db.execute("INSERT INTO doctors (name, license_no) VALUES ('د. سالم', '10-RM-1')");
        const std::int64_t visit =
            db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES (?, ?, '2025-03-14')", {patient, doctor});
        ready = company.addClaim({.coverageId = coverage, .total = 100, .status = "ready", .visitId = visit});
        // This claim gets no lines here. The tests that tick refused lines insert their own two,
        // worth 184 and 16, so that they add up to the 200 of this total.
        submitted = company.addClaim({.coverageId = coverage, .total = 200, .status = "submitted"});
        // The VAT sits beside the total and is not part of it: the claim is worth 100 + 15 = 115.
        // With CL2's 200 the payer's balance is the 315 that the ageing test expects.
        db.execute("UPDATE claims SET vat = 15 WHERE id = ?", {ready});
        db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net) VALUES (?, 1, "
                   "'sbs', '1001', 'Consultation', 1, 100, 100)",
                   {ready});
        db.execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, 1, 'J06.9', 'URTI', 1)", {ready});
        // The id of this row is not kept. Tests reach it as the first card of its tab or through a
        // subselect, which works while the Desk makes a single prior authorisation.
        db.execute("INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested) VALUES ('PA1', ?, ?, 'sent', 300)",
                   {patient, coverage});
    }
};

template <class Tab>
void waitFor(QSignalSpy& spy, int count) {
    // The count is the running total since the spy was made, not the number of further signals.
    // After waiting for 1, a wait for 2 means one more reload. A step added in the middle of a
    // test that reloads the list therefore shifts the numbers of all the waits after it.
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= count, 60000);
    // Runs what the reload has left in the event queue, so that the caller reads widgets that have
    // caught up with the signal.
    QCoreApplication::processEvents();
}

// Runs the same page under three sets of rights against one database. Nothing in the loop writes,
// so the cases see the same two claims and differ by rights alone.
TEST(ClaimsWorkspaceWidget, FourTabsAndActionsByRight) {
    Desk d;
    // The flags are the expected outcome for the rights beside them. No set at all (nullopt) gets
    // all five actions; "ins.claims" may check and record a reply but not send, poll or pay;
    // "ins.payments" may only post payments.
    struct Case {
        std::optional<std::set<std::string>> rights;
        bool check, send, reply, queue, pay;
    };
    const Case cases[] = {{std::nullopt, true, true, true, true, true},
                          {std::set<std::string>{"ins.claims"}, true, false, true, false, false},
                          {std::set<std::string>{"ins.payments"}, false, false, false, false, true}};
    for (const Case& c : cases) {
        InsuranceWorkspace page(d.company.context(c.rights));
        ASSERT_EQ(page.tabs()->count(), 4);
        EXPECT_EQ(page.tabs()->tabText(0), QStringLiteral("المطالبات"));
        EXPECT_EQ(page.tabs()->tabText(2), QStringLiteral("الدفعات وأعمار الذمم"));
        EXPECT_EQ(page.tabs()->tabText(3), QStringLiteral("نفيس والطابور"));
        ClaimsTab& claims = *page.claims();
        // The spy can attach only once the page exists, so the wait for a first reload relies on
        // that signal coming later from the event loop and not during construction. A tab that
        // loaded inside its constructor would make this wait time out.
        QSignalSpy spy(&claims, &ClaimsTab::reloaded);
        waitFor<ClaimsTab>(spy, 1);
        // Rights show in two ways. The check and send buttons exist in all cases and are merely
        // hidden, while the poll and payment buttons are null without the right. isVisibleTo is
        // used because the page itself is not shown here, and isVisible would then be false for
        // all of its children.
        EXPECT_EQ(claims.checkButton()->isVisibleTo(&claims), c.check);
        EXPECT_EQ(claims.sendButton()->isVisibleTo(&claims), c.send);
        EXPECT_EQ(page.queue()->pollButton() != nullptr, c.queue);
        EXPECT_EQ(page.payments()->paymentButton() != nullptr, c.pay);
        // The list opens on drafts; all claims: CL2 (submitted) first.
        EXPECT_TRUE(claims.state().claims().empty());
        // nullopt takes the status filter away and reloads the list, which is the second reload
        // the next line waits for.
        claims.chooseFilter(std::nullopt);
        waitFor<ClaimsTab>(spy, 2);
        ASSERT_EQ(claims.state().claims().size(), 2u);
        EXPECT_EQ(claims.replyButton(0) != nullptr, c.reply) << "CL2 is submitted";
        EXPECT_EQ(claims.replyButton(1), nullptr) << "CL1 is only ready";
    }
}

// Sends the one ready claim through a saved export, then tries again with nothing left to send.
// The save question is replaced by a callback, so no file dialog opens and the test can tell
// whether a path was asked for.
TEST(ClaimsWorkspaceWidget, ExportSavedPrivatelyThenSent) {
    Desk d;
    testing::TempFolder folder;
    ClaimsTab tab(d.company.context());
    QSignalSpy spy(&tab, &ClaimsTab::reloaded);
    waitFor<ClaimsTab>(spy, 1);
    tab.chooseFilter(std::string("ready"));
    waitFor<ClaimsTab>(spy, 2);
    std::string suggested;
    const std::string path = (folder.path() / "out.xlsx").string();
    // Records the proposed file name and answers with a path in the temporary folder. It captures
    // by reference, so the name and the path have to outlive the clicks below.
    tab.askSavePath = [&](QWidget*, const std::string& name) -> std::optional<std::string> {
        suggested = name;
        return path;
    };
    // Made before the click so that the signal cannot be missed. Its first argument is the summary
    // text that is checked further down.
    QSignalSpy sent(&tab, &ClaimsTab::sendFinished);
    tab.sendButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() == 1, 60000);
    // rfind with position 0 looks at the start of the text alone, so this is a "starts with"
    // check. The rest of the name is left open.
    EXPECT_EQ(suggested.rfind("مطالبات-", 0), 0u) << suggested;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. The comparison is exact: a
    // file made with the common 0644 would fail here, because group and others could read it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(sent.front().front().toString().startsWith(QStringLiteral("أُرسلت 1 · أُعيدت 0 للمسودة")));
    EXPECT_EQ(d.company.db().query("SELECT status FROM claims WHERE id = ?", {d.ready}).front().text("status"), "submitted");

    // Nothing ready: refused before any file is asked for.
    waitFor<ClaimsTab>(spy, 3);
    // The third reload has come by now, so the tab knows that CL1 is no longer ready. The old name
    // is wiped so that any text found afterwards can come only from a second call of the callback.
    suggested.clear();
    tab.sendButton()->click();
    // There is no signal to wait for when nothing happens, so the pending events are run once and
    // the absence is checked after that.
    QCoreApplication::processEvents();
    EXPECT_TRUE(suggested.empty());
}

// Records a partial answer for the submitted claim through the card's reply button and reads the
// result back from the database.
TEST(ClaimsWorkspaceWidget, PayerReplyByHand) {
    Desk d;
    ClaimsTab tab(d.company.context());
    QSignalSpy spy(&tab, &ClaimsTab::reloaded);
    waitFor<ClaimsTab>(spy, 1);
    tab.chooseFilter(std::string("submitted"));
    waitFor<ClaimsTab>(spy, 2);
    // Stands in for the clerk at the dialog: it fills the fields, and true means the answer is to
    // be saved. The dialog opens on full acceptance, so the amount already holds the claim's
    // 200.00 and stays hidden until another status calls for it.
    tab.answerReply = [](PayerReplyDialog& dialog) {
        EXPECT_EQ(dialog.amountField()->text(), QStringLiteral("200.00"));
        EXPECT_TRUE(dialog.amountField()->isHidden());
        dialog.chooseStatus("partial");
        dialog.amountField()->setText(QStringLiteral("150"));
        // The blanks around the note are there on purpose: the stored note is compared without
        // them, so saving has to trim it.
        dialog.noteField()->setText(QStringLiteral("  خصم جزئي "));
        return true;
    };
    // An ASSERT and not an EXPECT, because the next line dereferences the button and a missing one
    // has to stop the test here.
    ASSERT_NE(tab.replyButton(0), nullptr);
    tab.replyButton(0)->click();
    waitFor<ClaimsTab>(spy, 3);
    const Row r = d.company.db().query("SELECT status, approved_total, response_note FROM claims WHERE id = ?", {d.submitted}).front();
    // The two columns are joined into one string so that a failure prints both at once.
    EXPECT_EQ(r.text("status") + "|" + r.text("response_note"), "partial|خصم جزئي");
    EXPECT_DOUBLE_EQ(r["approved_total"].realValue(), 150);
}

// A manual payer's partial answer with the refused line ticked: the accepted amount follows the ticks, and the
// card then offers «تصحيح».
TEST(ClaimsWorkspaceWidget, APartialAnswerByHandMarksTheRefusedLines) {
    Desk d;
    DataGateway& db = d.company.db();
    // The lines add up to the claim's own total, 184 + 16 = 200, and the payer's share equals the
    // net. Ticking the second line therefore has to leave exactly 184.
    db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share) VALUES "
               "(?, 1, 'sbs', '1001', 'Consultation', 1, 184, 184, 184), (?, 2, 'sbs', '11700-00-00', 'ECG', 1, 16, 16, 16)",
               {d.submitted, d.submitted});
    ClaimsTab tab(d.company.context());
    QSignalSpy spy(&tab, &ClaimsTab::reloaded);
    waitFor<ClaimsTab>(spy, 1);
    tab.chooseFilter(std::string("submitted"));
    waitFor<ClaimsTab>(spy, 2);
    EXPECT_EQ(tab.correctButton(0), nullptr);
    // Shows that the callback ran. Its expectations sit inside the lambda, and without this flag
    // they would be skipped silently if the dialog was not reached.
    bool asked = false;
    tab.answerReply = [&asked](PayerReplyDialog& dialog) {
        asked = true;
        EXPECT_EQ(dialog.refusedBoxes().size(), 2u);
        EXPECT_FALSE(dialog.refusedBoxes()[1]->isVisibleTo(&dialog)) << "only a partial answer names refused lines";
        dialog.chooseStatus("partial");
        EXPECT_TRUE(dialog.refusedBoxes()[1]->isVisibleTo(&dialog));
        // Box 1 belongs to the second line, worth 16. Ticking it makes the dialog write 200 - 16 =
        // 184.00 into the amount field by itself; the test does not type the amount here.
        dialog.refusedBoxes()[1]->setChecked(true);
        EXPECT_EQ(dialog.amountField()->text(), QStringLiteral("184.00"));
        dialog.noteField()->setText(QStringLiteral("رفض تخطيط القلب لعدم الموافقة المسبقة"));
        return true;
    };
    ASSERT_NE(tab.replyButton(0), nullptr);
    tab.replyButton(0)->click();
    waitFor<ClaimsTab>(spy, 3);
    EXPECT_TRUE(asked);
    const Row r = db.query("SELECT status, approved_total FROM claims WHERE id = ?", {d.submitted}).front();
    EXPECT_EQ(r.text("status"), "partial");
    EXPECT_DOUBLE_EQ(r["approved_total"].realValue(), 184);
    // The refusal is kept on the line, while the claim as a whole is "partial". The correction
    // later uses the line's mark to tell what may be claimed again.
    EXPECT_EQ(db.query("SELECT adjudication FROM claim_items WHERE claim_id = ? AND seq = 2", {d.submitted}).front().text("adjudication"),
              "rejected");
    // The answered claim has left the "submitted" list, so its card has to be looked for under its
    // new status. Changing the filter causes the fourth reload.
    tab.chooseFilter(std::string("partial"));
    waitFor<ClaimsTab>(spy, 4);
    ASSERT_EQ(tab.state().claims().size(), 1u);
    EXPECT_NE(tab.correctButton(0), nullptr) << "«تصحيح»";
}

// An answer the save refuses (more accepted than the lines not ticked as refused) is said and asked again with
// the status, the ticks, the amount, the reference and the note as typed; mended, it saves.
TEST(ClaimsWorkspaceWidget, ARefusedAnswerIsAskedAgainWithItsTicksAndNote) {
    Desk d;
    DataGateway& db = d.company.db();
    db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share) VALUES "
               "(?, 1, 'sbs', '1001', 'Consultation', 1, 184, 184, 184), (?, 2, 'sbs', '11700-00-00', 'ECG', 1, 16, 16, 16)",
               {d.submitted, d.submitted});
    ClaimsTab tab(d.company.context());
    QSignalSpy spy(&tab, &ClaimsTab::reloaded);
    waitFor<ClaimsTab>(spy, 1);
    tab.chooseFilter(std::string("submitted"));
    waitFor<ClaimsTab>(spy, 2);
    std::vector<std::string> seen;
    tab.answerReply = [&seen](PayerReplyDialog& dialog) {
        // The snapshot is taken before the callback changes anything, so each entry in the list
        // shows what the dialog opened with, not what was typed into it in that round.
        const PayerReplyDialog::Typed t = dialog.typed();
        // The format is status|amount|reference|note|tick. The last part is "ticked" when there
        // are two lines and the second is refused, and "-" otherwise. The size is checked first so
        // that reading the second tick cannot run past the end.
        seen.push_back(t.status + "|" + t.amount.toStdString() + "|" + t.reference.toStdString() + "|" + t.note.toStdString() + "|" +
                       (t.refused.size() == 2 && t.refused[1] ? "ticked" : "-"));
        // The first round breaks the rule by a small amount: with the 16 line refused, at most 184
        // can be accepted, and 190 is typed. The amount is set after the tick, because ticking
        // writes its own figure into that field and would overwrite the 190.
        if (seen.size() == 1) {
            dialog.chooseStatus("partial");
            dialog.refusedBoxes()[1]->setChecked(true);
            dialog.amountField()->setText(QStringLiteral("190"));
            dialog.referenceField()->setText(QStringLiteral("BP-55"));
            dialog.noteField()->setText(QStringLiteral("رفض تخطيط القلب"));
        } else {
            EXPECT_TRUE(dialog.refusedBoxes()[1]->isVisibleTo(&dialog));
            // Pictures are taken only when this variable names a folder. The same block appears in
            // other tests; the checks around it do not depend on it.
            if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
                dialog.show();
                QCoreApplication::processEvents();
                dialog.grab().save(QString::fromUtf8(dir) + "/payer-reply-asked-again.png");
            }
            // Only the amount is mended. The status, tick, reference and note that reach the
            // database below are those kept from the first round.
            dialog.amountField()->setText(QStringLiteral("184"));
        }
        return true;
    };
    ASSERT_NE(tab.replyButton(0), nullptr);
    tab.replyButton(0)->click();
    waitFor<ClaimsTab>(spy, 3);
    // Comparing the whole list also proves that the dialog was asked exactly twice: once fresh,
    // with the full 200.00 and nothing else filled, and once with all that was typed before the
    // refusal.
    EXPECT_EQ(seen, (std::vector<std::string>{"accepted|200.00|||-", "partial|190|BP-55|رفض تخطيط القلب|ticked"}));
    const Row r = db.query("SELECT status, approved_total, payer_ref, response_note FROM claims WHERE id = ?", {d.submitted}).front();
    EXPECT_EQ(r.text("status") + "|" + r.text("payer_ref") + "|" + r.text("response_note"), "partial|BP-55|رفض تخطيط القلب");
    EXPECT_DOUBLE_EQ(r["approved_total"].realValue(), 184);
}

// A wholly refused claim is corrected in place: the same claim row keeps its id and its "rejected"
// status while its line and diagnoses change. Compare the partly accepted claim in the next test,
// where the correction makes a new claim.
TEST(ClaimsWorkspaceWidget, ARefusedClaimIsCorrectedFromItsCard) {
    Desk d;
    DataGateway& db = d.company.db();
    // Written before the tab is built, so that its first load already sees the refused claim.
    db.execute("UPDATE claims SET status = 'rejected', response_note = 'Wrong diagnosis' WHERE id = ?", {d.ready});
    ClaimsTab tab(d.company.context());
    QSignalSpy spy(&tab, &ClaimsTab::reloaded);
    waitFor<ClaimsTab>(spy, 1);
    tab.chooseFilter(std::nullopt);
    waitFor<ClaimsTab>(spy, 2);
    // Newest first: the submitted claim, which is on its way and offers no correction, then the refused one.
    ASSERT_EQ(tab.state().claims().size(), 2u);
    EXPECT_EQ(tab.correctButton(0), nullptr);
    ASSERT_NE(tab.correctButton(1), nullptr);
    bool asked = false;
    // Plays the user in the correction dialog: changes the line's code, replaces the only
    // diagnosis and adds a second one. The expectations on the old codes come first, because they
    // check what the dialog was filled with.
    tab.answerCorrection = [&asked](ClaimCorrectionDialog& dialog) {
        asked = true;
        EXPECT_EQ(dialog.lineFields().size(), 1u);
        EXPECT_EQ(dialog.lineFields()[0].code->text(), QStringLiteral("1001"));
        EXPECT_EQ(dialog.diagnosisFields()[0].code->text(), QStringLiteral("J06.9"));
        dialog.lineFields()[0].code->setText(QStringLiteral("83600-00-10"));
        dialog.diagnosisFields()[0].code->setText(QStringLiteral("J02.9"));
        dialog.diagnosisFields()[0].display->setText(QStringLiteral("Acute pharyngitis"));
        // The click adds a row, so the fields are asked for again afterwards and not kept from
        // before. The new row is index 1, and it gets a code but no display text.
        dialog.addDiagnosisButton()->click();
        EXPECT_EQ(dialog.diagnosisFields().size(), 2u);
        dialog.diagnosisFields()[1].code->setText(QStringLiteral("R50.9"));
        // Every field and button lies inside the dialog at the laptop size.
        dialog.resize(dialog.sizeHint().boundedTo(QSize(1370, 850)));
        // A dialog that has not been shown may not have placed its children yet. This makes the
        // layout do so now; without it the rectangles checked below could be stale.
        dialog.layout()->activate();
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
            dialog.show();
            QCoreApplication::processEvents();
            dialog.grab().save(QString::fromUtf8(dir) + "/claim-correction.png");
        }
        // The lines and diagnoses scroll inside their area; the area and the buttons must lie in the dialog.
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(&dialog)) {
                // Turns the child's own rectangle into the dialog's coordinates, so that it can be
                // compared with the dialog's area. The class name in the message tells which
                // widget sticks out.
                const QRect inDialog(child->mapTo(&dialog, QPoint(0, 0)), child->size());
                EXPECT_TRUE(dialog.rect().contains(inDialog)) << child->metaObject()->className();
            }
        return true;
    };
    tab.correctButton(1)->click();
    waitFor<ClaimsTab>(spy, 3);
    EXPECT_TRUE(asked);
    EXPECT_EQ(db.query("SELECT std_code FROM claim_items WHERE claim_id = ?", {d.ready}).front().text("std_code"), "83600-00-10");
    std::string diagnoses;
    for (const Row& r : db.query("SELECT code, is_primary FROM claim_diagnoses WHERE claim_id = ? ORDER BY seq", {d.ready}))
        diagnoses += r.text("code") + ":" + r.text("is_primary") + " ";
    // The replaced diagnosis keeps its place and stays primary (1), and the added one is secondary
    // (0). The blank at the end comes from the way the loop joins the rows.
    EXPECT_EQ(diagnoses, "J02.9:1 R50.9:0 ");
    EXPECT_EQ(db.query("SELECT status FROM claims WHERE id = ?", {d.ready}).front().text("status"), "rejected");
}

// A partly accepted claim offers its correction on its card: only the refused line is shown, and saving it
// makes the claim that claims that line again, whose number the user is told.
TEST(ClaimsWorkspaceWidget, APartlyAcceptedClaimsRefusedLineIsClaimedAgainFromItsCard) {
    Desk d;
    DataGateway& db = d.company.db();
    db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, adjudication) VALUES "
               "(?, 2, 'sbs', '1002', 'X-ray', 1, 80, 80, 'rejected')",
               {d.ready});
    db.execute("UPDATE claim_items SET adjudication = 'approved' WHERE claim_id = ? AND seq = 1", {d.ready});
    db.execute("UPDATE claims SET status = 'partial', approved_total = 115 WHERE id = ?", {d.ready});
    ClaimsTab tab(d.company.context());
    QSignalSpy spy(&tab, &ClaimsTab::reloaded);
    waitFor<ClaimsTab>(spy, 1);
    tab.chooseFilter(std::nullopt);
    waitFor<ClaimsTab>(spy, 2);
    ASSERT_EQ(tab.state().claims().size(), 2u);
    ASSERT_NE(tab.correctButton(1), nullptr);
    tab.answerCorrection = [](ClaimCorrectionDialog& dialog) {
        EXPECT_EQ(dialog.lineFields().size(), 1u);
        EXPECT_EQ(dialog.lineFields()[0].code->text(), QStringLiteral("1002"));
        dialog.lineFields()[0].code->setText(QStringLiteral("58900-00-10"));
        return true;
    };
    tab.correctButton(1)->click();
    waitFor<ClaimsTab>(spy, 3);
    // The new claim is found by its link back to the old one. Exactly one must exist: none would
    // mean that the correction was not saved, and two that it was saved twice.
    const Rows made = db.query("SELECT id, status FROM claims WHERE related_claim_id = ?", {d.ready});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().text("status"), "draft");
    EXPECT_EQ(db.query("SELECT std_code FROM claim_items WHERE claim_id = ?", {made.front().integer("id")}).front().text("std_code"),
              "58900-00-10");
    // The original keeps its partial answer. The refused line lives on in the new draft, so the
    // amount already accepted is not touched.
    EXPECT_EQ(db.query("SELECT status FROM claims WHERE id = ?", {d.ready}).front().text("status"), "partial");
    std::vector<std::string> toasts;
    // Walks through the messages by reading the current one and moving on until there is none.
    // This empties the queue, so the texts can be collected once. The full comparison below would
    // also fail on an extra message.
    for (MessageArea* area = MessageArea::of(&tab); const ToastMessage* toast = area->current(); area->advance())
        toasts.push_back(toast->text);
    EXPECT_EQ(toasts, (std::vector<std::string>{followUpClaimText(claimNumberFor(made.front().integer("id")))}));
}

// Writes the PDF into the given folder, runs pdftotext on it and collects what the tool prints
// through a pipe, in blocks of up to 4096 bytes. pdftotext has to be installed: if it cannot run,
// the result is empty and the caller's searches fail.
std::string pdfText(const QByteArray& pdf, const std::filesystem::path& folder) {
    const auto file = folder / "form.pdf";
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are on
    // file before pdftotext opens it. A named stream would still be open at that point.
    std::ofstream(file, std::ios::binary).write(pdf.constData(), pdf.size());
    const std::string command = "pdftotext '" + file.string() + "' -";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        ::pclose(p);
    }
    // The PDF keeps the fonts' ligatures; read "ﬁ" and "ﬂ" as their letters.
    for (const auto& [ligature, letters] : {std::pair<std::string, std::string>{"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}})
        for (std::size_t at = out.find(ligature); at != std::string::npos; at = out.find(ligature, at))
            out.replace(at, ligature.size(), letters);
    // By now a word such as "certiﬁcation" reads "certification", which the UCAF test searches
    // for. The replacing loop ends because the plain letters do not contain the ligature they
    // replace.
    return out;
}

// Opens the message of the ready claim and checks that a person can read it: number, patient,
// identity number, service and total appear as text in the summary label, with the JSON kept in a
// label of its own.
TEST(ClaimsWorkspaceWidget, TheClaimsMessageOpensWithAReadableSummary) {
    // Pictured in the program's look, whichever test ran before.
    const testing::RestoreThemeOnExit theme;
    // The guard above is declared before the Desk and the tab, so it is destroyed last, when the
    // widgets drawn in this look are already gone.
    applyTheme(false);
    Desk d;
    ClaimsTab tab(d.company.context());
    tab.showClaimMessage(d.ready);
    QLabel* summary = nullptr;
    // The assignment is part of the polled condition: the search runs again on each try and leaves
    // the label in the variable once it has been built. The same pointer is used for the rest of
    // the test.
    QTRY_VERIFY_WITH_TIMEOUT((summary = tab.findChild<QLabel*>(QStringLiteral("messageSummary"))) != nullptr, 60000);
    const std::string text = summary->text().toStdString();
    // The number is read from the database because the fixture assigns it; the summary has to show
    // that same number.
    const std::string number = queryScalar(d.company.db(), "SELECT claim_no FROM claims WHERE id = ?", {d.ready})->toText();
    for (const std::string& expected : {"مطالبة " + number, std::string("Sara Mohammed"), std::string("1012345678"),
                                        std::string("Consultation (1001)"), std::string("الإجمالي: ")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find('{'), std::string::npos) << text;  // the summary is no JSON
    // The JSON is still there below it, for the one who needs it.
    ASSERT_NE(tab.findChild<QLabel*>(QStringLiteral("jsonText")), nullptr);
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        // window() climbs from the label to the top-level widget that holds it. That is how the
        // test gets at the dialog without the tab handing it out.
        QWidget* dialog = summary->window();
        dialog->show();
        QCoreApplication::processEvents();
        dialog->grab().save(QString::fromUtf8(dir) + "/claim-message.png");
    }
    summary->window()->close();
}

// Checks the form in two ways: through the tab, where only its showing and title are looked at,
// and as a view built here from the same claim, whose PDF is turned back into text. A second part
// prints the form of a prior authorisation.
TEST(ClaimsWorkspaceWidget, TheUcafFormPrintsAndReadsBack) {
    Desk d;
    testing::TempFolder folder;
    d.company.setSetting("company.name", "مجمع دار الشفاء");
    ClaimsTab tab(d.company.context());
    QSignalSpy shown(&tab, &ClaimsTab::formShown);
    tab.printClaimForm(d.ready);
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1, 60000);
    ASSERT_NE(tab.lastForm(), nullptr);
    EXPECT_EQ(tab.lastForm()->windowTitle(), QStringLiteral("UCAF — نموذج المطالبة الموحد"));
    tab.lastForm()->close();

    const ClaimFormData data = ClaimFormLoader(d.company.context()).loadClaimFormDataForClaim(d.ready);
    ClaimFormView view(data);
    // The view is in no window that would give it a size, so it gets one here, before it is drawn
    // onto the page.
    view.resize(760, 1000);
    const QByteArray pdf = widgetToPdfPage(&view, PrintablePageFormat{});
    const std::string text = pdfText(pdf, folder.path());
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) std::ofstream(std::string(dir) + "/claim-form-ucaf.pdf", std::ios::binary).write(pdf.constData(), pdf.size());
    for (const char* expected : {"UCAF 1.0 — Unified Claim & Approval Form", "Sara Mohammed", "1012345678", "J06.9 URTI",
                                 "Consultation", "10-RM-1", "Physician certification"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // On the visit day the patient is one day short of 25, so the age must be 24. Subtracting the
    // years alone would give 25, which is why these two dates were paired.
    EXPECT_NE(text.find("24"), std::string::npos) << "born 2000-03-15, seen 2025-03-14";
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) view.grab().save(QString::fromUtf8(dir) + "/claim-form-ucaf.png");

    // The prior-authorisations tab prints its request's form.
    InsuranceWorkspace page(d.company.context());
    PriorAuthorizationsTab& auths = *page.priorAuthorizations();
    QSignalSpy listed(&auths, &PriorAuthorizationsTab::reloaded);
    // Card 0 exists only after the list has loaded, so its print button is not asked for before
    // this wait.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 60000);
    QSignalSpy formShown(&auths, &PriorAuthorizationsTab::formShown);
    ASSERT_NE(auths.printButton(0), nullptr);
    auths.printButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(formShown.count() == 1, 60000);
    ASSERT_NE(auths.lastForm(), nullptr);
    auths.lastForm()->close();
}

// Posts a payment that settles the submitted claim partly in money and partly as a deduction, and
// follows the payer's balance from 315 to 115.
TEST(ClaimsWorkspaceWidget, APaymentPostedFromTheAgeingTab) {
    Desk d;
    d.company.db().execute("UPDATE claims SET created_at = '2025-06-01T10:00:00.000'");
    PayerAgingTab tab(d.company.context());
    QSignalSpy spy(&tab, &PayerAgingTab::reloaded);
    waitFor<PayerAgingTab>(spy, 1);
    ASSERT_EQ(tab.lines().size(), 1u);
    // The balance counts both claims, although only one can be paid yet: 100 + 15 for the ready
    // claim and 200 for the submitted one.
    EXPECT_DOUBLE_EQ(tab.lines().front().balance, 315);
    tab.answerPayment = [&d](PayerPaymentState& state) {
        EXPECT_EQ(state.claims().size(), 1u) << "only the submitted claim is open to payment";
        EXPECT_EQ(state.paidText(d.submitted), "200.00");
        // paidText and deductionText return references, so assigning to them writes into the state
        // itself. The figures are text as typed. Here 150 paid + 50 deducted = 200 clears the
        // claim, and the deduction is why a discounts account is set as well.
        state.paidText(d.submitted) = "150";
        state.deductionText(d.submitted) = "50";
        state.bank = PayerPaymentState::Account{d.bank, "1321", "بنك الرياض"};
        state.discounts = PayerPaymentState::Account{d.discounts, "5105", "خصومات التأمين"};
        return true;
    };
    tab.paymentButton()->click();
    waitFor<PayerAgingTab>(spy, 2);
    ASSERT_EQ(tab.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(tab.lines().front().balance, 115) << "the paid claim leaves the ageing";
    EXPECT_EQ(d.company.db().query("SELECT status FROM claims WHERE id = ?", {d.submitted}).front().text("status"), "paid");
}

// A payment the posting itself refuses (more than the claim still owes) is said and asked again with what the
// clerk typed, not dropped; mended, it posts.
TEST(ClaimsWorkspaceWidget, APaymentThePostingRefusesIsAskedAgainWithWhatWasTyped) {
    Desk d;
    PayerAgingTab tab(d.company.context());
    QSignalSpy spy(&tab, &PayerAgingTab::reloaded);
    waitFor<PayerAgingTab>(spy, 1);
    std::vector<std::string> typed;
    tab.answerPayment = [&](PayerPaymentState& state) {
        // Noted before anything is changed, so each entry shows what the state held when it was
        // asked: the full amount with no reference first, then what was typed in the refused
        // round.
        typed.push_back(state.paidText(d.submitted) + "|" + state.reference);
        if (typed.size() == 1) {
            state.paidText(d.submitted) = "900";
            state.reference = "TRF-77";
            state.bank = PayerPaymentState::Account{d.bank, "1321", "بنك الرياض"};
        } else {
            // Only the amount is set this time. The bank is not chosen again, so the payment can
            // post only if the bank from the refused round was kept as well.
            state.paidText(d.submitted) = "200";
        }
        return true;
    };
    tab.paymentButton()->click();
    waitFor<PayerAgingTab>(spy, 2);
    EXPECT_EQ(typed, (std::vector<std::string>{"200.00|", "900|TRF-77"})) << "asked again with the typed amount and reference";
    EXPECT_EQ(d.company.db().query("SELECT status FROM claims WHERE id = ?", {d.submitted}).front().text("status"), "paid");
}

// A payment asked again after the posting refused it shows the reference typed, beside the bank and amounts.
TEST(ClaimsWorkspaceWidget, APaymentAskedAgainShowsItsTypedReference) {
    Desk d;
    PayerPaymentState state(d.company.context());
    state.open();
    state.reference = "TRF-77";
    state.paidText(d.submitted) = "900";
    state.bank = PayerPaymentState::Account{d.bank, "1321", "بنك الرياض"};
    // The state is filled before the dialog is built, as it is when a refused payment is asked
    // again. The dialog therefore has to take its first texts from the state and not start empty.
    PayerPaymentDialog dialog(state);
    dialog.show();
    auto* reference = dialog.findChild<FormTextField*>(QStringLiteral("paymentReference"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->text(), QStringLiteral("TRF-77"));
    EXPECT_EQ(dialog.bankButton()->text(), QStringLiteral("البنك: بنك الرياض"));
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        QCoreApplication::processEvents();
        dialog.grab().save(QString::fromUtf8(dir) + "/payment-dialog-asked-again.png");
    }
    // Selecting all makes the typed keys replace the old reference; otherwise they would be added
    // to it. Real key events are sent so that the field reacts as it does to a user.
    reference->lineEdit()->selectAll();
    QTest::keyClicks(reference->lineEdit(), QStringLiteral("TRF-78"));
    // The edit reaches the state as it is typed; the post button has not been pressed.
    EXPECT_EQ(state.reference, "TRF-78");
}

// A payment posted from the ageing tab shows in the claims list at once: the claim it settled reads «مدفوعة»
// without the list's filter being changed.
TEST(ClaimsWorkspaceWidget, APostedPaymentShowsInTheClaimsList) {
    Desk d;
    InsuranceWorkspace page(d.company.context());
    QSignalSpy claims(page.claims(), &ClaimsTab::reloaded);
    QSignalSpy payments(page.payments(), &PayerAgingTab::reloaded);
    // Both tabs load by themselves, in no fixed order, so the first counts are waited for together
    // before anything is changed.
    QTRY_VERIFY_WITH_TIMEOUT(claims.count() >= 1 && payments.count() >= 1, 60000);
    page.claims()->chooseFilter(std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(claims.count() >= 2, 60000);
    // Reads the status from the list the tab holds, not from the database, since the point is what
    // the user sees. It looks the row up anew on each call, and a missing row gives "(absent)",
    // which makes a failed comparison readable.
    const auto statusOf = [&page, &d] {
        for (const ClaimListRow& row : page.claims()->state().claims())
            if (row.id == d.submitted) return row.status;
        return std::string("(absent)");
    };
    ASSERT_EQ(statusOf(), "submitted");
    page.payments()->answerPayment = [&d](PayerPaymentState& state) {
        // Only the bank is chosen. The amounts stay as offered, 200.00 paid and 0.00 deducted,
        // which settles the claim in full.
        state.bank = PayerPaymentState::Account{d.bank, "1321", "بنك الرياض"};
        return true;
    };
    page.payments()->paymentButton()->click();
    // The claims tab has to reach a third reload although nobody touched it after the filter was
    // chosen. That reload comes from the payment posted in the other tab, and without it the list
    // would still say "submitted".
    QTRY_VERIFY_WITH_TIMEOUT(payments.count() >= 2 && claims.count() >= 3, 60000);
    EXPECT_EQ(statusOf(), "paid");
    EXPECT_EQ(page.claims()->filterBox()->currentIndex(), 0) << "the filter as the user left it";
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        page.resize(1100, 520);
        page.show();
        page.tabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        page.grab().save(QString::fromUtf8(dir) + "/claims-list-after-payment.png");
    }
}

// «ترحيل التسوية» without the account a typed amount needs keeps the dialog open with every figure typed and says
// which account is missing; the pickers are asked for the kind of account each button chooses.
TEST(ClaimsWorkspaceWidget, ThePaymentDialogSaysWhatIsMissingAndKeepsWhatWasTyped) {
    Desk d;
    PayerPaymentState state(d.company.context());
    state.open();
    PayerPaymentDialog dialog(state);
    std::vector<ClaimStore::PaymentAccountKind> asked;
    // Replaces the account picker: it notes which kind was asked for and hands back the matching
    // account. The title passed first is not looked at.
    dialog.pickAccount = [&](const std::string&, ClaimStore::PaymentAccountKind kind) -> std::optional<PayerPaymentState::Account> {
        asked.push_back(kind);
        if (kind == ClaimStore::PaymentAccountKind::bank) return PayerPaymentState::Account{d.bank, "1321", "بنك الرياض"};
        return PayerPaymentState::Account{d.discounts, "5105", "خصومات التأمين"};
    };
    dialog.show();
    QLineEdit *paid = nullptr, *deduction = nullptr;
    // The two fields are recognised by the text they open with, 200.00 for the paid amount and
    // 0.00 for the deduction. This works because a single claim is open to payment, and it has to
    // happen before anything is typed.
    for (FormTextField* field : dialog.findChildren<FormTextField*>()) {
        if (field->text() == QStringLiteral("200.00")) paid = field->lineEdit();
        if (field->text() == QStringLiteral("0.00")) deduction = field->lineEdit();
    }
    ASSERT_TRUE(paid && deduction);
    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    type(paid, QStringLiteral("150"));
    type(deduction, QStringLiteral("50"));

    // Posting with a paid amount and a deduction but no accounts: both are missing, and the
    // refusal names both in one sentence.
    dialog.postButton()->click();
    EXPECT_TRUE(dialog.isVisible()) << "nothing chosen: refused in the dialog";
    EXPECT_EQ(dialog.refusalText(), QStringLiteral("اختر حساب البنك وحساب الخصومات"));
    dialog.bankButton()->click();
    // The text changed as soon as the bank was chosen, without a second press of the post button:
    // now only the deductions account is named.
    EXPECT_EQ(dialog.refusalText(), trq(kDeductionsAccountMissing)) << "the refusal follows the choice";
    dialog.postButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    // Being visible is not enough: the result must not be Accepted either, or the caller would
    // take the payment as confirmed.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(paid->text(), QStringLiteral("150"));
    EXPECT_EQ(deduction->text(), QStringLiteral("50"));
    // The figures are checked in the state as well as in the fields, since it is the state that
    // holds what gets posted.
    EXPECT_EQ(state.paidText(d.submitted), "150");
    EXPECT_EQ(state.deductionText(d.submitted), "50");
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        QCoreApplication::processEvents();
        dialog.grab().save(QString::fromUtf8(dir) + "/payment-dialog-refusal.png");
    }

    // The last missing account is chosen, so the refusal disappears at once and the next press
    // closes the dialog as accepted.
    dialog.discountsButton()->click();
    EXPECT_TRUE(dialog.refusalText().isEmpty());
    dialog.postButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // One entry per account button, in the order they were pressed. This also shows that pressing
    // the post button did not open a picker by itself.
    EXPECT_EQ(asked, (std::vector<ClaimStore::PaymentAccountKind>{ClaimStore::PaymentAccountKind::bank,
                                                                   ClaimStore::PaymentAccountKind::deductions}));
}

// Paid in full with nothing deducted, the payment needs no discounts account.
TEST(ClaimsWorkspaceWidget, APaymentWithNoDeductionNeedsNoDiscountsAccount) {
    Desk d;
    PayerAgingTab tab(d.company.context());
    QSignalSpy spy(&tab, &PayerAgingTab::reloaded);
    waitFor<PayerAgingTab>(spy, 1);
    // The claim is left at its offered figures. With a deduction of 0.00 no discounts account is
    // set, and the payment still has to go through.
    tab.answerPayment = [&d](PayerPaymentState& state) {
        EXPECT_EQ(state.deductionText(d.submitted), "0.00");
        state.bank = PayerPaymentState::Account{d.bank, "1321", "بنك الرياض"};
        return true;
    };
    tab.paymentButton()->click();
    waitFor<PayerAgingTab>(spy, 2);
    const Row claim = d.company.db().query("SELECT status, paid_total FROM claims WHERE id = ?", {d.submitted}).front();
    // The paid total is read as text here, and a real number with no fraction comes out as
    // "200.0".
    EXPECT_EQ(claim.text("status") + "|" + claim.text("paid_total"), "paid|200.0");
    EXPECT_EQ(queryInt(d.company.db(), "SELECT COUNT(*) FROM journal_lines"), 2) << "the bank and the payer's account";
}

// Fills the lists with something to look at, shows the four tabs in turn and saves a picture of
// each when a folder is given. All rows are written before the page is built, so that the first
// load picks them up.
TEST(ClaimsWorkspaceWidget, PicturesOfEveryTab) {
    Desk d;
    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    d.company.db().execute(
        "INSERT INTO insurance_outbox (entity, entity_id, action, status, attempts, last_error, next_try_at, created_at) VALUES "
        "('claim', 1, 'submit', 'failed', 2, 'نفيس: انتهت مهلة الاتصال', '2025-03-14T10:04:00.000', '2025-03-14T10:00:00.000')");
    // A payer's question waits on the submitted claim and on the prior authorisation.
    const std::string asked = payerQuestionNote("2025-03-14", "Please send the operative report");
    d.company.db().execute("UPDATE claims SET response_note = ? WHERE id = ?", {asked, d.submitted});
    d.company.db().execute("UPDATE prior_auths SET response_note = ?", {asked});
    // A payer's question is held in two places, as a note on the claim or authorisation and as a
    // waiting row here, so the test writes both.
    d.company.db().execute("INSERT INTO nphies_payer_requests (entity, entity_id, request_text, status, received_at) "
                           "VALUES ('claim', ?, 'Please send the operative report', 'waiting', '2025-03-14T10:00:00'), "
                           "('prior_auth', (SELECT id FROM prior_auths LIMIT 1), 'Please send the operative report', 'waiting', "
                           "'2025-03-14T10:00:00')",
                           {d.submitted});
    InsuranceWorkspace page(d.company.context());
    QSignalSpy claims(page.claims(), &ClaimsTab::reloaded);
    QSignalSpy queue(page.queue(), &NphiesQueueTab::reloaded);
    QSignalSpy payments(page.payments(), &PayerAgingTab::reloaded);
    QTRY_VERIFY_WITH_TIMEOUT(claims.count() >= 1 && queue.count() >= 1 && payments.count() >= 1, 60000);
    page.claims()->chooseFilter(std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(claims.count() >= 2, 60000);
    EXPECT_EQ(page.queue()->lists().outbox.size(), 1u);
    page.resize(1100, 520);
    page.show();
    // Each tab is brought to the front and its events are run even when no pictures are wanted, so
    // a tab that breaks on being shown is noticed in an ordinary run too.
    for (int i = 0; i < 4; ++i) {
        page.tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
            page.grab().save(QString::fromUtf8(dir) + "/claims-workspace-tab" + QString::number(i) + ".png");
    }
    // The waiting question shows on the prior authorisation's card.
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<QLabel*>(QStringLiteral("prior-auth-question")) != nullptr, 60000);
}

// The queue tab's poll tells, besides the count applied, each payer's answer it refused because its header does
// not answer our request; the claim it names stays as it was.
TEST(ClaimsWorkspaceWidget, TheQueuesPollNamesTheRepliesItRefused) {
    testing::TempFolder folder;
    testing::HealthCompany company;
    // Fixes the clock inside the coverage, which runs from 2024-01-01 to 2024-12-31, and after the
    // claim was created on 2024-05-16. With the real date the coverage would have expired.
    company.setNow("2024-05-17 12:00:00");
    for (const auto& [k, v] : std::map<std::string, std::string>{{"nphies.provider_id", "10000"},
                                                                 {"nphies.provider_name", "Dar Al Shifa Clinic"},
                                                                 {"nphies.base_url", "https://dar-alshifa.example/fhir"},
                                                                 {"nphies.practice_code", "08.00"}})
        company.setSetting(k, v);
    DataGateway& db = company.db();
    const std::int64_t payer = db.execute("INSERT INTO payers (code, name, name_en, nphies_id, gateway) VALUES ('B1', 'بوبا "
                                          "العربية', 'Bupa Arabia', '7000001', 'nphies')");
    const std::int64_t policy = company.addPolicy(payer, "P-100");
    const std::int64_t klass = company.addClass(policy, {.name = "Gold"});
    const std::int64_t patient = db.execute(
        "INSERT INTO patients (file_no, name, name_en, id_type, id_no, gender, birth_date) VALUES "
        "('F-1', 'أحمد علي سالم', 'Ahmad Ali Saleh', 'iqama', '2123456789', 'male', '1985-03-02')");
    const std::int64_t coverage = db.execute(
        "INSERT INTO patient_coverages (patient_id, payer_id, policy_id, class_id, member_no, start_date, expiry_date) "
        "VALUES (?, ?, ?, ?, 'M-3001', '2024-01-01', '2024-12-31')",
        {patient, payer, policy, klass});
    const std::int64_t claim = db.execute(
        "INSERT INTO claims (claim_no, claim_type, patient_id, coverage_id, payer_id, status, total, vat, created_at) "
        "VALUES ('CL-1', 'pharmacy', ?, ?, ?, 'queued', 100, 15, '2024-05-16T18:00:00.000')",
        {patient, coverage, payer});
    // The drug code on this line is the one entered in drug_codes just below, so the line and the
    // code table agree. The amounts are 100 for the payer plus 15 VAT, the 115 that the carried
    // reply later approves.
    db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share, vat, "
               "patient_share) VALUES (?, 1, 'sfda', '0412-220-03', 'Amoxicillin', 1, 100, 100, 100, 15, 0)",
               {claim});
    db.execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (1, '0412-220-03', '06285101000249')");

    const auto certs = testing::makeFacilityCertificates(folder.path(), "s3cret-pass");
    testing::FakeNphies fake(folder.path(), testing::FakeNphies::Mode::direct, certs);
    company.setSetting("nphies.endpoint", fake.url());
    company.setSetting("nphies.cert_path", certs.certFile);
    company.setSetting("nphies.key_path", certs.keyFile);
    NphiesExchangeOptions options;
    options.transport.caFile = fake.caFile();
    options.transport.connectTimeout = std::chrono::milliseconds(60000);
    options.transport.totalTimeout = std::chrono::milliseconds(120000);
    // The key's password is handed over in a map, so the test does not touch the environment of
    // the process. It has to be the one the certificates were made with above.
    options.environment = EnvironmentMap{{kNphiesKeyPasswordVariable, "s3cret-pass"}};
    // The server takes the claim but gives no decision yet. That leaves the claim "submitted" and
    // makes a later poll the way its answer arrives.
    fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
    ASSERT_EQ(NphiesService(company.context(), false, options).sendClaim(claim).status, "submitted");
    // The answer itself would fit: it approves 100 + 15 = 115 for the right claim. Only its header
    // names another sender, so the refusal can come from nothing but the header.
    fake.queueCarriedPollReply("CL-1", {.adjudication = "approved", .benefit = 115.0}, testing::FakeCarriedHeader::otherSender);

    NphiesQueueTab tab(company.context(), options);
    QSignalSpy spy(&tab, &NphiesQueueTab::reloaded);
    waitFor<NphiesQueueTab>(spy, 1);
    ASSERT_NE(tab.pollButton(), nullptr);
    tab.pollButton()->click();
    waitFor<NphiesQueueTab>(spy, 2);
    std::vector<std::string> toasts;
    for (MessageArea* area = MessageArea::of(&tab); const ToastMessage* toast = area->current(); area->advance())
        toasts.push_back(toast->text);
    // Two messages are expected, in this order: the count of applied replies, which is 0, and then
    // the refusal naming the claim and the reason.
    EXPECT_EQ(toasts, (std::vector<std::string>{"طُبّق 0 ردّ", pollRefusalText("CL-1", kNphiesReplyOtherSender)}));
    // The approval was not applied: the claim is still as the sending left it.
    EXPECT_EQ(db.query("SELECT status FROM claims WHERE id = ?", {claim}).front().text("status"), "submitted");
    EXPECT_EQ(tab.lists().messages.front().subtitle.rfind("refused", 0), 0u) << "the poll's reply shows refused";
    // The translation is given the finished Arabic sentence, with the claim number already in it,
    // and must carry that number over into the English one.
    EXPECT_EQ(translateToEnglish(toasts.back()),
              "The reply to CL-1 was not applied — it comes from another party than the one the request went to");
}

}  // namespace
}  // namespace tesvar
