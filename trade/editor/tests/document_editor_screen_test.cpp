// The editor's screen on a real company file: a sales invoice typed with the scanner field and the keyboard
// only, paid in two methods and saved, then read back as stored; leaving with unsaved work asks first; a
// locked document shows its banner; and each kind opens with its own header fields.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "trade/documents/document_service.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

const QColor kSales(0x1E, 0x6F, 0xB8);

std::unique_ptr<DocumentEditorScreen> makeScreen(EditorBook& book, EditorOpening opening, EditorSession session = {}) {
    auto screen = std::make_unique<DocumentEditorScreen>(&book.db(), book.context(), session, std::move(opening), kSales);
    screen->resize(1280, 720);
    screen->show();
    QApplication::processEvents();
    return screen;
}

std::string shownToast(QWidget* screen) {
    const ToastMessage* t = MessageArea::of(screen)->current();
    return t ? t->text : std::string();
}

void type(QWidget* target, const QString& text) {
    target->setFocus();
    QTest::keyClicks(target, text);
}

TEST(DocumentEditorScreen, ATwentyLineSaleTypedOnTheKeyboardIsSavedAndFound) {
    EditorBook book;
    std::vector<std::int64_t> items;
    for (int i = 0; i < 20; ++i) {
        const std::string code = "I" + std::to_string(i);
        items.push_back(book.item(code, "62810000" + std::to_string(10 + i), 10 + i, 15));
        book.receive(items.back(), 50, 4);
    }
    auto screen = makeScreen(book, EditorOpening{"sale"});
    QLineEdit* entry = screen->itemEntry();
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 20; ++i) {
        type(entry, QString::fromStdString("62810000" + std::to_string(10 + i)));
        QTest::keyClick(entry, Qt::Key_Return);
        QApplication::processEvents();
    }
    ASSERT_EQ(screen->linesTable()->rowCount(), 20);
    // The quantity key on the last line: 3 typed into its number dialog.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* input = dialog->findChild<QLineEdit*>();
        input->selectAll();
        QTest::keyClicks(input, "3");
        QTest::keyClick(input, Qt::Key_Return);
    });
    QTest::keyClick(entry, Qt::Key_F2);
    QApplication::processEvents();
    // The offscreen platform has no window manager to give the window its activation back after the dialog.
    QApplication::setActiveWindow(screen.get());
    EXPECT_DOUBLE_EQ(screen->state().document().lines.back().qty, 3);

    const double net = screen->state().totals().net;
    // Paid in two methods: 100 in cash, the rest by card.
    type(screen->paidField(), "100");
    screen->secondMethodBox()->setFocus();
    QTest::keyClick(screen->secondMethodBox(), Qt::Key_Home);  // "بطاقة", the first entry
    type(screen->secondPaidField(), QString::number(net - 100, 'f', 2));
    EXPECT_NEAR(screen->state().totals().remaining, 0, 0.006);
    QTest::keyClick(screen->secondPaidField(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();

    // Stored, and read back through the trading documents as the documents list will read it.
    ASSERT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1) << shownToast(screen.get());
    const auto id = toIntOrZero(book.rows("SELECT id FROM invoices WHERE kind = 'sale'").front()["id"]);
    auto stored = book.service()->loadTradeDocument(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lines.size(), 20u);
    EXPECT_EQ(stored->doc_no, "1");
    EXPECT_NEAR(documentNetTotal(*stored), net, 0.005);
    const auto payments = book.service()->loadDocumentPayments(id);
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].method, "cash");
    EXPECT_DOUBLE_EQ(payments[0].amount, 100);
    EXPECT_EQ(payments[1].method, "card");
    EXPECT_NEAR(stored->paid_amount, net, 0.006);
    EXPECT_NEAR(book.trialDifference(), 0, 1e-6);
    // The screen is on a new, empty sale.
    EXPECT_EQ(screen->linesTable()->rowCount(), 0);
    EXPECT_FALSE(screen->hasUnsavedChanges());
}

TEST(DocumentEditorScreen, LeavingWithUnsavedLinesAsksAndAFailedSaveKeepsThem) {
    EditorBook book;
    const auto item = book.item("A", "111", 10);  // nothing in stock: the save refuses
    auto screen = makeScreen(book, EditorOpening{"sale"});
    int asked = 0;
    bool answer = false;
    screen->askLeave = [&] {
        ++asked;
        return answer;
    };
    EXPECT_TRUE(screen->confirmLeave());
    screen->save();  // refused without lines: an empty form is still nothing to lose
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked, 0);
    type(screen->itemEntry(), "111");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    type(screen->itemEntry(), "111");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(screen->confirmLeave());
    EXPECT_EQ(asked, 1);
    screen->save();
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_EQ(screen->linesTable()->rowCount(), 2);
    EXPECT_FALSE(screen->confirmLeave());
    book.receive(item, 5, 3);
    screen->save();
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked, 2);
}

