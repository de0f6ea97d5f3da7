#include "accounting/screens/numbering_settings_screen.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/errors/errors.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kAccent(0x1E, 0x6F, 0xB8);
const QColor kHint(0xF9, 0xA8, 0x25);



QLabel* greyNote(const std::string& text) {
    auto* label = new QLabel(trq(text));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: grey; font-size: 10pt;"));
    return label;
}

}  // namespace

// ---- edit dialog ----

NumberingEditDialog::NumberingEditDialog(NumberingEditorState state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq(state_.title()));
    setFixedWidth(400);
    auto* form = new QVBoxLayout(this);
    next_ = new AppTextField(AppTextFieldOptions{.numeric = true});
    next_->setText(qs(state_.nextText));
    prefix_ = new AppTextField();
    prefix_->setText(qs(state_.prefix));
    form->addWidget(new LabeledField("الرقم التالي", next_, 110, "رقم أوّل مستند يُحفظ بعد الآن"));
    form->addWidget(new LabeledField("البادئة", prefix_, 110,
                                     "تُكتب قبل الرقم — مثل INV أو فرع الرياض. اتركها فارغة إن أردت أرقاماً مجرّدة."));
    form->addWidget(greyNote(state_.usedText()));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء الأمر"));
    cancel->setFlat(true);
    auto* save = new QPushButton(trq("حفظ"));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    form->addLayout(buttons);
}

NumberingEditorState NumberingEditDialog::result() const {
    NumberingEditorState out = state_;
    out.nextText = next_->text().toStdString();
    out.prefix = prefix_->text().toStdString();
    return out;
}

// ---- renumbering dialog ----

