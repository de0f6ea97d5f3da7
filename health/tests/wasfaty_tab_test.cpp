// «وصفتي ورصد» and the dispensing dialog's Wasfaty mode on a real company file, against the fake platform on
// 127.0.0.1 (its own test authority, peer and host checked): a prescription fetched and dispensed from its
// prescribed drugs, the report sent only through a holder of clinic.wasfaty and a refused one left for the
// confirm button; the Wasfaty account's credit sale; typing a prescription in (audited), cancelling it, and
// the link's settings; the actions offered by link, status and right; cancel and dispense racing on two
// devices through the data server. Screenshots in both languages when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <set>
#include <tuple>

#include "access/settings/settings_store.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "health/pharmacy/pharmacy_service.h"
#include "health/pharmacy/screens/dispense_dialog.h"
#include "health/pharmacy/screens/drug_code_dialog.h"
#include "health/pharmacy/screens/wasfaty_dialogs.h"
#include "health/pharmacy/screens/wasfaty_rasd_tab.h"
#include "health/pharmacy/wasfaty_service.h"
#include "health/pharmacy/wasfaty_tab_state.h"
#include "health/testing/fake_wasfaty.h"
#include "health/testing/health_fixture.h"
#include "health/tests/server_device_pair.h"
#include "trade/documents/document_service.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

// Draws the widget into a PNG named after the shot. Without the folder variable, or with an empty
// one, it returns before touching the widget, so an ordinary run never shows a window here. The
// pending events are run between showing and grabbing so that the layout has taken the new size.
void wasfatyShot(QWidget& widget, const std::string& name, QSize size) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Sets the two global halves of a language together, the texts and the reading direction. Tests
// switch before they build a widget meant to be in that language, and switch back to Arabic
// afterwards because the expected messages are compared in Arabic.
void wasfatyLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// Every toast queued in the widget's window, oldest first; the queue is left empty.
std::vector<std::string> wasfatyToasts(QWidget* widget) {
    std::vector<std::string> out;
    MessageArea* area = MessageArea::of(widget);
    while (const ToastMessage* t = area->current()) {
        // The text is copied before the queue advances, since the pointer refers to the message
        // that is about to be dropped. The loop ends when the area has no current message left.
        out.push_back(t->text);
        area->advance();
    }
    return out;
}

// One recorded call of the context's audit hook. It owns its strings, so a test can read them long
// after the call that supplied the views has returned.
struct AuditEntry {
    std::string action, entity;
    std::optional<std::int64_t> id;
    std::string details;
};

// The drug the fake platform prescribes ("Amoxicillin 500", SFDA 123-45, 2 packs) at 12.50 with 15 % VAT and
// ten packs in stock, a second drug only its name names, and the link's settings in a store of the file.
struct WasfatyTabBook {
    // Declared before the store because the store is built on this file's database: members are
    // constructed in this order and destroyed in reverse, so the database exists for the store's
    // whole life.
    testing::HealthCompany file;
    std::int64_t item = 0, panadol = 0;
    SettingsStore store;
    // Shared rather than plain, so each context handed out writes to the same list, and a context
    // copied into a background task keeps the list alive by itself.
    std::shared_ptr<std::vector<AuditEntry>> audit = std::make_shared<std::vector<AuditEntry>>();

    // The store is given a pointer that owns nothing: the empty owner keeps the gateway's
    // destructor from being run when the store lets go of it. The database belongs to the file
    // member.
    WasfatyTabBook() : store(std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &file.db())) {
        file.addStandardChart();
        // The purchase below, the stock query and the later tests all address this warehouse as id
        // 1, which it gets as the first one inserted.
        file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
        item = file.db().execute(
            "INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES ('AMX', 'Amoxicillin 500', 'stock', 'علبة', 15)");
        panadol = file.db().execute("INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES ('PAN', 'Panadol 500', 'stock', 'علبة', 0)");
        // The price is before VAT. Two Amoxicillin come to 25 and with 15 % to 28.75, while two
        // Panadol, taxed at 0, stay at 25. The amounts expected in the tests rest on these
        // figures.
        for (const auto id : {item, panadol}) file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12.5)", {id});
        // Only Amoxicillin has codes. A prescription can therefore name it by code, while Panadol
        // can be found by its name alone, which the dialog treats as a suggestion to be confirmed.
        file.db().execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (?, '123-45', '06287012345679')", {item});
        InventoryContext inventory;
        // The stock comes in through a purchase posted with the file's own ledger context, not by
        // writing to the stock table, so later sales and the journal balance start from real
        // postings.
        inventory.ledger = file.context().ledgerContext();
        DocumentService documents(&file.db(), inventory);
        TradeDocument d;
        d.kind = "purchase";
        d.doc_date = "2025-06-01";
        d.warehouse_id = 1;
        for (const auto id : {item, panadol}) {
            DocumentLine l;
            l.item_id = id;
            l.qty = 10;
            l.price = 5;
            l.unit_name = "علبة";
            l.item_name = id == item ? "Amoxicillin 500" : "Panadol 500";
            d.lines.push_back(l);
        }
        documents.saveTradeDocument(d, std::nullopt);
    }

    // No set of rights stands for a user who may do everything; a set limits the user to the
    // rights in it. Either way the context records its audit calls in this book's list.
    HealthContext context(std::optional<std::set<std::string>> rights = std::nullopt) const {
        HealthContext c = file.context(std::move(rights));
        // The list is captured by value as a shared pointer, and the views are turned into strings
        // at once because they need not outlive the call.
        c.audit = [audit = audit](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                  std::string_view details) {
            audit->push_back({std::string(action), std::string(entity), id, std::string(details)});
        };
        return c;
    }
    // The link to the fake: the key the platform expects and the authority of its certificate.
    void link(WasfatyRasdTab& tab, const testing::FakeWasfaty& fake) const {
        // The whole environment is replaced, so a key set on the machine running the tests has no
        // influence. The value has to agree with the bearer header the fake demands.
        tab.link.environment = EnvironmentMap{{kWasfatySecretVariable, "k-123"}};
        tab.link.client.caFile = fake.caFile();
    }
    // An empty endpoint means the pharmacy is not linked. Billing is given explicitly because the
    // setting's own default is the account, not the patient, as the settings test shows.
    void setLink(const std::string& endpoint, const std::string& billing = "patient") {
        store.replaceMap({{"wasfaty.endpoint", endpoint}, {"wasfaty.pharmacy_id", "PH-001"}, {"wasfaty.billing", billing}});
    }
    double stock(std::int64_t id) { return queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {id}); }
    std::string status(std::int64_t id) {
        // The scalar is read without a check, so the id must be that of a stored row.
        return queryScalar(file.db(), "SELECT status FROM ext_prescriptions WHERE id = ?", {id})->toText();
    }
};

