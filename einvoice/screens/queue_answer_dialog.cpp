/*
 * Builds the modal dialog that shows the stored answer and reports whether the user asked for the
 * correction. The constructor fills one column from top to bottom: the answer's text, a red note
 * when there is one, then the buttons. The choice travels as the dialog's own result: the
 * correction button accepts and the close button rejects, and showEInvoiceAnswer turns that into a
 * bool. The dialog itself corrects and sends nothing; that is left to the caller.
 */
#include "einvoice/screens/queue_answer_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

EInvoiceAnswerDialog::EInvoiceAnswerDialog(const EInvoiceAnswer& answer, QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("ردّ الهيئة على الفاتورة"));
    setFixedWidth(560);
    auto* col = new QVBoxLayout(this);
    col->setSpacing(space(3));
    // The answer is a headline and the authority's messages, a line each: each is translated on its own.
    std::string shown;
    std::size_t from = 0;
    // The min turns npos into the text's size, so the last line needs no newline. "a\nb" has size
    // 3: from 0 ends at 1, from 2 ends at 3, then from is 4 and the loop stops. The <= gives an
    // empty text, or one ending in a newline, its last empty line.
    while (from <= answer.text.size()) {
        const std::size_t end = std::min(answer.text.find('\n', from), answer.text.size());
        if (from > 0) shown += '\n';
        shown += tesvar::tr(answer.text.substr(from, end - from));
        from = end + 1;
    }
    col->addWidget(kitLabel(LabelRole::selectableText, QString::fromStdString(shown), std::nullopt, this));
    if (!answer.correctionNote.empty()) {
        // The note is two sentences; each is translated on its own.
        const std::size_t cut = answer.correctionNote.find(".\n");
        std::string note = answer.correctionNote;
        // Without ".\n" the note is shown as stored, untranslated. With it, the first sentence is
        // looked up without its full stop, and cut + 2 steps over both the stop and the newline.
        if (cut != std::string::npos)
            note = tesvar::tr(answer.correctionNote.substr(0, cut)) + ".\n" + tesvar::tr(answer.correctionNote.substr(cut + 2));
        auto* label = kitLabel(LabelRole::selectableText, QString::fromStdString(note), std::nullopt, this);
        setTextTone(label, Tone::danger);
        col->addWidget(label);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    if (answer.offerCorrection) {
        correct_ = new QPushButton(kitIcon("percentage"), trq("تصحيح النسبة وإعادة الإرسال"), this);
        setButtonRole(correct_, ButtonRole::primary);
        connect(correct_, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(correct_);
    }
    close_ = new QPushButton(trq("إغلاق"), this);
    setButtonRole(close_, ButtonRole::secondary);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close_);
    col->addLayout(buttons);
}

bool showEInvoiceAnswer(QWidget* parent, const EInvoiceAnswer& answer) {
    EInvoiceAnswerDialog dialog(answer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tesvar