RenumberVouchersDialog::RenumberVouchersDialog(NumberingSettingsScreenState& screen, RenumberDialogState state,
                                               QWidget* parent)
    : QDialog(parent), screen_(screen), state_(std::move(state)) {
    setWindowTitle(trq("ترقيم قيود السندات السابقة"));
    setFixedWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    auto* intro = new QLabel(trq(
        "سندات القبض والصرف المحفوظة قبل هذه النسخة بقيت قيودُها برقم السند وحده. تأخذ قيودُها الآن أرقاماً تاليةً لآخر قيدٍ "
        "في الدفتر بترتيب تواريخها، ويبقى لكلّ سندٍ رقمُه في سلسلته. ولا يتغيّر رقمُ قيدٍ مرقَّم."));
    intro->setWordWrap(true);
    form->addWidget(intro);
    form->addWidget(new QLabel(trq("سندات من تاريخ")));
    date_ = new AppTextField(AppTextFieldOptions{.hint = "yyyy-MM-dd"});
    date_->setText(qs(state_.dateText));
    connect(date_, &QLineEdit::textChanged, this, [this](const QString& text) { setDateText(text); });
    form->addWidget(date_);
    form->addWidget(greyNote("اتركه فارغاً لترقيم كلّ قيود السندات التي بلا رقم."));
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::RichText);
    form->addWidget(status_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"));
    cancel->setFlat(true);
    run_ = new QPushButton(QIcon::fromTheme(QStringLiteral("format-list-numbered")), trq("ترقيم"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(run_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(run_);
    outer->addLayout(buttons);
    refreshStatus();
}

void RenumberVouchersDialog::setDateText(const QString& text) {
    if (date_->text() != text) {
        date_->setText(text);  // comes back here through textChanged
        return;
    }
    state_.dateText = text.toStdString();
    try {
        screen_.recount(state_);
    } catch (const std::exception& e) {
        state_.count.reset();
        state_.dateError = errorText(e);
    }
    refreshStatus();
}

void RenumberVouchersDialog::refreshStatus() {
    const std::string text = state_.statusText();
    if (state_.dateError) {
        status_->setText(QStringLiteral("<span style='color:#C62828'>%1</span>").arg(trq(text).toHtmlEscaped()));
    } else {
        // The first number is the bold part of the sentence.
        QString html;
        bool bold = false;
        for (const QString& part : trq(text).split(QStringLiteral("**"))) {
            html += bold ? QStringLiteral("<b>%1</b>").arg(part.toHtmlEscaped()) : part.toHtmlEscaped();
            bold = !bold;
        }
        status_->setText(html);
    }
    run_->setEnabled(state_.canRun());
}

// ---- screen ----

NumberingSettingsScreen::NumberingSettingsScreen(SettingsStore& store, LedgerContext context,
                                                 std::optional<std::int64_t> userId, QWidget* parent)
    : QWidget(parent), state_(store, std::move(context), userId) {
    host_ = new QVBoxLayout(this);
    reload();
}

void NumberingSettingsScreen::reload() {
    try {
        state_.loadNumberingRows();
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    refresh();
}

void NumberingSettingsScreen::showStateToast() {
    if (state_.toast()) showToast(this, state_.toast()->text, state_.toast()->error);
}

void NumberingSettingsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    auto* heading = new QLabel(trq("أرقام المستندات"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() + 3);
    heading->setFont(f);
    host_->addWidget(heading);
    host_->addWidget(new LabeledCheckbox(state_.perTerminal(), "ترقيم مستقل لكل جهاز", [this](bool on) {
        QMetaObject::invokeMethod(this, [this, on] { switchPerTerminal(on); }, Qt::QueuedConnection);
    }));
    host_->addWidget(new LabeledCheckbox(state_.perBranch(), "ترقيم مستقل لكل فرع", [this](bool on) {
        QMetaObject::invokeMethod(this, [this, on] { switchPerBranch(on); }, Qt::QueuedConnection);
    }));

    auto* bar = new ActionBar;
    if (auto text = state_.renumberButtonText()) {
        bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("format-list-numbered")), *text,
                                           [this] { renumber(); }));
    }
    bar->addWidget(new ActionBarButton(QIcon::fromTheme(QStringLiteral("view-refresh")), "تحديث", [this] {
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    }));
    host_->addWidget(bar);
    host_->addWidget(new HintNote(state_.hintText(), kHint, QStringLiteral("💡")));

    std::vector<std::vector<QWidget*>> rows;
    for (const NumberingRow& row : state_.rows()) {
        auto* number = new QLabel(qs(std::to_string(row.next_no)));
        QFont bold = number->font();
        bold.setBold(true);
        number->setFont(bold);
        auto* edit = new QToolButton;
        edit->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
        edit->setText(trq("تعديل"));
        edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(edit, &QToolButton::clicked, this, [this, row] { this->edit(row); });
        rows.push_back({new QLabel(trq(row.label)), new QLabel(qs(NumberingSettingsScreenState::prefixCell(row))), number, edit});
    }
    auto* table = new WeightedTable({"المستند", "البادئة", state_.nextColumnTitle(), ""}, std::move(rows), kAccent,
                                    [this](int index) {
                                        if (index >= 0 && index < static_cast<int>(state_.rows().size()))
                                            edit(state_.rows()[static_cast<std::size_t>(index)]);
                                    },
                                    {5, 3, 3, 2});
    host_->addWidget(new SectionCard("ترقيم المستندات", table, kAccent), 1);
}

void NumberingSettingsScreen::edit(const NumberingRow& row) {
    try {
        NumberingEditDialog dialog(state_.editorFor(row), this);
        if (dialog.exec() != QDialog::Accepted) return;
        state_.saveEditor(dialog.result());
        showStateToast();
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void NumberingSettingsScreen::renumber() {
    try {
        RenumberVouchersDialog dialog(state_, state_.renumberDialog(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        state_.runRenumber(dialog.state());
        showStateToast();
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void NumberingSettingsScreen::switchPerTerminal(bool on) {
    try {
        state_.setPerTerminal(on);
        showStateToast();
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    refresh();
}

void NumberingSettingsScreen::switchPerBranch(bool on) {
    try {
        state_.setPerBranch(on);
        showStateToast();
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
    refresh();
}

}  // namespace tesvar