// Two rows are stored, one open and one waiting for confirmation, and the same file is then opened
// by users with different rights and links. The button counts show which row offers what: the open
// one is dispensed or cancelled, the waiting one is confirmed.
TEST(WasfatyTab, OffersItsActionsByLinkStatusAndRight) {
    WasfatyTabBook book;
    const std::set<std::string> pharmacist{"clinic.pharmacy", "clinic.wasfaty"};
    WasfatyService(book.context()).saveWasfatyPrescription({.extNo = "W-1", .idNo = "1012345678", .drugs = {{"Panadol"}}}, 1);
    const auto waiting = WasfatyService(book.context()).saveWasfatyPrescription({.extNo = "W-2", .idNo = "1012345679", .drugs = {{"X"}}}, 1);
    // The status is written directly, so no dispense has to be posted first. The dispense number
    // need not exist, because this test looks at the buttons and never presses confirm.
    book.file.db().execute("UPDATE ext_prescriptions SET status = 'unconfirmed', dispense_id = 9 WHERE id = ?", {waiting});
    struct Case {
        const char* name;
        std::optional<std::set<std::string>> rights;
        const char* endpoint;
        // Whether the fetch and settings buttons are offered, followed by how many dispense and
        // cancel buttons the list draws, and whether the single confirm button can be pressed.
        bool fetch, settings;
        int dispense, cancel;
        bool confirmEnabled;
    };
    // Fetching needs both an https endpoint and clinic.wasfaty, so plain http hides it although
    // dispensing and cancelling remain. Without that right the confirm button is still drawn but
    // disabled. The viewer gets no dispense button; the cancel button is drawn, and the right to
    // cancel is checked by the service.
    for (const Case& c : {
             Case{"every right, linked", std::nullopt, "https://wasfaty.example", true, true, 1, 1, true},
             Case{"every right, plain http", std::nullopt, "http://wasfaty.example", false, true, 1, 1, true},
             Case{"every right, no link", std::nullopt, "", false, true, 1, 1, true},
             Case{"pharmacist", pharmacist, "https://wasfaty.example", true, false, 1, 1, true},
             Case{"pharmacy only", std::set<std::string>{"clinic.pharmacy"}, "https://wasfaty.example", false, false, 1, 1, false},
             Case{"viewer", std::set<std::string>{"clinic.view"}, "https://wasfaty.example", false, false, 0, 1, false},
         }) {
        SCOPED_TRACE(c.name);
        book.setLink(c.endpoint);
        WasfatyRasdTab tab(book.context(c.rights));
        tab.setSettingsStore(&book.store);
        // The tab loads its rows in the background as soon as it has its context and store, so
        // nothing in it is read until no task is running.
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        ASSERT_EQ(tab.prescriptions().size(), 2u);
        // The waiting row was saved second, so its place at the front comes from the tab's
        // ordering and not from the order of entry.
        EXPECT_EQ(tab.prescriptions()[0].status, "unconfirmed");  // waiting ones first
        // The tab is never shown on screen, so isVisible would be false for each button. isHidden
        // tells whether the tab itself hid the button.
        EXPECT_EQ(!tab.fetchButton()->isHidden(), c.fetch);
        EXPECT_FALSE(tab.manualButton()->isHidden());
        EXPECT_EQ(!tab.settingsButton()->isHidden(), c.settings);
        EXPECT_EQ(static_cast<int>(tab.findChildren<QPushButton*>(QStringLiteral("wasfatyDispense")).size()), c.dispense);
        EXPECT_EQ(static_cast<int>(tab.findChildren<QPushButton*>(QStringLiteral("wasfatyCancel")).size()), c.cancel);
        const auto confirms = tab.findChildren<QPushButton*>(QStringLiteral("wasfatyConfirm"));
        ASSERT_EQ(confirms.size(), 1);
        EXPECT_EQ(confirms.front()->isEnabled(), c.confirmEnabled);
    }
}

