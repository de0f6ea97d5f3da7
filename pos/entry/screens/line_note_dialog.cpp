#include "pos/entry/screens/line_note_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

LineNoteDialog::LineNoteDialog(QColor accent, const std::string& note, const std::string& itemName, QWidget* parent)
    : QDialog(parent) {
    setLayoutDirection(Qt::RightToLeft);
    const std::string title = "ملاحظة على «" + itemName + "»";
    setWindowTitle(trq(title));
    auto* v = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon("notebook", accent).pixmap(22, 22));
    head->addWidget(icon);
    head->addWidget(new QLabel(trq(title)), 1);
    v->addLayout(head);
    editor_ = new QPlainTextEdit(QString::fromStdString(note));
    editor_->setPlaceholderText(trq("مثال: بدون بصل · تغليف هدية · يُسلَّم غداً"));
    // Three lines high.
    editor_->setFixedHeight(QFontMetrics(editor_->font()).lineSpacing() * 3 + 16);
    v->addWidget(editor_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء الأمر"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    if (!utf8::trim(note).empty()) {
        delete_ = new QPushButton(trq("حذف الملاحظة"));
        delete_->setStyleSheet("color: #c0392b;");
        connect(delete_, &QPushButton::clicked, this, [this] {
            answer_ = std::string();
            accept();
        });
        buttons->addWidget(delete_);
    }
    buttons->addStretch(1);
    save_ = new QPushButton(trq("حفظ"));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] {
        answer_ = std::string(utf8::trim(editor_->toPlainText().toStdString()));
        accept();
    });
    buttons->addWidget(save_);
    v->addLayout(buttons);
}

std::optional<std::string> editLineNoteDialog(QWidget* context, QColor accent, const std::string& note, const std::string& itemName) {
    LineNoteDialog dialog(accent, note, itemName, context);
    dialog.exec();
    return dialog.answer();
}

}  // namespace tesvar
