// The pharmacy screen and its dispensing dialog on a real company file: a covered prescription dispensed
// from the dialog (suggested item confirmed first, shares shown, two sales, stock, claim and status in the
// file) with only the pharmacist's right; the over-dispense question that alone sets the acceptance; the
// tabs' lists and the "صرف" buttons by right. Screenshots in both languages when TESVAR_SCREENSHOTS names a
// folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/nphies_settings.h"
#include "health/insurance/nphies/testing/fake_nphies.h"
#include "health/insurance/nphies/visit_insurance.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/screens/dispense_dialog.h"
#include "health/pharmacy/screens/pharmacy_screen.h"
#include "health/pharmacy/screens/wasfaty_rasd_tab.h"
#include "health/testing/health_fixture.h"
#include "trade/documents/document_service.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/pickers.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

// An unset or empty variable ends the call before the widget is touched. The folder must exist
// already, since saving a pixmap creates no folder, and a picture of the same name is replaced.
void pharmacyShot(QWidget& widget, const std::string& name, QSize size = {1000, 640}) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.resize(size);
    widget.show();
    // The events queued by the resize and the show are handled first, so the picture is taken at
    // the new size with its layout done.
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// The direction holds for the whole application and not for one widget, and the language has no
// widget either, so a test that switches to English switches back to Arabic afterwards; the Arabic
// texts compared in these tests depend on it. Widgets for English pictures are built after the
// switch.
void pharmacyLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// One drug at 12.50 with 15 % VAT and ten packs, an insurer with a 20 % co-pay and a covered visit whose
// prescription names the drug by name only.
struct PharmacyScreenBook {
    testing::HealthCompany file;
    std::int64_t item = 0, patient = 0, visit = 0;

    // The purchase needs the chart and warehouse 1, so both come first. Payer, policy, class and
    // coverage are made to give the visit its insurance; the tests reach them through the visit,
    // so their ids are not kept.
    PharmacyScreenBook() {
        file.addStandardChart();
        file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
        // The minimum is 20 and the purchase below brings 10, so the item is under its minimum
        // from the start. The test of the tabs relies on this for its list of low stock.
        item = file.db().execute("INSERT INTO items (code, name, item_type, unit1, tax_rate, min_qty) VALUES ('AMX', 'Amoxil 500', 'stock', 'علبة', 15, 20)");
        file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12.5)", {item});
        file.db().execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (?, 'SF-1', '06287012345679')", {item});
        InventoryContext inventory;
        inventory.ledger = file.context().ledgerContext();
        DocumentService documents(&file.db(), inventory);
        TradeDocument d;
        d.kind = "purchase";
        d.doc_date = "2025-06-01";
        d.warehouse_id = 1;
        DocumentLine l;
        l.item_id = item;
        // Bought through a real purchase document, which adds a row to invoices as well as the
        // stock, so a count of invoices starts at 1 and not at 0.
        l.qty = 10;
        l.price = 5;
        l.unit_name = "علبة";
        l.item_name = "Amoxil 500";
        d.lines = {l};
        documents.saveTradeDocument(d, std::nullopt);
        const auto insurer = file.addPartner("BUPA", "customer", "121");
        const auto payer = file.addPayer({.partnerId = insurer});
        const auto policy = file.addPolicy(payer);
        const auto cls = file.addClass(policy, {.copayPct = 20});
        patient = file.addPatient("F-1");
        const auto coverage = file.addCoverage({.patientId = patient, .payerId = payer, .policyId = policy, .classId = cls});
        visit = file.addVisit(patient, "2025-06-15", coverage);
    }

    // The line holds the name Amoxil and no item, so the dialog has to match it to Amoxil 500 by
    // name and treat the match as a suggestion.
    std::int64_t prescribe(double qty) {
        const auto rx = file.db().execute("INSERT INTO prescriptions (visit_id, rx_no) VALUES (?, 'R-1')", {visit});
        file.db().execute("INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'Amoxil', ?)", {rx, qty});
        return rx;
    }
    double stock() { return queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}); }
    // The table name is joined into the SQL because a name cannot be bound as a parameter, so pass
    // a fixed name written in the test.
    std::int64_t count(const std::string& table) { return toIntOrZero(*queryScalar(file.db(), "SELECT COUNT(*) FROM " + table)); }
};