// Each case follows one prescription through fetch, dispense and report with its own file and
// platform, since each dispense takes stock and changes the row. The sale stands in all three
// cases; what differs is whether a report goes out and how it is answered, and so whether the row
// closes or waits for the confirm button.
TEST(WasfatyTab, AFetchedPrescriptionIsDispensedFromItsDrugsAndReportedOnlyWithARealAnswer) {
    wasfatyLanguage("ar");
    struct Case {
        const char* name;
        std::optional<std::set<std::string>> rights;
        std::optional<int> platformStatus;  // what the report is answered; none: no report may go out
        const char* rowAfter;
        std::vector<std::string> warnings;
    };
    // The warning is made of the answer's status and its message: 500 with "busy" gives "وصفتي
    // (500): busy". A user without the right to report gets no warning, because nothing was sent
    // that could be refused.
    for (const Case& c : {
             Case{"accepted", std::nullopt, 200, "dispensed", {}},
             Case{"refused", std::nullopt, 500, "unconfirmed", {"وصفتي (500): busy"}},
             Case{"no right to report", std::set<std::string>{"clinic.pharmacy"}, std::nullopt, "unconfirmed", {}},
         }) {
        SCOPED_TRACE(c.name);
        WasfatyTabBook book;
        testing::TempFolder folder;
        testing::FakeWasfaty fake(folder.path().string());
        fake.requireAuthorization("Authorization", "Bearer k-123", "PH-001");
        fake.storePrescription("W-1", testing::FakeWasfaty::plainPrescription("W-1", "1012345678"));
        book.setLink(fake.baseUrl());
        if (c.rights) {
            // Fetching is the Wasfaty right's: refused before anything goes out.
            WasfatyRasdTab limited(book.context(c.rights));
            limited.setSettingsStore(&book.store);
            book.link(limited, fake);
            const auto client = limited.link.clientFor(limited.wasfatySettings());
            // A client does exist here, so the exception that follows is due to the missing right
            // and not to an incomplete link.
            ASSERT_TRUE(client);
            EXPECT_THROW(WasfatyService(book.context(c.rights)).importWasfatyPrescription(*client, "W-1", "1012345678", 1),
                         BusinessRuleError);
            // No request has reached the platform, which shows that the right is checked before
            // the client is used.
            EXPECT_EQ(fake.count(), 0u);
        }

        // The fetch stores the row and opens the dialog at once; closing it without a dispense leaves it open.
        WasfatyRasdTab tab(book.context());
        tab.setSettingsStore(&book.store);
        book.link(tab, fake);
        std::vector<WasfatyPrescription> opened;
        // Replaces the opening of the real dialog. The returned false tells the tab that nothing
        // was dispensed, and the row is kept for the dialog the test builds itself.
        tab.openDispense = [&](const WasfatyPrescription& p) {
            opened.push_back(p);
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        // The spaces around the number have to be trimmed, because the fake knows the prescription
        // as "W-1".
        tab.fetch(" W-1 ", "1012345678");
        // Both conditions are awaited: an idle tab alone does not prove that the fetch got as far
        // as opening the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && !opened.empty(), 60000);
        ASSERT_EQ(opened.size(), 1u);
        const std::int64_t id = *opened[0].id;
        EXPECT_EQ(book.status(id), "open");
        ASSERT_EQ(tab.prescriptions().size(), 1u);
        ASSERT_EQ(fake.count(), 1u);
        EXPECT_EQ(fake.requests()[0].method, "GET");

        // The dialog: one line per prescribed drug, its item named by the drug's code (no suggestion).
        const HealthContext user = book.context(c.rights);
        const WasfatySettings settings = tab.wasfatySettings();
        // Built with the limited context where the case has one, but with a working client, so a
        // report that is not sent is held back by the right and not by the link.
        DispenseDialog dialog(user, opened[0], WasfatyDispenseLink{settings, tab.link.clientFor(settings), &book.store});
        std::vector<std::string> errors;
        dialog.showError = [&](const std::string& e) { errors.push_back(e); };
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "صرف وصفة وصفتي W-1");
        ASSERT_EQ(dialog.lines().lines().size(), 1u);
        const DispenseLine& line = dialog.lines().lines()[0];
        EXPECT_EQ(line.description, "Amoxicillin 500 · 1×3 · 123-45");
        EXPECT_EQ(line.prescribedQty, 2.0);
        // The match comes from the SFDA code 123-45 in the prescription, so the row needs no
        // confirmation before it can be dispensed.
        EXPECT_EQ(line.itemId, book.item);
        EXPECT_EQ(line.quantityText, "2");
        EXPECT_FALSE(dialog.state().isSuggested(0));
        EXPECT_FALSE(dialog.accountPartner());  // billed to the patient
        EXPECT_TRUE(dialog.accountNote()->isHidden());
        // 2 × 12.50 is 25.00, and 15 % VAT makes it 28.75. The patient pays in full, so the field
        // is filled with the total.
        EXPECT_EQ(dialog.paidField()->text().toStdString(), "28.75");
        // True for the two cases with every right, which write the same picture names. The English
        // dialog gets no client because it is only drawn and never dispensed from.
        if (!c.rights) {
            wasfatyShot(dialog, "wasfaty-dialog-ar", {640, 420});
            wasfatyLanguage("en");
            DispenseDialog english(user, opened[0], WasfatyDispenseLink{settings, nullptr, &book.store});
            QTRY_VERIFY_WITH_TIMEOUT(!english.busy(), 60000);
            wasfatyShot(english, "wasfaty-dialog-en", {640, 420});
            wasfatyLanguage("ar");
        }

        // Above the prescribed quantity the pharmacist is asked first; a no writes nothing.
        dialog.setQuantity(0, "3");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        // 3 × 12.50 is 37.50, with VAT 43.125, rounded to 43.13. The amount is recalculated in the
        // background after the quantity changes, hence the wait before it.
        EXPECT_EQ(dialog.paidField()->text().toStdString(), "43.13");
        std::vector<std::string> questions;
        // Captured by reference in the question hook, so turning it to true below changes what the
        // same hook answers at the next dispense.
        bool answer = false;
        dialog.ask = [&](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        const std::string before = book.file.dump();
        dialog.dispense();
        // Checked without waiting: a no ends the dispense on the spot, before any background task
        // is started.
        EXPECT_FALSE(dialog.busy());
        EXPECT_EQ(book.file.dump(), before);
        answer = true;
        // The scripted answer has to be in place before the dispense, since the report follows the
        // posting within the same run. For 200 nothing is scripted and the fake's normal answer is
        // used.
        if (c.platformStatus && *c.platformStatus != 200) fake.script({*c.platformStatus, R"({"message":"busy"})"});
        dialog.dispense();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        // The question appears twice, once for each press: the earlier no is not remembered, and
        // the yes is asked for anew. Both name 2 as the remainder, since the refused attempt
        // dispensed nothing.
        EXPECT_EQ(questions, std::vector<std::string>(2, "الكمية أكبر من المتبقّي في الوصفة (2) — صرفٌ زائد؟"));
        // A refused report does not undo the dispense. The result is there, and the refusal is
        // carried as a warning beside it and also shown to the user.
        ASSERT_TRUE(dialog.result().has_value()) << (errors.empty() ? "" : errors.back());
        EXPECT_EQ(dialog.result()->warnings, c.warnings);
        EXPECT_EQ(errors, c.warnings);
        EXPECT_EQ(book.status(id), c.rowAfter);
        // Ten packs less the three dispensed. This holds in the refused case too, because the
        // stock leaves with the sale and not with the platform's agreement.
        EXPECT_NEAR(book.stock(book.item), 7, 1e-9);
        EXPECT_EQ(queryScalar(book.file.db(), "SELECT notes FROM invoices WHERE id = ?", {*dialog.result()->patientInvoiceId})->toText(),
                  "صيدلية — بيع خارجي — وصفتي W-1");
        // The row remembers which dispense served it. The confirm button depends on this link to
        // find what was posted when it reports later.
        EXPECT_EQ(queryInt(book.file.db(), "SELECT dispense_id FROM ext_prescriptions WHERE id = ?", {id}), dialog.result()->dispenseId);
        // The report lists the drug with what was posted for it, up to what was prescribed.
        ASSERT_EQ(fake.count(), c.platformStatus ? 2u : 1u);
        if (c.platformStatus) {
            const testing::FakeWasfatyRequest report = fake.requests()[1];
            EXPECT_EQ(report.method, "POST");
            const auto body = nlohmann::json::parse(report.body);
            ASSERT_EQ(body["items"].size(), 1u);
            // Three packs were posted but two were prescribed, so the report says 2.
            EXPECT_EQ(body["items"][0]["quantity"], 2.0);
        }
        // The accepted row is closed and has nothing to confirm. The other two go on to the
        // confirm button.
        if (std::string(c.rowAfter) != "unconfirmed") continue;

        // The confirm button: a refusal is told as one, reloads, and leaves the row waiting.
        tab.openDispense = [](const WasfatyPrescription&) { return false; };
        // The dialog was built outside the tab, so the tab's list still has the row as open until
        // it is loaded again.
        tab.reload();
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        // Empties the queue, so that the single toast counted below can only come from the
        // confirm.
        wasfatyToasts(&tab);
        if (!c.rights) {
            wasfatyShot(tab, "wasfaty-tab-unconfirmed-ar", {900, 360});
            wasfatyLanguage("en");
            WasfatyRasdTab english(book.context());
            english.setSettingsStore(&book.store);
            QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
            wasfatyShot(english, "wasfaty-tab-unconfirmed-en", {900, 360});
            wasfatyLanguage("ar");
        }
        fake.script({503, R"({"message":"down"})"});
        // The tab has every right, so in the limited case this is a second user confirming what
        // the first was not allowed to report.
        tab.confirm(id);
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        EXPECT_EQ(book.status(id), "unconfirmed");
        ASSERT_EQ(tab.prescriptions().size(), 1u);
        EXPECT_EQ(tab.prescriptions()[0].status, "unconfirmed");
        auto toasts = wasfatyToasts(&tab);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_NE(toasts[0].find("وصفتي (503): down"), std::string::npos) << toasts[0];
        // A baseline is taken because the cases differ: fetch, refused report and refused confirm
        // make 3 requests, while without a report at the dispense there are 2.
        const std::size_t sent = fake.count();
        // Accepted: the same items as the dispense posted, and only then the success.
        tab.confirm(id);
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        EXPECT_EQ(book.status(id), "dispensed");
        ASSERT_EQ(fake.count(), sent + 1);
        EXPECT_EQ(nlohmann::json::parse(fake.requests().back().body)["items"][0]["quantity"], 2.0);
        EXPECT_EQ(wasfatyToasts(&tab), std::vector<std::string>{"أُكّد الصرف في وصفتي"});
        // A dispensed row leaves the tab's list, which holds what still needs something done.
        EXPECT_TRUE(tab.prescriptions().empty());
        // A row no longer waiting is not reported again, and no success is shown for it.
        tab.confirm(id);
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        EXPECT_EQ(fake.count(), sent + 1);
        toasts = wasfatyToasts(&tab);
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_NE(toasts[0].find("الوصفة ليست بانتظار التأكيد"), std::string::npos) << toasts[0];
    }
}

// Covers the sale billed to the account on a pharmacy that is not linked. The dialog first refuses
// to post a drug matched by name, then, once the match is confirmed, posts a credit sale and
// closes the row without any report.
TEST(WasfatyTab, BilledToTheWasfatyAccountNothingIsPaidNowAndNameMatchesWaitForTheirConfirmation) {
    WasfatyTabBook book;
    book.setLink("", "account");
    // "Panadol" finds one stock item by its name only: a suggestion.
    const auto id = saveManualWasfatyPrescription(book.context(), {.extNo = "M-1", .idNo = "1012345678", .drugLines = "Panadol × 2"});
    const auto prescription = *WasfatyService(book.context()).wasfatyPrescription(id);
    ASSERT_EQ(prescription.drugs.size(), 1u);
    // The item is already filled in, yet it is only a proposal: the typed drug has no code, and
    // the dialog marks the row as suggested further down.
    EXPECT_EQ(prescription.drugs[0].itemId, book.panadol);
    // clinic.pharmacy is enough here, because with no link there is nothing to fetch or report.
    const HealthContext pharmacist = book.context(std::set<std::string>{"clinic.pharmacy"});
    DispenseDialog dialog(pharmacist, prescription, WasfatyDispenseLink{WasfatySettings(*book.store.snapshot()), nullptr, &book.store});
    std::vector<std::string> errors;
    dialog.showError = [&](const std::string& e) { errors.push_back(e); };
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
    // The partner the sale will be charged to. Its presence is what separates account billing from
    // patient billing, where it is empty and the note stays hidden.
    ASSERT_TRUE(dialog.accountPartner());
    EXPECT_FALSE(dialog.accountNote()->isHidden());
    EXPECT_EQ(dialog.paidField()->text().toStdString(), "0");
    EXPECT_TRUE(dialog.state().isSuggested(0));
    wasfatyLanguage("ar");
    wasfatyShot(dialog, "wasfaty-dialog-account-ar", {640, 420});
    wasfatyLanguage("en");
    {
        // A second dialog is built for the English picture, so the one under test keeps its state.
        // It is gone again before the language is switched back.
        DispenseDialog english(pharmacist, prescription, WasfatyDispenseLink{WasfatySettings(*book.store.snapshot()), nullptr, &book.store});
        QTRY_VERIFY_WITH_TIMEOUT(!english.busy(), 60000);
        wasfatyShot(english, "wasfaty-dialog-account-en", {640, 420});
    }
    wasfatyLanguage("ar");
    const std::string before = book.file.dump();
    dialog.dispense();
    // No wait is needed: the unconfirmed suggestion stops the dispense before anything is started,
    // and the dump shows that the file is unchanged.
    EXPECT_EQ(errors, std::vector<std::string>{"أكّد الصنف المقترح قبل الصرف"});
    EXPECT_EQ(book.file.dump(), before);

    dialog.confirmSuggestion(0);
    dialog.dispense();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
    // The list already holds the expected message about the suggestion, so a further error is
    // printed only when there is more than one.
    ASSERT_TRUE(dialog.result().has_value()) << (errors.size() > 1 ? errors.back() : "");
    // Not linked: the row closes at once; the sale is on credit to the Wasfaty account.
    EXPECT_EQ(book.status(id), "dispensed");
    const Row sale = book.file.db().query("SELECT partner_id, payment_method, paid_amount, net_total FROM invoices WHERE id = ?",
                                          {*dialog.result()->patientInvoiceId}).front();
    EXPECT_EQ(toIntOrZero(sale["partner_id"]), *dialog.accountPartner());
    EXPECT_EQ(sale.text("payment_method"), "credit");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(sale["paid_amount"]), 0);
    // 2 × 12.50 with no VAT on this item. Paid is 0, so the whole 25 stays owed by the account.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(sale["net_total"]), 25);
    EXPECT_EQ(queryScalar(book.file.db(), "SELECT code FROM partners WHERE id = ?", {*dialog.accountPartner()})->toText(), "WASFATY");
    EXPECT_NEAR(book.stock(book.panadol), 8, 1e-9);
    // Summed over the whole journal, the opening purchase included, so an unbalanced posting on
    // either side would show.
    EXPECT_NEAR(queryDouble(book.file.db(), "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines"), 0, 1e-6);
}