TEST(DocumentEditorScreen, SaveAndPrintOpensThePrintDialogOfTheSavedDocument) {
    EditorBook book;
    const auto item = book.item("A", "111", 10);
    book.receive(item, 5, 3);
    // Without a print dialog the screen offers no print buttons.
    auto plain = makeScreen(book, EditorOpening{"sale"});
    EXPECT_EQ(plain->actionButton(EditorAction::saveAndPrint), nullptr);
    EXPECT_EQ(plain->actionButton(EditorAction::print), nullptr);

    std::vector<std::int64_t> printed;
    std::vector<std::pair<std::int64_t, std::string>> sent;
    EditorScreenHooks hooks;
    hooks.printDocument = [&printed](QWidget*, std::int64_t id) { printed.push_back(id); };
    hooks.afterSaleSend = [&sent](QWidget*, std::int64_t id, std::string method) { sent.emplace_back(id, method); };
    auto screen = std::make_unique<DocumentEditorScreen>(&book.db(), book.context(), EditorSession{}, EditorOpening{"sale"},
                                                         kSales, hooks);
    screen->show();
    QApplication::processEvents();
    ASSERT_NE(screen->actionButton(EditorAction::saveAndPrint), nullptr);
    screen->saveAndPrint();  // nothing to save: nothing to print
    EXPECT_TRUE(printed.empty());
    type(screen->itemEntry(), "111");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    screen->saveAndPrint();
    ASSERT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1) << shownToast(screen.get());
    const auto id = toIntOrZero(book.rows("SELECT id FROM invoices WHERE kind = 'sale'").front()["id"]);
    EXPECT_EQ(printed, std::vector<std::int64_t>{id});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, id);
    EXPECT_EQ(sent[0].second, "cash");
}

TEST(DocumentEditorScreen, EachKindOpensWithItsFieldsAndAPostedSaleShowsItsLock) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"zatca.phase", "phase2"}});
    for (const auto& kind : editorDocumentKinds()) {
        auto screen = makeScreen(book, EditorOpening{kind});
        EXPECT_EQ(screen->paymentMethodBox() != nullptr, isTradingKind(kind)) << kind;
        EXPECT_FALSE(screen->lockBanner()->isVisible()) << kind;
        EXPECT_EQ(screen->actionButton(EditorAction::saveAsDraft)->isVisible(), kind == "sale") << kind;
    }
    const auto item = book.item("A", "111", 10);
    book.receive(item, 5, 3);
    TradeDocument sale = doc("sale", {itemLine(item, 1, 10)});
    const auto id = book.service()->saveTradeDocument(sale, std::nullopt);
    auto locked = makeScreen(book, EditorOpening{"sale", id});
    EXPECT_TRUE(locked->lockBanner()->isVisible());
    EXPECT_FALSE(locked->actionButton(EditorAction::save)->isEnabled());
    EXPECT_EQ(locked->linesTable()->rowCount(), 1);
    EXPECT_FALSE(locked->linesTable()->item(0, 3)->flags() & Qt::ItemIsEditable);
}

TEST(DocumentEditorScreen, AReturnOpenedForAnInvoiceTakesItsLinesThroughThePicker) {
    EditorBook book;
    const auto item = book.item("A", "111", 10, 0);
    book.receive(item, 20, 5);
    TradeDocument sale = doc("sale", {itemLine(item, 5, 10)});
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    // The picker opens by itself with the invoice chosen: take the whole document and insert it.
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromStdString(tr("المستند كاملاً"))) b->click();
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromStdString(tr("إدراج في المرتجع"))) {
                EXPECT_TRUE(b->isEnabled());
                b->click();
            }
    });
    answer.start(0);
    auto screen = makeScreen(book, EditorOpening{.kind = "sale_return", .returnOfId = saleId});
    QApplication::processEvents();
    answer.stop();
    ASSERT_TRUE(answered);
    ASSERT_EQ(screen->linesTable()->rowCount(), 1);
    EXPECT_DOUBLE_EQ(screen->state().document().lines[0].qty, 5);
    EXPECT_EQ(screen->state().document().source_doc_id, saleId);
    screen->save();
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ?", {saleId}), 1);
}

// Pictures of a sales invoice in both languages, written when TESVAR_EDITOR_SHOTS names a folder.
TEST(DocumentEditorScreen, PicturesOfASalesInvoice) {
    const char* folder = std::getenv("TESVAR_EDITOR_SHOTS");
    if (!folder) GTEST_SKIP() << "TESVAR_EDITOR_SHOTS not set";
    EditorBook book;
    book.db().execute("UPDATE partners SET name = 'مؤسسة النخبة التجارية' WHERE id = ?", {book.customer()});
    const std::vector<std::tuple<std::string, std::string, double>> goods = {
        {"أرز بسمتي ٥ كغ", "6281001", 42.5}, {"زيت زيتون ١ لتر", "6281002", 31}, {"شاي أخضر ١٠٠ كيس", "6281003", 18.75},
        {"حليب طويل الأجل", "6281004", 6.5}, {"تمر سكري ٣ كغ", "6281005", 55}};
    for (const auto& [name, code, price] : goods) {
        const auto id = book.item(code, code, price);
        book.db().execute("UPDATE items SET name = ? WHERE id = ?", {name, id});
        book.receive(id, 100, price / 2);
    }
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto screen = makeScreen(book, EditorOpening{"sale"});
        screen->state().applyPartner(*screen->state().partners().getPartnerById(book.customer()), false);
        for (const auto& [name, code, price] : goods) screen->state().addScannedCode(code);
        screen->state().setLineQuantity(0, "2");
        screen->state().setDiscountRateText("5");
        screen->state().setPaidText("200");
        screen->refresh();
        QApplication::processEvents();
        std::filesystem::create_directories(folder);
        screen->grab().save(QString::fromStdString(std::string(folder) + "/doc-editor-" + language + ".png"));
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar::testing