TEST(PharmacyScreen, ThePharmacistDispensesACoveredPrescriptionFromTheDialog) {
    PharmacyScreenBook book;
    const auto rx = book.prescribe(3);
    // This is the only right given, so the dialog's own lookups, the two sales and the claim must
    // all work with it.
    const HealthContext pharmacist = book.file.context(std::set<std::string>{"clinic.pharmacy"});
    DispenseDialog dialog(pharmacist, rx);
    std::vector<std::string> errors;
    // Errors go into a list, so the test can compare their texts and their number later.
    dialog.showError = [&](const std::string& e) { errors.push_back(e); };
    // The dialog loads its lines and prices them in the background, so the values below are ready
    // only once busy has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
    ASSERT_EQ(dialog.lines().lines().size(), 1u);
    EXPECT_EQ(dialog.lines().lines()[0].itemId, book.item);
    EXPECT_EQ(dialog.lines().lines()[0].quantityText, "3");
    EXPECT_TRUE(dialog.state().isSuggested(0));
    // 3 × 12.50 = 37.50. The insurer's 80 % is 30.00, or 34.50 with VAT; the patient's 20 % is
    // 7.50, or 8.625 with VAT, shown as 8.63. The paid field starts at the patient's full share,
    // so a dispense without editing leaves nothing owing.
    EXPECT_EQ(dialog.payerLabel()->text().toStdString(), "على الشركة: 34.50 (شامل الضريبة)");
    EXPECT_EQ(dialog.patientLabel()->text().toStdString(), "على المريض: 8.63 (شامل الضريبة)");
    EXPECT_EQ(dialog.paidField()->text().toStdString(), "8.63");
    pharmacyLanguage("ar");
    pharmacyShot(dialog, "dispense-dialog-ar", {620, 420});
    pharmacyLanguage("en");
    {
        // A second dialog is built for the English picture and is gone at the end of the block,
        // while the first keeps its state for the steps below.
        DispenseDialog english(pharmacist, rx);
        QTRY_VERIFY_WITH_TIMEOUT(!english.busy(), 60000);
        pharmacyShot(english, "dispense-dialog-en", {620, 420});
    }
    pharmacyLanguage("ar");

    // A name-matched item waits for its confirmation; nothing is written.
    const std::string before = book.file.dump();
    // Checked without a wait: the refusal comes before background work starts, so busy is false
    // and the error is in the list as soon as the call returns.
    dialog.dispense();
    EXPECT_EQ(errors, std::vector<std::string>{"أكّد الصنف المقترح قبل الصرف"});
    EXPECT_FALSE(dialog.busy());
    EXPECT_EQ(book.file.dump(), before);

    dialog.confirmSuggestion(0);
    bool asked = false;
    // The assignment is also the answer: it records the question and returns yes. A question would
    // therefore not stop the dispense, and the flag alone shows that none was asked, since 3 of 3
    // is not above what is left.
    dialog.ask = [&](const std::string&) { return asked = true; };
    dialog.dispense();
    // The wait ends on a result or on the end of the work, so a failed dispense is reported by the
    // next line with its error and not by a timeout. The list already holds the earlier refusal,
    // hence the test for more than one entry.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.result().has_value() || !dialog.busy(), 60000);
    ASSERT_TRUE(dialog.result().has_value()) << (errors.size() > 1 ? errors.back() : "");
    EXPECT_FALSE(asked);
    const auto& r = *dialog.result();
    ASSERT_TRUE(r.patientInvoiceId && r.payerInvoiceId && r.claimId);
    EXPECT_EQ(book.count("invoices"), 3);  // the purchase and the two sales
    EXPECT_EQ(queryScalar(book.file.db(), "SELECT status FROM prescriptions WHERE id = ?", {rx})->toText(), "dispensed");
    EXPECT_NEAR(book.stock(), 7, 1e-9);
    const Row claim = book.file.db().query("SELECT total, vat FROM claims WHERE id = ?", {*r.claimId}).front();
    EXPECT_DOUBLE_EQ(toDoubleOrZero(claim["total"]), 30);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(claim["vat"]), 4.5);
    EXPECT_NEAR(queryDouble(book.file.db(), "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines"), 0, 1e-6);
}