// Reads typed text into drugs first, without storing anything, and then takes one prescription
// through the tab's dialog, from the refusal of an empty list to the save and the cancel, watching
// what each step writes to the audit list.
TEST(WasfatyTab, APrescriptionTypedInIsReadLineByLineAuditedAndCancelledOnce) {
    WasfatyTabBook book;
    // A second item containing "Panadol" makes that word ambiguous. It then names no item at all,
    // whereas in the test before it found the only one.
    book.file.db().execute("INSERT INTO items (code, name, item_type) VALUES ('PX', 'Panadol Extra', 'stock')");
    struct Case {
        const char* lines;
        // The drug's name, its quantity and the item it was matched to, in the order in which they
        // were typed.
        std::vector<std::tuple<std::string, double, std::optional<std::int64_t>>> drugs;
    };
    const PharmacyService pharmacy(book.context());
    // Blank lines are skipped and a line without a multiplier counts as 1. The sign may be ×, x or
    // *, and fractions are kept. The 500 in "Panadol 500 x 1.5" stays part of the name, since only
    // the number after the sign is a quantity, and that longer name leaves a single item.
    for (const Case& c : std::vector<Case>{
             {"Amoxicillin × 2\n\n  Panadol\nUnknown*3 ", {{"Amoxicillin", 2, book.item}, {"Panadol", 1, std::nullopt}, {"Unknown", 3, std::nullopt}}},
             {"Panadol 500 x 1.5", {{"Panadol 500", 1.5, book.panadol}}},
             {" \n \n", {}},
         }) {
        SCOPED_TRACE(c.lines);
        const auto p = manualWasfatyPrescription(pharmacy, {.extNo = " M-1 ", .idNo = "1012345678", .patientName = " ", .drugLines = c.lines});
        EXPECT_EQ(p.extNo, "M-1");
        // A name of spaces becomes no name, the same as the prescriber that was not given at all.
        EXPECT_FALSE(p.patientName);
        EXPECT_FALSE(p.prescriber);
        std::vector<std::tuple<std::string, double, std::optional<std::int64_t>>> read;
        for (const WasfatyDrug& d : p.drugs) {
            read.emplace_back(d.drug, d.qty, d.itemId);
            EXPECT_FALSE(d.sfdaCode);
        }
        EXPECT_EQ(read, c.drugs);
    }

    wasfatyLanguage("ar");
    // Typing in and cancelling need only the pharmacy right, so this user can do both without
    // clinic.wasfaty.
    WasfatyRasdTab tab(book.context(std::set<std::string>{"clinic.pharmacy"}));
    tab.setSettingsStore(&book.store);
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    // Without a drug nothing is stored.
    const std::string before = book.file.dump();
    WasfatyManualDialog* empty = tab.openManualDialog();
    // The fields are addressed by position: prescription number, national id, patient, prescriber,
    // drugs. Here the last one is left empty.
    empty->fields()[0]->setText(QStringLiteral("M-7"));
    empty->fields()[1]->setText(QStringLiteral("1012345678"));
    empty->saveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    EXPECT_EQ(book.file.dump(), before);
    auto toasts = wasfatyToasts(&tab);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_NE(toasts[0].find("أدخل دواءً واحداً على الأقل"), std::string::npos) << toasts[0];

    WasfatyManualDialog* dialog = tab.openManualDialog();
    const std::vector<QString> texts{"M-7", "1012345678", "سارة", "د. علي", "Amoxicillin × 2\nPanadol 500"};
    for (std::size_t i = 0; i < texts.size(); ++i) dialog->fields()[i]->setText(texts[i]);
    wasfatyShot(*dialog, "wasfaty-manual-ar", {540, 520});
    dialog->saveButton()->click();
    // Waits for the row as well as for the tasks, because the list is filled by a reload after the
    // save.
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && tab.prescriptions().size() == 1u, 60000);
    const WasfatyPrescription saved = tab.prescriptions()[0];
    EXPECT_EQ(saved.status, "open");
    EXPECT_EQ(saved.patientName, "سارة");
    EXPECT_EQ(saved.prescriber, "د. علي");
    ASSERT_EQ(saved.drugs.size(), 2u);
    EXPECT_EQ(wasfatyToasts(&tab), std::vector<std::string>{"حُفظت الوصفة"});
    // Audited by the row's id only: neither the national id nor the patient's name is written.
    ASSERT_EQ(book.audit->size(), 1u);
    EXPECT_EQ(std::tie((*book.audit)[0].action, (*book.audit)[0].entity), std::make_tuple(std::string("create"), std::string("ext_prescriptions")));
    EXPECT_EQ((*book.audit)[0].id, saved.id);
    EXPECT_EQ((*book.audit)[0].details.find("1012345678"), std::string::npos);
    EXPECT_EQ((*book.audit)[0].details.find("سارة"), std::string::npos);
    wasfatyShot(tab, "wasfaty-tab-ar", {900, 520});
    wasfatyLanguage("en");
    {
        WasfatyRasdTab english(book.context());
        english.setSettingsStore(&book.store);
        QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
        wasfatyShot(english, "wasfaty-tab-en", {900, 520});
        WasfatyManualDialog manual;
        wasfatyShot(manual, "wasfaty-manual-en", {540, 520});
    }
    wasfatyLanguage("ar");

    // The cancel button: only an open row, once, audited; the user needs the pharmacy's right.
    auto cancels = tab.findChildren<QPushButton*>(QStringLiteral("wasfatyCancel"));
    ASSERT_EQ(cancels.size(), 1);
    cancels.front()->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    EXPECT_EQ(book.status(*saved.id), "cancelled");
    EXPECT_TRUE(tab.prescriptions().empty());
    ASSERT_EQ(book.audit->size(), 2u);
    EXPECT_EQ(std::tie((*book.audit)[1].action, (*book.audit)[1].entity, (*book.audit)[1].id),
              std::make_tuple(std::string("cancel"), std::string("ext_prescriptions"), saved.id));
    // A second cancel is no error. It returns false, changes nothing and adds no audit entry.
    EXPECT_FALSE(WasfatyService(book.context()).cancelWasfatyPrescription(*saved.id));
    EXPECT_EQ(book.audit->size(), 2u);
    // The row is already cancelled, yet this throws instead of returning false, so the right is
    // checked before the row's status.
    EXPECT_THROW(WasfatyService(book.context(std::set<std::string>{"clinic.view"})).cancelWasfatyPrescription(*saved.id), BusinessRuleError);
    EXPECT_THROW(saveManualWasfatyPrescription(book.context(std::set<std::string>{"clinic.view"}),
                                               {.extNo = "M-8", .idNo = "1", .drugLines = "Panadol"}),
                 BusinessRuleError);
}

