// shift-close-shot: the shift close dialog of a demonstration shift, closed, on the 80 mm receipt and on A4,
// in Arabic and in English, into PNG files (offscreen), so the report can be looked at without the program.
//
// Usage: shift-close-shot <folder> [prefix]   (files <prefix>thermal-ar.png, <prefix>a4-ar.png, … -en.png; the whole
// receipt as <prefix>thermal-ar-receipt.png and the whole A4 page as <prefix>a4-ar-page.png)

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/text/translation.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "printing/screens/print_outputs.h"

using namespace tesvar;

namespace {

// The shift is opened under this code and the report frame gets it as its terminal, so both sides
// of the picture name one device.
constexpr const char* kShotDeviceCode = "AB12CD34EF567890ABCD";

// Writes rows straight into the tables under fixed ids 1, 2 and 901 to 903, so the caller must
// empty those rows before each run. The rows hang on the given shift through shift_id, which is
// how they belong to it.
void demonstrationShift(DataGateway& db, std::int64_t shift) {
    db.execute("INSERT INTO item_groups (id, code, name) VALUES (1, 'G1', 'مشروبات'), (2, 'G2', 'حلويات')");
    db.execute("INSERT INTO items (id, code, name, group_id) VALUES (1, 'A', 'قهوة', 1), (2, 'B', 'كعك', 2)");
    db.execute("INSERT INTO accounts (id, code, name, level, category) VALUES (901, '1311', 'الصندوق', 1, 'asset'), "
               "(902, '51', 'مصروفات', 1, 'expense'), (903, '121001', 'زبون', 1, 'asset')");
    // One posted invoice with a single line whose total is the invoice's net. The value execute
    // returns for the insert is used as the invoice's id, so the line must come second.
    const auto sale = [&](const char* kind, double net, const char* method, double paid, std::int64_t item, double qty) {
        const auto id = db.execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, status, net_total, payment_method, paid_amount, shift_id) "
            "VALUES ('S', ?, '2026-03-10', 'posted', ?, ?, ?, ?)",
            {kind, net, method, paid, shift});
        db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, total) VALUES (?, ?, ?, ?)", {id, item, qty, net});
    };
    sale("sale", 103.5, "cash", 103.5, 1, 3);
    sale("sale", 240, "card", 240, 2, 4);
    // A credit sale keeps its full net of 200 but a paid amount of 0, which sets it apart from the
    // cash and card sales.
    sale("sale", 200, "credit", 0, 1, 5);
    // The return is stored with positive amounts; only its kind tells it from a sale.
    sale("sale_return", 23, "cash", 23, 2, 1);
    // Writes a balanced entry: the same amount is debited to one account and credited to the
    // other, and both totals on the header equal it.
    const auto journal = [&](const char* type, std::int64_t dr, std::int64_t cr, double amount) {
        const auto id = db.execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, total_debit, total_credit, shift_id) VALUES ('J', '2026-03-10', ?, ?, ?, ?)",
            {type, amount, amount, shift});
        db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, ?, 0)", {id, dr, amount});
        db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, 0, ?)", {id, cr, amount});
    };
    // Account 901 is debited by the receipt and credited by the payment and the expense, so the
    // three move it by 50 - 30 - 15 = 5.
    journal("receipt", 901, 903, 50);
    journal("payment", 903, 901, 30);
    journal("expense", 902, 901, 15);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: shift-close-shot <folder> [prefix]\n");
        return 2;
    }
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // the next line; afterwards it would have no effect and a display would be needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    const std::string prefix = argc > 2 ? argv[2] : "";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (prefix + "shift-close-shot.db");
    // A database left behind by an interrupted run would bring its old rows along, so the run
    // starts from a new file.
    std::filesystem::remove(file);
    LocalDatabase db(file.string());
    db.open();
    ensureSchema(db);
    // The callback answers true to whatever it is asked, so no question the service puts to it is
    // refused.
    ShiftService service(&db, {}, [](std::string_view) { return true; });
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        for (const char* paper : {"thermal", "a4"}) {
            // Each of the four language and paper rounds starts from emptied tables, because the
            // demonstration rows are inserted again under the same ids.
            db.execute("DELETE FROM pos_shifts");
            // Lines are listed before their headers, and items before their groups, so no row is
            // deleted while one listed later still refers to it.
            for (const char* table : {"journal_lines", "journals", "invoice_lines", "invoices", "items", "item_groups"})
                db.execute(std::string("DELETE FROM ") + table);
            // Only the three demonstration accounts go; any others in the table are left alone.
            db.execute("DELETE FROM accounts WHERE id IN (901, 902, 903)");
            // The device's code names the terminal, as on a real cashier: the longest value of the receipt.
            PosShift shift = service.openShift(kShotDeviceCode, 1, "سالم العتيبي", 500);
            demonstrationShift(db, shift.id);
            ReportFrameSetup setup;
            setup.accent = QColor(0x1D, 0x5F, 0xA8);
            setup.settings = {{"print.shift_paper", paper}, {"company.name", "مؤسسة تسفار للتجارة"}};
            setup.terminal = kShotDeviceCode;
            setup.outputs = defaultPrintOutputs();
            setup.whatsappOn = [] { return true; };
            ShiftCloseDialog dialog(service, shift, setup);
            // The dialog may still be loading once shown. The loop sleeps until events arrive and
            // ends when loading does, so the count is not typed into a half-filled dialog.
            dialog.show();
            while (dialog.loading()) app.processEvents(QEventLoop::WaitForMoreEvents);
            app.processEvents();
            // The count is entered before the first picture, so the -open image shows the dialog
            // filled in but not yet confirmed.
            dialog.countedField()->setText("640");
            app.processEvents();
            const std::string name = prefix + paper + "-" + language;
            dialog.grab().save(QString::fromStdString((folder / (name + "-open.png")).string()));
            // The close must come between the two grabs: the same dialog is pictured before and
            // after it.
            dialog.confirmShiftClose();
            app.processEvents();
            dialog.grab().save(QString::fromStdString((folder / (name + ".png")).string()));
            // The whole receipt, as it prints, beside the dialog that shows part of it.
            if (auto* receipt = dialog.findChild<QWidget*>("report-thermal"))
                receipt->grab().save(QString::fromStdString((folder / (name + "-receipt.png")).string()));
            // findChild gives null when the dialog has no widget of that name, so a page or
            // receipt picture is written only for the report that is there.
            if (auto* page = dialog.findChild<QWidget*>("report-a4"))
                page->grab().save(QString::fromStdString((folder / (name + "-page.png")).string()));
            dialog.close();
        }
    }
    std::filesystem::remove(file);
    return 0;
}