// A prescribed drug that no stock item carries is named over the lines before «صرف» refuses it, and the
// stock picker offers «صنف جديد»: the item made from the typed name becomes the line's item. An item card
// closed without saving changes nothing.
TEST(PharmacyScreen, ADrugWithoutAStockItemIsNamedAndItsItemSetUpFromThePicker) {
    struct Case {
        const char* what;
        bool saved;
    };
    // Both cases take the same steps and differ in what newStockItem returns below: an item, or
    // nothing when the card is closed.
    for (const Case& c : {Case{"the new item is saved", true}, Case{"the item card is closed", false}}) {
        SCOPED_TRACE(c.what);
        PharmacyScreenBook book;
        const auto rx = book.file.db().execute("INSERT INTO prescriptions (visit_id, rx_no) VALUES (?, 'R-2')", {book.visit});
        book.file.db().execute("INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'Ceftriaxone 1g', 2)", {rx});
        DispenseDialog dialog(book.file.context(), rx);
        std::vector<std::string> errors;
        dialog.showError = [&](const std::string& e) { errors.push_back(e); };
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        ASSERT_EQ(dialog.lines().lines().size(), 1u);
        // The rest of the test rests on this: had a stock item matched the name, there would be no
        // missing item to report or to create.
        ASSERT_FALSE(dialog.lines().lines()[0].itemId) << "no stock item carries the drug";
        ASSERT_NE(dialog.missingItemsNote(), nullptr);
        EXPECT_FALSE(dialog.missingItemsNote()->isHidden()) << "the missing stock item is said before «صرف»";
        EXPECT_NE(dialog.missingItemsNote()->text().toStdString().find("لا صنف في المخزون لهذا الدواء بعد: Ceftriaxone 1g"),
                  std::string::npos)
            << dialog.missingItemsNote()->text().toStdString();
        pharmacyLanguage("ar");
        // Both cases show the same dialog at this point, so one picture is enough.
        if (c.saved) pharmacyShot(dialog, "dispense-missing-item-ar", {620, 420});

        bool offered = false;
        // Takes the place of running the picker for a user. The picker is shown without blocking,
        // and the lambda types the drug's name, waits for the list and presses the button for a
        // new item. A picker without that button ends it early, and the check on offered then
        // reports it.
        dialog.runStockPicker = [&](SearchPickerDialog& picker) {
            picker.show();
            offered = picker.newButton() != nullptr;
            if (!offered) return;
            EXPECT_EQ(picker.newButton()->text().toStdString(), "+ " + tr("صنف جديد"));
            // Each search runs on a worker over this file: wait for it, as a user sees its list, before going on.
            QTRY_VERIFY_WITH_TIMEOUT(!picker.state().loading(), 60000);
            // This text has to reach newStockItem as the name of the new item, which the
            // comparison with typed checks later.
            picker.searchInput()->setText(QStringLiteral("Ceftriaxone 1g"));
            QTRY_VERIFY_WITH_TIMEOUT(!picker.state().loading(), 60000);
            picker.newButton()->click();
            picker.close();
        };
        std::string typed;
        // Takes the place of the item card. Returning nullopt means that it was closed without
        // saving. Otherwise the item is really inserted under the typed name, so the id handed
        // back exists in the file, and the code CEF lets the test find it afterwards.
        dialog.newStockItem = [&](const std::string& text) -> std::optional<StockDrug> {
            typed = text;
            if (!c.saved) return std::nullopt;
            const std::int64_t id = book.file.db().execute(
                "INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES ('CEF', ?, 'stock', 'علبة', 15)", {text});
            return StockDrug{id, "CEF", text, std::nullopt, 0};
        };
        // Starts both replacements above for the first line; the wait covers the background work
        // that may follow a changed item.
        dialog.pickDispenseItem(0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        EXPECT_TRUE(offered) << "the stock picker offers a new item";
        EXPECT_EQ(typed, "Ceftriaxone 1g");
        // COALESCE gives 0 when no such item was made, so both cases can compare a plain number.
        const std::int64_t made = queryInt(book.file.db(), "SELECT COALESCE(MAX(id), 0) FROM items WHERE code = 'CEF'");
        if (c.saved) {
            ASSERT_GT(made, 0);
            EXPECT_EQ(dialog.lines().lines()[0].itemId, std::optional<std::int64_t>(made));
            EXPECT_TRUE(dialog.missingItemsNote()->isHidden()) << "every line has its item now";
        } else {
            EXPECT_EQ(made, 0);
            EXPECT_FALSE(dialog.lines().lines()[0].itemId);
            EXPECT_FALSE(dialog.missingItemsNote()->isHidden());
            // The line still has no item, so the dispense is refused. The list holds this one
            // error, which shows that closing the card raised none of its own.
            dialog.dispense();
            EXPECT_EQ(errors, std::vector<std::string>{"اختر الصنف من المخزون لكل سطر"});
        }
    }
}

TEST(PharmacyScreen, OnlyAYesToTheQuestionDispensesAboveWhatIsLeft) {
    struct Case {
        bool answer;
        bool posted;
    };
    // The line has 2, the dialog asks for 3 and 10 packs are in stock, so it is the prescription
    // and not the stock that limits the quantity.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.answer);
        PharmacyScreenBook book;
        const auto rx = book.prescribe(2);
        DispenseDialog dialog(book.file.context(), rx);
        std::vector<std::string> errors;
        dialog.showError = [&](const std::string& e) { errors.push_back(e); };
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        // Confirmed first, since an open suggestion would refuse the dispense before the question
        // about the quantity is reached.
        dialog.confirmSuggestion(0);
        dialog.setQuantity(0, "3");
        // The changed quantity may be priced again in the background, so the test waits for that
        // before it takes the dump and presses dispense.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        std::vector<std::string> questions;
        // Each question is kept, so the comparison below also proves that it is asked once and
        // names the 2 that are left, whichever answer follows.
        dialog.ask = [&](const std::string& q) {
            questions.push_back(q);
            return c.answer;
        };
        const std::string before = book.file.dump();
        dialog.dispense();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        EXPECT_EQ(questions, std::vector<std::string>{"الكمية أكبر من المتبقّي في الوصفة (2) — صرفٌ زائد؟"});
        EXPECT_EQ(dialog.result().has_value(), c.posted) << (errors.empty() ? "" : errors.back());
        if (c.posted) {
            // A yes hands out all 3 packs, one more than prescribed, and 10 − 3 leaves 7. After a
            // no the file has to be identical to the dump.
            EXPECT_NEAR(book.stock(), 7, 1e-9);
        } else {
            EXPECT_EQ(book.file.dump(), before);
        }
    }
}

