#include "health/insurance/screens/json_message_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

QDialog* showJsonMessageDialog(QWidget* context, const std::string& title, const nlohmann::ordered_json& value) {
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(qs(title));
    auto* outer = new QVBoxLayout(dialog);
    // A remote reply is outside input: shown as plain text, never as rich text.
    const QString text = qs(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    auto* body = new QLabel(text);
    body->setObjectName(QStringLiteral("jsonText"));
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setLayoutDirection(Qt::LeftToRight);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    body->setFont(mono);
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setLayoutDirection(Qt::LeftToRight);
    scroll->setFixedSize(720, 520);
    outer->addWidget(scroll);
    auto* row = new QHBoxLayout;
    auto* copy = new QPushButton(kitIcon("clipboard-text"), trq("نسخ"));
    setButtonRole(copy, ButtonRole::secondary);
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, text] {
        QApplication::clipboard()->setText(text);
        showToast(dialog, "نُسخت الرسالة");
    });
    auto* close = new QPushButton(trq("إغلاق"));
    setButtonRole(close, ButtonRole::primary);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addStretch();
    row->addWidget(copy);
    row->addWidget(close);
    outer->addLayout(row);
    dialog->open();
    return dialog;
}

}  // namespace tesvar