// One store is opened first by a user who may see the settings but not save them, then by one who
// may. The order matters: the refused attempt must leave the store as it was, since both users are
// expected to find the same values.
TEST(WasfatyTab, TheLinkSettingsAreShownWithTheirDefaultsAndSavedTrimmedByASetupUser) {
    wasfatyLanguage("ar");
    WasfatyTabBook book;
    // A stored empty path and a path never stored are told apart. The fetch path stays empty in
    // the dialog, while the dispense path, which is missing from the map, is shown with its
    // default.
    book.store.replaceMap({{"wasfaty.pharmacy_id", "PH-9"}, {"wasfaty.fetch_path", ""}});
    const std::vector<std::string> shown{"", "PH-9", "Authorization: Bearer {key}", "", "/prescriptions/{rx}/dispense"};
    struct Case {
        const char* name;
        std::optional<std::set<std::string>> rights;
        bool saved;
    };
    for (const Case& c : {Case{"pharmacist", std::set<std::string>{"clinic.pharmacy", "clinic.wasfaty"}, false},
                          Case{"setup", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        WasfatyRasdTab tab(book.context(c.rights));
        tab.setSettingsStore(&book.store);
        // There is no key at any point in this test. The fetch button that appears after saving
        // therefore depends on the endpoint and the right, not on the key.
        tab.link.environment = EnvironmentMap{};
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        EXPECT_TRUE(tab.fetchButton()->isHidden());
        WasfatySettingsDialog* dialog = tab.openSettingsDialog();
        std::vector<std::string> texts;
        for (FormTextField* f : dialog->fields()) texts.push_back(f->text().toStdString());
        EXPECT_EQ(texts, shown);
        // No billing mode is stored, so the box stands at its default, the account.
        EXPECT_EQ(dialog->billingBox()->currentData().toString().toStdString(), "account");
        if (c.saved) wasfatyShot(*dialog, "wasfaty-settings-ar", {600, 560});
        // The surrounding spaces are removed on saving, while the slash at the end is kept as
        // typed.
        dialog->fields()[0]->setText(QStringLiteral("  https://wasfaty.example/api/ "));
        // The second choice bills the patient, as the stored value below confirms.
        dialog->billingBox()->setCurrentIndex(1);
        const std::string before = book.file.dump();
        dialog->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        const auto toasts = wasfatyToasts(&tab);
        ASSERT_EQ(toasts.size(), 1u);
        // The pharmacist's dialog opens and fills like the other one. It is the save that is
        // refused, and the unchanged dump shows that neither edited field was written.
        if (!c.saved) {
            EXPECT_NE(toasts[0].find("لا تملك صلاحية"), std::string::npos) << toasts[0];
            EXPECT_EQ(book.file.dump(), before);
            continue;
        }
        EXPECT_EQ(toasts[0], "حُفظ إعداد وصفتي");
        // What changed is written to the file; the map holds all of it.
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"wasfaty.endpoint", "https://wasfaty.example/api/"}, {"wasfaty.billing", "patient"}}) {
            EXPECT_EQ(queryScalar(book.file.db(), "SELECT v FROM settings WHERE k = ?", {key})->toText(), value) << key;
            EXPECT_EQ(book.store.snapshot()->at(key), value) << key;
        }
        // A value the user left alone survives the save, and the default path that was merely
        // shown is now held in the map as a value of its own.
        EXPECT_EQ(book.store.snapshot()->at("wasfaty.pharmacy_id"), "PH-9");
        EXPECT_EQ(book.store.snapshot()->at("wasfaty.dispense_path"), "/prescriptions/{rx}/dispense");
        // Linked now: the fetch is offered to this user at once.
        EXPECT_FALSE(tab.fetchButton()->isHidden());
        EXPECT_EQ(tab.wasfatySettings().wasfatyBillingMode(), "patient");
    }
    wasfatyLanguage("en");
    // Built straight from the settings map, without a tab, because these two dialogs are only
    // drawn.
    WasfatySettingsDialog english(*book.store.snapshot());
    wasfatyShot(english, "wasfaty-settings-en", {600, 560});
    WasfatyFetchDialog fetch;
    wasfatyShot(fetch, "wasfaty-fetch-en", {400, 220});
    wasfatyLanguage("ar");
}