TEST(PharmacyScreen, TabsListTheFileAndOfferDispensingByRight) {
    PharmacyScreenBook book;
    const auto rx = book.prescribe(3);
    // A prescription dispensed in part is still open, so the list must show it and offer the rest.
    book.file.db().execute("UPDATE prescriptions SET status = 'partial' WHERE id = ?", {rx});
    struct Case {
        std::optional<std::set<std::string>> rights;
        int dispenseButtons;
        bool externalSale;
    };
    // The first pass sets no list of rights, the second holds clinic.view alone. Both see the
    // prescription, but the second gets no dispense button in the list and a disabled button for
    // the external sale.
    for (const Case& c : {Case{std::nullopt, 1, true}, Case{std::set<std::string>{"clinic.view"}, 0, false}}) {
        PharmacyScreen screen(book.file.context(c.rights));
        std::vector<std::optional<std::int64_t>> opened;
        // Records what the screen asks to open and returns false without showing a dialog, so the
        // clicks below write nothing to the file.
        screen.openDispense = [&](std::optional<std::int64_t> id) {
            opened.push_back(id);
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
        ASSERT_EQ(screen.tabs()->count(), 5);
        EXPECT_EQ(screen.tabs()->tabText(1).toStdString(), "بيع خارجي");
        ASSERT_EQ(screen.prescriptions().size(), 1u);
        // Found by object name and not by label, so the count does not depend on the language.
        const auto buttons = screen.findChildren<QPushButton*>(QStringLiteral("dispenseRx"));
        EXPECT_EQ(static_cast<int>(buttons.size()), c.dispenseButtons);
        // Unlike the buttons in the list, this one exists for both users and is merely disabled
        // without the right, so its absence would be an error in either case.
        auto* sale = screen.findChild<QPushButton*>(QStringLiteral("externalSale"));
        ASSERT_TRUE(sale);
        EXPECT_EQ(sale->isEnabled(), c.externalSale);
        if (!buttons.empty()) {
            buttons.front()->click();
            sale->click();
            // The list button passes the id of its prescription and the external sale passes
            // nullopt, so a missing id is what marks a sale without a prescription.
            EXPECT_EQ(opened, (std::vector<std::optional<std::int64_t>>{rx, std::nullopt}));
        }
        // The 10 packs in stock are under the minimum of 20. Nothing has been dispensed, so the
        // log checked below is empty.
        ASSERT_EQ(screen.belowMinimum().size(), 1u);
        EXPECT_EQ(screen.belowMinimum()[0].text("code"), "AMX");
        EXPECT_TRUE(screen.dispenses().empty());
        if (!c.rights) {
            pharmacyLanguage("ar");
            pharmacyShot(screen, "pharmacy-rx-ar");
            screen.tabs()->setCurrentIndex(2);
            pharmacyShot(screen, "pharmacy-alerts-ar");
            pharmacyLanguage("en");
            PharmacyScreen english(book.file.context());
            english.openDispense = [](std::optional<std::int64_t>) { return false; };
            QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
            pharmacyShot(english, "pharmacy-rx-en");
            english.tabs()->setCurrentIndex(1);
            pharmacyShot(english, "pharmacy-sale-en");
            pharmacyLanguage("ar");
        }
    }
}

TEST(PharmacyScreen, TheRasdExportWritesAPrivateFileAndMarksOnlyWhatItWrote) {
    PharmacyScreenBook book;
    // The store writes the event before the tab is built, so the tab finds one pending event when
    // it first loads.
    RasdStore rasd(book.file.context());
    const DrugPack pack{"06287012345679", "SN-1", std::string("LOT1"), std::string("2027-01-31")};
    rasd.recordRasdEvent("receive", pack, book.item, std::nullopt, "test");
    WasfatyRasdTab tab(book.file.context());
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    ASSERT_EQ(tab.pending().size(), 1u);
    EXPECT_TRUE(tab.exportButton()->isEnabled());

    // A cancelled save changes nothing.
    const std::string before = book.file.dump();
    // An empty optional is how a cancelled file choice arrives. The number of running tasks is
    // checked without a wait, because a cancelled export must not start one.
    tab.askPath = [](QWidget*, const std::string&) { return std::optional<std::string>(); };
    tab.exportPending();
    EXPECT_EQ(tab.running(), 0);
    EXPECT_EQ(book.file.dump(), before);

    // An event recorded after the list was read is not in the file and stays pending.
    rasd.recordRasdEvent("dispense", pack, book.item, std::nullopt, "test");
    testing::TempFolder folder;
    const std::filesystem::path target = folder.path() / "rasd.xlsx";
    // The proposed name carries the day given by the context's clock. The test answers with a path
    // in its own temporary folder.
    tab.askPath = [&](QWidget*, const std::string& name) {
        EXPECT_EQ(name, "rasd-" + book.file.context().today() + ".xlsx");
        return std::optional<std::string>(target.string());
    };
    tab.exportPending();
    // Waiting for the work to end and for one pending event would not be enough: the list read
    // before the export also holds one, the receive event. The event's kind shows that the list
    // was read again after the export and now holds the later dispense.
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && tab.pending().size() == 1u && tab.pending()[0].event == "dispense", 60000);
    ASSERT_TRUE(std::filesystem::exists(target));
    // The mask leaves the permission bits alone, and equality means read and write for the owner
    // and nothing for the group or others.
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The receive event is the one marked. Marking whatever is pending at the end of the export,
    // and not what was written to the file, would give 2.
    EXPECT_EQ(toIntOrZero(*queryScalar(book.file.db(), "SELECT COUNT(*) FROM rasd_events WHERE status = 'exported'")), 1);
    pharmacyLanguage("ar");
    pharmacyShot(tab, "wasfaty-rasd-ar", {900, 500});
    pharmacyLanguage("en");
    {
        WasfatyRasdTab english(book.file.context());
        QTRY_VERIFY_WITH_TIMEOUT(english.running() == 0, 60000);
        pharmacyShot(english, "wasfaty-rasd-en", {900, 500});
    }
    pharmacyLanguage("ar");
}

