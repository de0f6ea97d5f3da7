/*
 * Builds a window-modal dialog from top to bottom: an optional summary label, a scrolling box with
 * the JSON text, and a row of buttons. The JSON is serialised once into a string that feeds both
 * the label and the copy button, so the clipboard receives the text that is displayed. The
 * function returns while the dialog is still open, and closing the dialog deletes it together with
 * its child widgets.
 */
#include "health/insurance/screens/json_message_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {

QDialog* showJsonMessageDialog(QWidget* context, const std::string& title, const nlohmann::ordered_json& value,
                               const std::vector<std::string>& summary) {
    // The parent is the top-level window around the context, so that whole window is blocked while
    // the dialog is open; a null context gives a dialog without a parent.
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(qs(title));
    auto* outer = new QVBoxLayout(dialog);
    if (!summary.empty()) {
        QStringList lines;
        // Each line starts in the interface's reading direction, also one that begins with a Latin name.
        const bool rtl = uiLanguage() != "en";
        // U+200F and U+200E are the invisible right-to-left and left-to-right marks.
        const QString mark = rtl ? QString(QChar(0x200F)) : QString(QChar(0x200E));
        for (const std::string& line : summary) lines << mark + qs(line);
        auto* readable = new QLabel(lines.join(QLatin1Char('\n')));
        readable->setObjectName(QStringLiteral("messageSummary"));
        readable->setTextFormat(Qt::PlainText);  // the names come from the file and the payer: never rich text
        readable->setWordWrap(true);
        readable->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        readable->setStyleSheet(QStringLiteral("font-size: 12pt;"));
        readable->setMaximumWidth(720);
        readable->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // AlignLeading follows the layout direction set just before: the right edge for
        // right-to-left, the left edge otherwise.
        readable->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        outer->addWidget(readable);
    }
    // A remote reply is outside input: shown as plain text, never as rich text.
    const QString text = qs(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    // The dump keeps non-ASCII letters readable instead of escaping them, and puts U+FFFD in place
    // of invalid UTF-8, where the default handler would throw.
    auto* body = new QLabel(text);
    body->setObjectName(QStringLiteral("jsonText"));
    body->setTextFormat(Qt::PlainText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set explicitly, because the label would otherwise inherit a right-to-left direction from the
    // interface.
    body->setLayoutDirection(Qt::LeftToRight);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    body->setFont(mono);
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setLayoutDirection(Qt::LeftToRight);
    // With a summary above it the box drops from 520 to 320 pixels in height to leave room for the
    // label.
    scroll->setFixedSize(720, summary.empty() ? 520 : 320);
    outer->addWidget(scroll);
    auto* row = new QHBoxLayout;
    auto* copy = new QPushButton(kitIcon("clipboard-text"), trq("نسخ"));
    setButtonRole(copy, ButtonRole::secondary);
    // The text is captured by value, since the local string ends with this function while the
    // button lives on.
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
    // open() returns at once, unlike exec(), so the returned pointer is valid only until the
    // dialog closes.
    dialog->open();
    return dialog;
}

}  // namespace tesvar
