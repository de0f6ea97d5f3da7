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
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/screens/dispense_dialog.h"
#include "health/pharmacy/screens/pharmacy_screen.h"
#include "health/pharmacy/screens/wasfaty_rasd_tab.h"
#include "health/testing/health_fixture.h"
#include "trade/documents/document_service.h"

namespace tesvar {
namespace {

void pharmacyShot(QWidget& widget, const std::string& name, QSize size = {1000, 640}) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

void pharmacyLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// One drug at 12.50 with 15 % VAT and ten packs, an insurer with a 20 % co-pay and a covered visit whose
// prescription names the drug by name only.
struct PharmacyScreenBook {
    testing::HealthCompany file;
    std::int64_t item = 0, patient = 0, visit = 0;

    PharmacyScreenBook() {
        file.addStandardChart();
        file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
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

    std::int64_t prescribe(double qty) {
        const auto rx = file.db().execute("INSERT INTO prescriptions (visit_id, rx_no) VALUES (?, 'R-1')", {visit});
        file.db().execute("INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'Amoxil', ?)", {rx, qty});
        return rx;
    }
    double stock() { return queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}); }
    std::int64_t count(const std::string& table) { return toIntOrZero(*queryScalar(file.db(), "SELECT COUNT(*) FROM " + table)); }
};

TEST(PharmacyScreen, ThePharmacistDispensesACoveredPrescriptionFromTheDialog) {
    PharmacyScreenBook book;
    const auto rx = book.prescribe(3);
    const HealthContext pharmacist = book.file.context(std::set<std::string>{"clinic.pharmacy"});
    DispenseDialog dialog(pharmacist, rx);
    std::vector<std::string> errors;
    dialog.showError = [&](const std::string& e) { errors.push_back(e); };
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
    ASSERT_EQ(dialog.lines().lines().size(), 1u);
    EXPECT_EQ(dialog.lines().lines()[0].itemId, book.item);
    EXPECT_EQ(dialog.lines().lines()[0].quantityText, "3");
    EXPECT_TRUE(dialog.state().isSuggested(0));
    EXPECT_EQ(dialog.payerLabel()->text().toStdString(), "على الشركة: 34.50 (شامل الضريبة)");
    EXPECT_EQ(dialog.patientLabel()->text().toStdString(), "على المريض: 8.63 (شامل الضريبة)");
    EXPECT_EQ(dialog.paidField()->text().toStdString(), "8.63");
    pharmacyLanguage("ar");
    pharmacyShot(dialog, "dispense-dialog-ar", {620, 420});
    pharmacyLanguage("en");
    {
        DispenseDialog english(pharmacist, rx);
        QTRY_VERIFY_WITH_TIMEOUT(!english.busy(), 60000);
        pharmacyShot(english, "dispense-dialog-en", {620, 420});
    }
    pharmacyLanguage("ar");

    // A name-matched item waits for its confirmation; nothing is written.
    const std::string before = book.file.dump();
    dialog.dispense();
    EXPECT_EQ(errors, std::vector<std::string>{"أكّد الصنف المقترح قبل الصرف"});
    EXPECT_FALSE(dialog.busy());
    EXPECT_EQ(book.file.dump(), before);

    dialog.confirmSuggestion(0);
    bool asked = false;
    dialog.ask = [&](const std::string&) { return asked = true; };
    dialog.dispense();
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

TEST(PharmacyScreen, OnlyAYesToTheQuestionDispensesAboveWhatIsLeft) {
    struct Case {
        bool answer;
        bool posted;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.answer);
        PharmacyScreenBook book;
        const auto rx = book.prescribe(2);
        DispenseDialog dialog(book.file.context(), rx);
        std::vector<std::string> errors;
        dialog.showError = [&](const std::string& e) { errors.push_back(e); };
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        dialog.confirmSuggestion(0);
        dialog.setQuantity(0, "3");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 60000);
        std::vector<std::string> questions;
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
            EXPECT_NEAR(book.stock(), 7, 1e-9);
        } else {
            EXPECT_EQ(book.file.dump(), before);
        }
    }
}

TEST(PharmacyScreen, TabsListTheFileAndOfferDispensingByRight) {
    PharmacyScreenBook book;
    const auto rx = book.prescribe(3);
    book.file.db().execute("UPDATE prescriptions SET status = 'partial' WHERE id = ?", {rx});
    struct Case {
        std::optional<std::set<std::string>> rights;
        int dispenseButtons;
        bool externalSale;
    };
    for (const Case& c : {Case{std::nullopt, 1, true}, Case{std::set<std::string>{"clinic.view"}, 0, false}}) {
        PharmacyScreen screen(book.file.context(c.rights));
        std::vector<std::optional<std::int64_t>> opened;
        screen.openDispense = [&](std::optional<std::int64_t> id) {
            opened.push_back(id);
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
        ASSERT_EQ(screen.tabs()->count(), 5);
        EXPECT_EQ(screen.tabs()->tabText(1).toStdString(), "بيع خارجي");
        ASSERT_EQ(screen.prescriptions().size(), 1u);
        const auto buttons = screen.findChildren<QPushButton*>(QStringLiteral("dispenseRx"));
        EXPECT_EQ(static_cast<int>(buttons.size()), c.dispenseButtons);
        auto* sale = screen.findChild<QPushButton*>(QStringLiteral("externalSale"));
        ASSERT_TRUE(sale);
        EXPECT_EQ(sale->isEnabled(), c.externalSale);
        if (!buttons.empty()) {
            buttons.front()->click();
            sale->click();
            EXPECT_EQ(opened, (std::vector<std::optional<std::int64_t>>{rx, std::nullopt}));
        }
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
    RasdStore rasd(book.file.context());
    const DrugPack pack{"06287012345679", "SN-1", std::string("LOT1"), std::string("2027-01-31")};
    rasd.recordRasdEvent("receive", pack, book.item, std::nullopt, "test");
    WasfatyRasdTab tab(book.file.context());
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    ASSERT_EQ(tab.pending().size(), 1u);
    EXPECT_TRUE(tab.exportButton()->isEnabled());

    // A cancelled save changes nothing.
    const std::string before = book.file.dump();
    tab.askPath = [](QWidget*, const std::string&) { return std::optional<std::string>(); };
    tab.exportPending();
    EXPECT_EQ(tab.running(), 0);
    EXPECT_EQ(book.file.dump(), before);

    // An event recorded after the list was read is not in the file and stays pending.
    rasd.recordRasdEvent("dispense", pack, book.item, std::nullopt, "test");
    testing::TempFolder folder;
    const std::filesystem::path target = folder.path() / "rasd.xlsx";
    tab.askPath = [&](QWidget*, const std::string& name) {
        EXPECT_EQ(name, "rasd-" + book.file.context().today() + ".xlsx");
        return std::optional<std::string>(target.string());
    };
    tab.exportPending();
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && tab.pending().size() == 1u && tab.pending()[0].event == "dispense", 60000);
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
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

}  // namespace
}  // namespace tesvar