// An insured dispensing of a drug that needs approval, on a payer reached through the exchange, and a cash
// dispensing of the same drug; the facility's NPHIES settings point at a fake exchange on loopback.
struct DispenseApprovalBook {
    testing::TempFolder folder;
    testing::HealthCompany file;
    std::int64_t patient = 0, coverage = 0, insured = 0, cash = 0;

    DispenseApprovalBook() {
        // The clock stands on the day of both dispensings and inside the coverage, which runs
        // through 2024, so the patient is insured when the request is made.
        file.setNow("2024-05-17 12:00:00");
        for (const auto& [k, v] : std::map<std::string, std::string>{{"nphies.provider_id", "10000"},
                                                                     {"nphies.provider_name", "Dar Al Shifa Clinic"},
                                                                     {"nphies.base_url", "https://dar-alshifa.example/fhir"},
                                                                     {"nphies.practice_code", "08.00"}})
            file.setSetting(k, v);
        DataGateway& db = file.db();
        // The gateway value marks this payer as one reached through the exchange, and the NPHIES
        // id beside it identifies the payer there.
        const std::int64_t payer = db.execute("INSERT INTO payers (code, name, name_en, nphies_id, gateway) VALUES ('B1', 'بوبا "
                                              "العربية', 'Bupa Arabia', '7000001', 'nphies')");
        const std::int64_t policy = file.addPolicy(payer, "P-100");
        const std::int64_t klass = file.addClass(policy, {.name = "Gold"});
        patient = db.execute(
            "INSERT INTO patients (file_no, name, name_en, id_type, id_no, gender, birth_date) VALUES "
            "('F-1', 'أحمد علي سالم', 'Ahmad Ali Saleh', 'iqama', '2123456789', 'male', '1985-03-02')");
        coverage = db.execute(
            "INSERT INTO patient_coverages (patient_id, payer_id, policy_id, class_id, member_no, start_date, expiry_date) "
            "VALUES (?, ?, ?, ?, 'M-3001', '2024-01-01', '2024-12-31')",
            {patient, payer, policy, klass});
        const std::int64_t drug = db.execute("INSERT INTO items (code, name) VALUES ('AMX', 'Amoxicillin 500 mg')");
        // The needs_auth flag on the drug is what makes an insured dispensing of it offer the
        // approval request.
        db.execute("INSERT INTO drug_codes (item_id, sfda_code, gtin, needs_auth) VALUES (?, '0412-220-03', '06285101000249', 1)",
                   {drug});
        // The catalogue row ties the drug to a service with the same SFDA code and a price of 30
        // without VAT. The dispensing lines below use that price too: 3 × 30 = 90, which is the
        // benefit the fake exchange approves.
        db.execute("INSERT INTO service_catalog (code, name, std_system, std_code, price, vat_rate, item_id) VALUES ('SRV-AMX', "
                   "'Amoxicillin 500 mg', 'sfda', '0412-220-03', 30, 0, ?)",
                   {drug});
        insured = db.execute(
            "INSERT INTO pharmacy_dispenses (dispense_no, patient_id, coverage_id, dispense_date) VALUES ('PH1', ?, ?, '2024-05-17')",
            {patient, coverage});
        // Same patient and same drug but no coverage, so the missing insurance is what explains
        // why this dispensing gets no request button.
        cash = db.execute("INSERT INTO pharmacy_dispenses (dispense_no, patient_id, dispense_date) VALUES ('PH2', ?, '2024-05-17')",
                          {patient});
        for (const std::int64_t d : {insured, cash})
            db.execute("INSERT INTO pharmacy_dispense_lines (dispense_id, item_id, qty, unit_price, gross) VALUES (?, ?, 3, 30, 90)",
                       {d, drug});
    }