// Runs the race in both directions against one company on the data server. First a cancel on one
// device has to stop a dispense prepared on the other, then a dispense has to withstand a cancel.
// The outcome is read over a third connection, so it does not depend on what either device has in
// its own copy.
TEST(WasfatyTab, ACancelOnOneDeviceStopsADispenseOfTheSameRowOnTheOther) {
    testing::TestHome home;
    testing::TestDataServer server;
    std::int64_t item = 0;
    {
        // The book only serves to make the file. Its database is closed before the copy so that
        // everything written is in the file, and the block ends its life before the server's copy
        // is used.
        WasfatyTabBook book;
        item = book.item;
        book.file.db().close();
        std::filesystem::copy_file(book.file.path(), server.companyFile(), std::filesystem::copy_options::overwrite_existing);
    }
    ServerDatabase direct{server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany};
    ensureSchema(direct);
    testing::ServerDevicePair devices(server);
    // A minimal context for one device, with every permission and a fixed clock, so that only the
    // state of the row can decide who succeeds.
    const auto on = [](const std::shared_ptr<DataGateway>& device) {
        HealthContext context;
        context.gateway = device;
        context.hasPermission = [](std::string_view) { return true; };
        context.userId = 1;
        context.clock = [] { return std::chrono::system_clock::from_time_t(1781510400); };
        return context;
    };
    // Typed in on device A, opened for dispensing on device B, cancelled on A meanwhile.
    const auto id = saveManualWasfatyPrescription(on(devices[0]), {.extNo = "M-1", .idNo = "1012345678", .drugLines = "Amoxicillin × 2"});
    // Device B must see the row that A has just stored, so the devices' copies are made old enough
    // to be read again. This is not repeated after the cancel: B goes on with what it read while
    // the row was open.
    devices.letCopiesAge();
    const auto onB = WasfatyService(on(devices[1])).wasfatyPrescription(id);
    ASSERT_TRUE(onB);
    ASSERT_EQ(onB->drugs.at(0).itemId, item);
    EXPECT_TRUE(WasfatyService(on(devices[0])).cancelWasfatyPrescription(id));
    // Taken before the attempt, as the file already holds the purchase and its stock. The checks
    // afterwards compare with these figures instead of fixed ones.
    const auto invoices = queryInt(direct, "SELECT COUNT(*) FROM invoices");
    const double stock = queryDouble(direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item});
    // Stands for what B's dialog would send: two packs at 12.50 with 15 % VAT, paid in full with
    // 28.75. The prescription's id is what ties the posting to the row and lets it be refused.
    PharmacyDispenseRequest request;
    request.lines = {{item, 2, std::nullopt}};
    request.paidNow = 28.75;
    request.wasfatyId = id;
    request.externalReference = "وصفتي M-1";
    try {
        PharmacyPosting(on(devices[1])).postPharmacyDispense(request);
        ADD_FAILURE() << "a cancelled prescription was dispensed";
    } catch (const StateFailure& e) {
        EXPECT_EQ(e.message(), "الوصفة مغلقة");
    }
    // The refusal leaves nothing half done: no invoice, no dispense and no stock taken, and the
    // row stays cancelled.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM invoices"), invoices);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM pharmacy_dispenses"), 0);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}), stock);
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM ext_prescriptions WHERE id = ?", {id})->toText(), "cancelled");

    // Typed in again it reopens; dispensed on A, a cancel on B leaves it dispensed.
    EXPECT_EQ(saveManualWasfatyPrescription(on(devices[1]), {.extNo = "M-1", .idNo = "1012345678", .drugLines = "Amoxicillin × 2"}), id);
    EXPECT_GT(PharmacyPosting(on(devices[0])).postPharmacyDispense(request).dispenseId, 0);
    // The later cancel finds the row no longer open and returns false instead of overriding the
    // dispense.
    EXPECT_FALSE(WasfatyService(on(devices[1])).cancelWasfatyPrescription(id));
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM ext_prescriptions WHERE id = ?", {id})->toText(), "dispensed");
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}), stock - 2);
}

