/*
 * Runs a modal dialog over one ReturnPickState, which holds the chosen kind, search, source
 * document and quantities, while the widgets only mirror it. Handlers change that state first and
 * then call showAll, which redraws either the list of documents or the lines of the chosen one.
 * Typing a quantity is the exception: it refreshes the footer alone, so the field being typed in
 * survives. The state is built before the dialog, and its choice is read after the dialog has been
 * accepted.
 */
#include "trade/editor/screens/return_source_picker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/return_pick_state.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

QString pickerUi(std::string_view arabic) { return QString::fromStdString(tr(arabic)); }
// For text that comes from the data, such as names and numbers, which must not pass through the
// translation lookup that pickerUi does.
QString pickerRaw(const std::string& text) { return QString::fromStdString(text); }
std::string pickerText(const QLineEdit* e) { return e->text().toStdString(); }

QLineEdit* pickerNumberField(QWidget* parent = nullptr) {
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignCenter);
    // The field is also the validator's parent, so the validator is freed with it when a table row
    // is replaced.
    e->setValidator(new NumericInputValidator(e));
    e->setMinimumWidth(90);
    return e;
}

}  // namespace

std::optional<ReturnSourceChoice> showReturnSourcePicker(QWidget* parent, DataGateway& gateway, const std::string& returnKind,
                                                         std::optional<std::int64_t> partnerId,
                                                         std::optional<std::int64_t> preselected, QColor accent) {
    std::unique_ptr<ReturnPickState> pick;
    // Building the state and opening the preselected document can throw. Doing both before any
    // widget exists means a failure shows as a toast on the caller's window, and the caller gets
    // the same empty result as on cancel.
    try {
        pick = std::make_unique<ReturnPickState>(gateway, returnKind, partnerId);
        if (preselected) pick->openSource(*preselected);
    } catch (...) {
        showToast(parent, currentErrorText(), true);
        return std::nullopt;
    }
    QDialog dialog(parent);
    dialog.resize(860, 620);
    auto* layout = new QVBoxLayout(&dialog);
    // Widgets made here without a parent get one when their layout is attached to the dialog,
    // which lives on the stack and destroys them on return.
    auto* heading = new QLabel;
    setTextRole(heading, TextRole::title);
    heading->setStyleSheet(QString("color:%1").arg(accent.name()));
    auto* another = new QPushButton(pickerUi("مستند آخر"));
    auto* top = new QHBoxLayout;
    top->addWidget(heading, 1);
    top->addWidget(another);
    layout->addLayout(top);
    auto* kinds = new QComboBox;
    // The visible text is translated, so the untranslated kind is stored as the item's data; the
    // kind handler reads it back from there.
    for (const auto& k : pick->kinds()) kinds->addItem(pickerUi(documentKindTitle(k)), pickerRaw(k));
    layout->addWidget(kinds);
    auto* search = new QLineEdit;
    search->setPlaceholderText(pickerUi("رقم المستند أو اسم الجهة"));
    auto* sources = new QListWidget;
    auto* linesBox = new QWidget;
    auto* linesColumn = new QVBoxLayout(linesBox);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    auto* whole = new QPushButton(pickerUi("المستند كاملاً"));
    auto* none = new QPushButton(pickerUi("إلغاء التحديد"));
    tools->addWidget(whole);
    tools->addWidget(none);
    tools->addWidget(new QLabel(pickerUi("الكمية لا تتجاوز الباقي بعد المرتجعات السابقة")));
    tools->addStretch();
    linesColumn->addLayout(tools);
    auto* lines = new QTableWidget;
    // Column 0 holds the tick, column 1 the name and details, and column 2 the quantity field or
    // the fully returned label.
    lines->setColumnCount(3);
    lines->horizontalHeader()->setVisible(false);
    lines->verticalHeader()->setVisible(false);
    lines->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    linesColumn->addWidget(lines, 1);
    layout->addWidget(search);
    layout->addWidget(sources, 1);
    layout->addWidget(linesBox, 1);
    auto* footer = new QLabel;
    layout->addWidget(footer);
    auto buttons = dialogButtonRow(&dialog, "إلغاء", "إدراج في المرتجع");
    layout->addLayout(buttons.layout);
    // True while showLines rebuilds the table, so that a toggle fired by the rebuild is not taken
    // for the user's and does not start another redraw.
    bool filling = false;
    // Declared empty here because the tick handler inside showLines calls it, while its body needs
    // showLines; it must be assigned before the first redraw.
    std::function<void()> showAll;
    auto showFooter = [&] {
        footer->setText(QString::fromStdString(pick->footerText()));
        if (buttons.accept) buttons.accept->setEnabled(pick->canInsert());
    };
    auto showLines = [&] {
        filling = true;
        lines->setRowCount(static_cast<int>(pick->lineCount()));
        for (std::size_t i = 0; i < pick->lineCount(); ++i) {
            const int row = static_cast<int>(i);
            auto* tick = new QCheckBox;
            tick->setChecked(pick->quantity(i) > 0);
            tick->setEnabled(!pick->fullyReturned(i));
            // The index is captured by value because the loop variable is gone when the signal
            // arrives. The full redraw afterwards brings the row's quantity field in line with the
            // tick.
            QObject::connect(tick, &QCheckBox::toggled, &dialog, [&, i](bool on) {
                if (filling) return;
                pick->tick(i, on);
                showAll();
            });
            lines->setCellWidget(row, 0, tick);
            auto* name = new QLabel(pickerRaw(pick->line(i).item_name) + "\n" + pickerUi(pick->lineDetails(i)));
            if (pick->fullyReturned(i)) setTextTone(name, Tone::danger);
            lines->setCellWidget(row, 1, name);
            // A line with nothing left gets a label instead of a field, so no quantity can be
            // typed for it; its tick is disabled above as well.
            if (pick->fullyReturned(i)) {
                auto* done = new QLabel(pickerUi("أُرجع كاملاً"));
                setTextTone(done, Tone::danger);
                lines->setCellWidget(row, 2, done);
            } else {
                auto* qty = pickerNumberField();
                qty->setFixedWidth(120);
                // What is left to return appears only as a hint; the field stays empty until the
                // quantity is above zero.
                qty->setPlaceholderText(pickerRaw(formatNumberTrimmed(pick->remaining(i))));
                if (pick->quantity(i) > 0) qty->setText(pickerRaw(formatCompactNumber(pick->quantity(i))));
                QObject::connect(qty, &QLineEdit::textEdited, &dialog, [&, i, qty](const QString& t) {
                    const std::string shown = pick->setQuantityText(i, t.toStdString());
                    // The state decides what text stands. Writing back only on a difference keeps
                    // the cursor in place while typing, and setText does not emit textEdited, so
                    // this handler is not re-entered.
                    if (shown != t.toStdString()) qty->setText(pickerRaw(shown));
                    showFooter();
                });
                lines->setCellWidget(row, 2, qty);
            }
        }
        lines->resizeRowsToContents();
        // A chosen document without lines would leave a blank table, so one row is added to carry
        // the message in the stretched column.
        if (pick->lineCount() == 0 && pick->hasSource()) {
            lines->setRowCount(1);
            lines->setCellWidget(0, 1, new QLabel(pickerUi("لا أسطر في هذا المستند")));
        }
        filling = false;
    };
    auto showSources = [&] {
        sources->clear();
        // Rows are added in the order of pick->sources(), because the activation handler uses the
        // row number as an index into it.
        for (const Row& r : pick->sources())
            sources->addItem(pickerRaw(r.text("doc_no")) + " — " +
                             (r.text("partner_name").empty() ? pickerUi("بدون جهة") : pickerRaw(r.text("partner_name"))) + "\n" +
                             pickerRaw(pick->sourceRowDetails(r)));
        if (pick->sources().empty()) sources->addItem(pickerUi("لا مستندات مطابقة"));
    };
    showAll = [&] {
        heading->setText(pickerUi(pick->title()));
        dialog.setWindowTitle(pickerUi(pick->title()));
        const bool chosen = pick->hasSource();
        search->setVisible(!chosen);
        sources->setVisible(!chosen);
        // Choosing a kind makes sense only before a document is chosen and with at least two kinds
        // to pick from.
        kinds->setVisible(!chosen && pick->kinds().size() >= 2);
        linesBox->setVisible(chosen);
        another->setVisible(chosen);
        if (chosen) showLines();
        else showSources();
        showFooter();
    };
    QObject::connect(kinds, qOverload<int>(&QComboBox::activated), &dialog, [&](int) {
        pick->selectKind(kinds->currentData().toString().toStdString());
        showAll();
    });
    QObject::connect(search, &QLineEdit::textEdited, &dialog, [&](const QString& t) {
        pick->search(t.toStdString());
        showAll();
    });
    QObject::connect(search, &QLineEdit::returnPressed, &dialog, [&] {
        pick->openByNumber(pickerText(search));
        showAll();
    });
    QObject::connect(sources, &QListWidget::itemActivated, &dialog, [&](QListWidgetItem*) {
        const int row = sources->currentRow();
        // The message for an empty result is itself a list row: with no sources its row 0 fails 0
        // < 0 and the activation is ignored.
        if (row < 0 || row >= static_cast<int>(pick->sources().size())) return;
        pick->openSource(pick->sources()[static_cast<std::size_t>(row)].integer("id"));
        showAll();
    });
    QObject::connect(another, &QPushButton::clicked, &dialog, [&] {
        pick->anotherDocument();
        showAll();
    });
    QObject::connect(whole, &QPushButton::clicked, &dialog, [&] {
        pick->wholeDocument();
        showAll();
    });
    QObject::connect(none, &QPushButton::clicked, &dialog, [&] {
        pick->clearAll();
        showAll();
    });
    showAll();
    // The state is asked again after acceptance, so an accepted dialog with nothing to insert also
    // returns no choice.
    if (dialog.exec() != QDialog::Accepted || !pick->canInsert()) return std::nullopt;
    return pick->choice();
}

}  // namespace tesvar