    // Call this after the fake has started, since its address is written to the file's settings.
    // The address and the certificate paths are stored in the file, while the authority file, the
    // time limits and the key's password go into the returned options. The limits are wide, so a
    // slow machine is not mistaken for a failed connection.
    NphiesExchangeOptions pointAt(const testing::FakeNphies& fake, const testing::FacilityCertificates& certs) {
        file.setSetting("nphies.endpoint", fake.url());
        file.setSetting("nphies.cert_path", certs.certFile);
        file.setSetting("nphies.key_path", certs.keyFile);
        NphiesExchangeOptions o;
        o.transport.caFile = fake.caFile();
        o.transport.connectTimeout = std::chrono::milliseconds(60000);
        o.transport.totalTimeout = std::chrono::milliseconds(120000);
        // The password reaches the exchange code through this map and not through the process
        // environment. It has to be the one the certificates were made with, or the key cannot be
        // opened.
        o.environment = EnvironmentMap{{kNphiesKeyPasswordVariable, "s3cret-pass"}};
        return o;
    }

    // Puts the requests into one text, oldest first, each as number, status and payer reference
    // with colons between. IFNULL replaces a missing reference, so a draft ends in an empty part,
    // as in PA2:draft:
    std::string requests() {
        std::string out;
        for (const Row& r : file.db().query("SELECT auth_no, status, IFNULL(payer_ref, '') AS ref FROM prior_auths ORDER BY id"))
            out += (out.empty() ? "" : ",") + r.text("auth_no") + ":" + r.text("status") + ":" + r.text("ref");
        return out;
    }
};