// The row's buttons still shown (a redraw hides the old ones before they are deleted).
std::vector<QPushButton*> shownRowButtons(QWidget& dialog, const char* name) {
    std::vector<QPushButton*> out;
    // The dialog is usually not on screen in these tests, so the question is whether a button
    // would be visible along with it. The pointers hold until the next redraw, which is why
    // callers collect the buttons again after each click.
    for (QPushButton* b : dialog.findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (b->isVisibleTo(&dialog)) out.push_back(b);
    return out;
}

// First tries each way of choosing an item on a fresh dialog, then gives both rows an item and
// dispenses, to show that the choice is stored with the prescription and still found when the
// report is put together.
TEST(WasfatyTab, ADrugWithoutAnItemIsGivenOneInPlaceAndReportedWithIt) {
    WasfatyTabBook book;
    book.setLink("");
    // "Ibuprofen" names no stock item; "Panadol" finds one by its name only, a suggestion.
    const auto id = saveManualWasfatyPrescription(book.context(), {.extNo = "M-5", .idNo = "1012345678",
                                                                  .drugLines = "Ibuprofen × 2\nPanadol × 1"});
    const auto prescription = *WasfatyService(book.context()).wasfatyPrescription(id);
    ASSERT_EQ(prescription.drugs.size(), 2u);
    ASSERT_FALSE(prescription.drugs[0].itemId);
    const StockDrug amoxicillin = PharmacyService(book.context()).searchStockDrugs("Amoxicillin").at(0);
    const StockDrug panadol = PharmacyService(book.context()).searchStockDrugs("Panadol").at(0);
    const HealthContext pharmacist = book.context(std::set<std::string>{"clinic.pharmacy"});
    // Each dialog starts from the prescription as first read, so choices made in one case do not
    // reach the next. The wait is an expectation around qWaitFor because the QTRY macros return
    // without a value, which a lambda that returns the dialog cannot do.
    const auto openDialog = [&] {
        auto dialog = std::make_unique<DispenseDialog>(pharmacist, prescription,
                                                       WasfatyDispenseLink{WasfatySettings(*book.store.snapshot()), nullptr, &book.store});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 60000));
        return dialog;
    };

    struct Case {
        const char* name;
        std::size_t row;
        std::optional<StockDrug> chosen;
        std::optional<std::int64_t> item;  // the row's item afterwards
        bool suggested;                    // row 1 still waits for its confirmation
        std::size_t codeButtons;           // rows with an item show "رمز SFDA للصنف"
    };
    // Only a row with an item has a code button. At the start that is the Panadol row alone;
    // giving Ibuprofen an item makes it 2. Choosing on the Panadol row itself keeps it at 1 but
    // settles the suggestion, even when the item chosen is the one suggested.
    const Case cases[] = {
        {"closed without a choice", 0, std::nullopt, std::nullopt, true, 1},
        {"a drug without an item", 0, amoxicillin, book.item, true, 2},
        {"a suggestion replaced by a choice", 1, amoxicillin, book.item, false, 1},
        {"a suggestion chosen itself", 1, panadol, book.panadol, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dialog = openDialog();
        int opened = 0;
        // Takes the place of the search dialog. An empty result means that it was closed without a
        // choice, and the row must then stay as it was.
        dialog->pickStockDrug = [&]() -> std::optional<StockDrug> {
            ++opened;
            return c.chosen;
        };
        const auto items = shownRowButtons(*dialog, "dispenseItem");
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->text().toStdString(), "اختر الصنف");
        EXPECT_EQ(shownRowButtons(*dialog, "drugCode").size(), 1u);
        // The click redraws the rows, so the collected buttons are not used again after this; the
        // code buttons are looked up anew below.
        items[c.row]->click();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(dialog->lines().lines()[c.row].itemId, c.item);
        EXPECT_EQ(dialog->state().isSuggested(1), c.suggested);
        EXPECT_EQ(shownRowButtons(*dialog, "drugCode").size(), c.codeButtons);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 60000);
    }

    // Both rows given their items in place: the dispense posts them, and the row keeps the item it was
    // dispensed as, so the report lists both drugs with what was posted.
    const auto dialog = openDialog();
    std::vector<std::string> errors;
    dialog->showError = [&](const std::string& e) { errors.push_back(e); };
    // The hook returns this variable by reference to its current value, so changing it between the
    // clicks gives each row a different drug.
    std::optional<StockDrug> next = amoxicillin;
    dialog->pickStockDrug = [&] { return next; };
    shownRowButtons(*dialog, "dispenseItem")[0]->click();
    next = panadol;
    shownRowButtons(*dialog, "dispenseItem")[1]->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 60000);
    dialog->dispense();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 60000);
    ASSERT_TRUE(dialog->result().has_value()) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(book.status(id), "dispensed");
    // Two packs of Amoxicillin went out for the Ibuprofen row and one of Panadol, each from a
    // stock of ten.
    EXPECT_NEAR(book.stock(book.item), 8, 1e-9);
    EXPECT_NEAR(book.stock(book.panadol), 9, 1e-9);
    const auto stored = *WasfatyService(book.context()).wasfatyPrescription(id);
    EXPECT_EQ(stored.drugs[0].itemId, book.item);
    EXPECT_EQ(stored.drugs[1].itemId, book.panadol);
    // The report is built from the stored row and the posted dispense. Without the item kept on
    // the Ibuprofen row, the Amoxicillin posted for it could not be assigned to that drug. The
    // names are those prescribed, not those of the items.
    const auto reported = PharmacyPosting(book.context()).wasfatyDispensedItems(id, dialog->result()->dispenseId);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].name + " " + formatNumberTrimmed(reported[0].quantity), "Ibuprofen 2");
    EXPECT_EQ(reported[1].name + " " + formatNumberTrimmed(reported[1].quantity), "Panadol 1");
}

