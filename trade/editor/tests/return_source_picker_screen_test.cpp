// The return's source picker as the clerk sees it: a taxed line's price reads with its VAT, in halalas.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <cstdlib>

#include "trade/documents/document_service.h"
#include "trade/editor/screens/return_source_picker.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

TEST(ReturnSourcePicker, ATaxedLinesPriceReadsWithItsVatInHalalas) {
    EditorBook book;
    const auto tea = book.item("T", "333", 25.18, 15);
    book.receive(tea, 10, 1);
    DocumentLine line = itemLine(tea, 2, 25.18, 15, "شاي");
    TradeDocument sale = doc("sale", {line});
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    QWidget host;
    host.resize(900, 640);
    host.show();
    QStringList shown;
    // The picker is modal: it is read and closed from the event loop it runs.
    QTimer::singleShot(0, &host, [&shown] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (const QLabel* label : dialog->findChildren<QLabel*>()) shown << label->text();
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) dialog->grab().save(QString::fromUtf8(dir) + "/return-picker-taxed-price.png");
        dialog->reject();
    });
    EXPECT_FALSE(showReturnSourcePicker(&host, book.db(), "sale_return", std::nullopt, saleId, QColor(0x1E, 0x6F, 0xB8)));
    const QString all = shown.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("السعر 28.96 شامل الضريبة"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("28.957"))) << all.toStdString();
}

}  // namespace
}  // namespace tesvar::testing