// Reading empties the area: each text is copied before advance moves on, until no toast is
// current. A second call therefore returns what was shown since the first, which lets the test
// below check one press at a time.
std::vector<std::string> pharmacyToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// The dispensing log offers "طلب موافقة" on an insured dispensing of a drug that needs approval, to a holder of
// the right alone; the request reaches the fake exchange and shows the payer's answer, a second press is
// refused with the first request's number, and an error reply is shown as not accepted.
TEST(PharmacyScreen, TheDispensingLogAsksForThePharmacyPriorAuthorisation) {
    DispenseApprovalBook book;
    const auto certs = testing::makeFacilityCertificates(book.folder.path(), "s3cret-pass");
    testing::FakeNphies fake(book.folder.path(), testing::FakeNphies::Mode::direct, certs);
    const NphiesExchangeOptions options = book.pointAt(fake, certs);
    // The fake approves the full 90 and gives the reference AUTH-70, which has to appear as the
    // payer reference of each approved request.
    fake.setClaimResponse({.adjudication = "approved", .benefit = 90, .identifier = std::nullopt, .preAuthRef = "AUTH-70"});
    const auto logButtons = [&](PharmacyScreen& screen) {
        screen.setNphiesOptions(options);
        // May 2024 holds both dispensings. The exchange options are set before the log is loaded,
        // so they are in place before a request button can be pressed.
        screen.setLogPeriod("2024-05-01", "2024-05-31");
        // The wait macro leaves its function with a plain return when the time runs out, which
        // does not compile in a lambda that returns the buttons. The inner lambda returns nothing
        // and takes that return.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000); }();
        return screen.findChildren<QPushButton*>(QStringLiteral("dispensePriorAuth"));
    };

    // Without ins.prior_auth the pharmacist sees the log but no request button.
    PharmacyScreen pharmacist(book.file.context(std::set<std::string>{"clinic.pharmacy", "clinic.view"}));
    pharmacist.openDispense = [](std::optional<std::int64_t>) { return false; };
    EXPECT_TRUE(logButtons(pharmacist).empty());
    // Both dispensings are in the log, so the missing button is due to the missing right and not
    // to an empty list.
    ASSERT_EQ(pharmacist.dispenses().size(), 2u);

    PharmacyScreen screen(book.file.context());
    screen.openDispense = [](std::optional<std::int64_t>) { return false; };
    auto buttons = logButtons(screen);
    ASSERT_EQ(buttons.size(), 1u) << "the cash dispensing asks for nothing";
    EXPECT_EQ(buttons.front()->text().toStdString(), "طلب موافقة");
    screen.tabs()->setCurrentIndex(3);
    pharmacyLanguage("ar");
    pharmacyShot(screen, "pharmacy-log-prior-auth-ar");
    buttons.front()->click();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(pharmacyToasts(&screen), (std::vector<std::string>{"وافقت الشركة على الطلب"}));
    EXPECT_EQ(book.requests(), "PA1:approved:AUTH-70");
    // One press sends one message. Its event and its empty list of problems are checked next, so a
    // malformed request cannot pass just because the fake approves it.
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests().front().event, "priorauth-request");
    EXPECT_TRUE(fake.requests().front().problems.empty());

    // Asked already: refused with the request's number, nothing sent again.
    buttons = screen.findChildren<QPushButton*>(QStringLiteral("dispensePriorAuth"));
    ASSERT_EQ(buttons.size(), 1u);
    buttons.front()->click();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(pharmacyToasts(&screen), (std::vector<std::string>{std::string(kDispenseAlreadyRequested) + "PA1"}));
    // The request's number is joined to a fixed text, so the translation has to work on the text
    // with PA1 at its end and not on the fixed part alone.
    EXPECT_EQ(translateToEnglish(std::string(kDispenseAlreadyRequested) + "PA1"), "Approval for this dispensing was requested before — PA1");
    EXPECT_EQ(translateToEnglish("وافقت الشركة على الطلب"), "The insurer approved the request");
    // Still the one message from the first press: the refusal is decided from the file before
    // anything is sent.
    EXPECT_EQ(fake.requests().size(), 1u);

    // An error reply: shown as not accepted, the request stays a draft, and the next press sends that draft again.
    book.file.db().execute("UPDATE prior_auths SET status = 'rejected'");
    // PA1 has just been set to rejected and so no longer stands in the way of a new request. The
    // next press makes PA2, and the error reply leaves it a draft without a reference.
    fake.setFailure(testing::FakeNphiesFailure::fatalError);
    // The button is looked up again for each press, because the log may have been rebuilt after
    // the last request and an earlier pointer could then lead to a deleted button.
    screen.findChildren<QPushButton*>(QStringLiteral("dispensePriorAuth")).front()->click();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(pharmacyToasts(&screen), (std::vector<std::string>{"لم يُقبل الطلب — GE-00005 Unable to resolve a reference"}));
    EXPECT_EQ(book.requests(), "PA1:rejected:AUTH-70,PA2:draft:");
    fake.setFailure(testing::FakeNphiesFailure::none);
    screen.findChildren<QPushButton*>(QStringLiteral("dispensePriorAuth")).front()->click();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(pharmacyToasts(&screen), (std::vector<std::string>{"وافقت الشركة على الطلب"}));
    EXPECT_EQ(book.requests(), "PA1:rejected:AUTH-70,PA2:approved:AUTH-70") << "the draft sent again, not a third request";
    // Three messages in all: the approved one, the one answered with an error and the draft sent
    // again. The press that was refused added none.
    EXPECT_EQ(fake.requests().size(), 3u);

    // No connection: the error shows and nothing is marked sent.
    book.file.setSetting("nphies.endpoint", "https://127.0.0.1:1/$process-message");
    // With both requests rejected, the next press has to make a third one. The screen stays open
    // while the endpoint changes in the settings, so the address must be read anew for the
    // request.
    book.file.db().execute("UPDATE prior_auths SET status = 'rejected'");
    screen.findChildren<QPushButton*>(QStringLiteral("dispensePriorAuth")).front()->click();
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    const auto toasts = pharmacyToasts(&screen);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_NE(toasts.front().find(kNphiesNoConnection), std::string::npos) << toasts.front();
    // PA3 was stored before the sending was tried, so it remains as a draft without a reference
    // when the connection fails, and the two earlier requests keep their state.
    EXPECT_EQ(book.requests(), "PA1:rejected:AUTH-70,PA2:rejected:AUTH-70,PA3:draft:");
}

}  // namespace
}  // namespace tesvar