// Opens the code dialog twice from the same row, first abandoned and then saved, and looks at the
// item's stored codes after each.
TEST(WasfatyTab, TheRowsDrugCodeButtonEditsTheCodesOfItsItem) {
    WasfatyTabBook book;
    book.setLink("");
    const auto id = saveManualWasfatyPrescription(book.context(), {.extNo = "M-6", .idNo = "1012345678", .drugLines = "Panadol × 1"});
    DispenseDialog dialog(book.context(), *WasfatyService(book.context()).wasfatyPrescription(id),
                          WasfatyDispenseLink{WasfatySettings(*book.store.snapshot()), nullptr, &book.store});
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
    struct Case {
        const char* name;
        bool saved;
        std::string sfda;  // the item's SFDA code afterwards ("" when it has no codes)
    };
    // The abandoned attempt comes first, while Panadol still has no codes, so an empty result
    // afterwards means that nothing was written.
    const Case cases[] = {{"cancelled", false, ""}, {"saved", true, "SF-77"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int shown = 0;
        // Both cases type the same codes into the real dialog's fields. Only the returned answer
        // differs, so it alone decides whether they are stored.
        dialog.runDrugCodeDialog = [&](DrugCodeDialog& codes) {
            ++shown;
            codes.sfdaField()->setText(QStringLiteral("SF-77"));
            codes.gtinField()->setText(QStringLiteral("06287099999991"));
            return c.saved;
        };
        // Collected in each round, because saving may have redrawn the row in between.
        const auto buttons = shownRowButtons(dialog, "drugCode");
        ASSERT_EQ(buttons.size(), 1u);
        buttons[0]->click();
        EXPECT_EQ(shown, 1);
        // The table is polled since the save need not be finished when the click returns. MAX with
        // COALESCE turns an item without a code row into an empty text, so both cases can be
        // compared in the same way.
        QTRY_COMPARE_WITH_TIMEOUT(
            queryScalar(book.file.db(), "SELECT COALESCE(MAX(sfda_code), '') FROM drug_codes WHERE item_id = ?", {book.panadol})->toText(),
            c.sfda, 60000);
    }
    // The codes are the item's: the row itself keeps its item and quantity.
    EXPECT_EQ(dialog.lines().lines()[0].itemId, book.panadol);
    EXPECT_EQ(dialog.lines().lines()[0].quantityText, "1");
}

}  // namespace
}  // namespace tesvar
