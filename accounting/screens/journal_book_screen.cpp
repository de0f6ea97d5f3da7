/*
 * Lists journals of a date range as cards under a filter bar, with edit, delete and print on the
 * cards. Entries, paging and search live in the state object, which runs its reads through
 * workerRunner and is given refreshList as its redraw callback. reload copies the date fields into
 * the state before asking for data and copies them back afterwards, so code that changes the dates
 * must keep both sides in step. refreshList compares the keys of the drawn cards with the new
 * entries and either appends the missing cards or starts again from an empty list.
 */
#include "accounting/screens/journal_book_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "accounting/common/amounts.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kJournalBookAccent(0x1E, 0x6F, 0xB8);

// The work returns a continuation that is called in the completion handler, so code that touches
// widgets belongs in the continuation and not in the work itself. A missing value or an empty
// continuation is skipped. The QPointer turns null once the widget is gone.
BackgroundRunner workerRunner(QWidget* guard) {
    return [guard = QPointer<QWidget>(guard)](std::function<UiContinuation()> work) {
        runInBackground<UiContinuation>(guard.data(), std::move(work), [](ActionOutcome<UiContinuation> outcome) {
            if (outcome.value && *outcome.value) (*outcome.value)();
        });
    };
}

// Everything a card shows comes from these values: a refreshed row that differs is drawn again.
std::string entryKey(const JournalBookEntry& entry) {
    std::string key;
    // The separator keeps neighbouring values apart: without it the values 1 and 23 would give the
    // same key as 12 and 3.
    for (const auto& v : entry.first.values()) key += v.toText() + '\x1f';
    for (const auto& line : entry.second)
        for (const auto& v : line.values()) key += v.toText() + '\x1f';
    return key;
}

QToolButton* iconButton(const char* icon, const std::string& tooltip, bool enabled, const char* name) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setIcon(kitIcon(icon));
    b->setToolTip(qs(tooltip));
    b->setEnabled(enabled);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

JournalBookScreen::JournalBookScreen(DataGateway* gateway, LedgerContext context, JournalBookState::OpenEditor openEditor,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName("JournalBookScreen");
    // The callbacks capture this, so they must not outlive the screen: the timer has the screen as
    // its context object and is dropped with it, and the destructor disposes the state.
    state_ = std::make_unique<JournalBookState>(
        gateway, std::move(context), workerRunner(this),
        [this](int ms, std::function<void()> callback) { QTimer::singleShot(ms, this, std::move(callback)); },
        [this](const std::string& text, bool error) { showToast(this, text, error); }, std::move(openEditor),
        [this] { refreshList(); });

    auto* column = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(trq("من ")));
    from_ = new AppTextField(AppTextFieldOptions{.onSubmitted = [this](const QString&) { reload(); }});
    from_->setObjectName("journalBookFrom");
    from_->setFixedWidth(120);
    filters->addWidget(from_);
    filters->addWidget(new QLabel(trq("إلى ")));
    to_ = new AppTextField(AppTextFieldOptions{.onSubmitted = [this](const QString&) { reload(); }});
    to_->setObjectName("journalBookTo");
    to_->setFixedWidth(120);
    filters->addWidget(to_);
    auto* show = new QPushButton(QStringLiteral("🔍 ") + trq("عرض"));
    show->setObjectName("journalBookShow");
    connect(show, &QPushButton::clicked, this, [this] { reload(); });
    filters->addWidget(show);
    const std::pair<const char*, JournalBookPeriod> periods[] = {{"هذا الشهر", JournalBookPeriod::thisMonth},
                                                                 {"الشهر السابق", JournalBookPeriod::previousMonth},
                                                                 {"هذه السنة", JournalBookPeriod::thisYear},
                                                                 {"السنة السابقة", JournalBookPeriod::previousYear}};
    for (const auto& [label, period] : periods) {
        auto* b = new QPushButton(trq(label));
        b->setObjectName("journalBookPeriod");
        // The handler keeps its own copy of the period, which the loop does not outlast. The new
        // dates go into the fields as well, since reload reads the fields and would otherwise
        // bring the old range back.
        connect(b, &QPushButton::clicked, this, [this, period = period] {
            state_->applyPeriod(period);
            from_->setText(qs(state_->fromDate));
            to_->setText(qs(state_->toDate));
        });
        filters->addWidget(b);
    }
    search_ = new AppTextField(AppTextFieldOptions{
        .hint = "رقم القيد أو البيان أو الحساب",
        .onChanged = [this](const QString& text) { state_->setSearchText(text.toStdString()); }});
    search_->setObjectName("journalBookSearch");
    search_->setFixedWidth(200);
    filters->addWidget(search_);
    count_ = new QLabel;
    count_->setObjectName("journalBookCount");
    filters->addWidget(count_);
    filters->addStretch(1);
    column->addLayout(filters);

    content_ = new QWidget;
    content_->setMaximumWidth(1200);
    cards_ = new QVBoxLayout(content_);
    cards_->setAlignment(Qt::AlignTop);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content_);
    // Scrolling to within 300 of the bottom asks for more: with a maximum of 1000, a value of 700
    // or above does so. The signal repeats while the user scrolls there, so loadNextPage can be
    // called several times in a row.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= scroll_->verticalScrollBar()->maximum() - 300) state_->loadNextPage();
    });
    column->addWidget(scroll_, 1);

    // The fields must be filled before reload, which copies them into the state: left blank, they
    // would wipe its starting dates.
    from_->setText(qs(state_->fromDate));
    to_->setText(qs(state_->toDate));
    reload();
}

// The body runs before members and child widgets are destroyed, so the state is disposed while the
// things its callbacks reach still exist.
JournalBookScreen::~JournalBookScreen() { state_->dispose(); }

void JournalBookScreen::reload() {
    state_->fromDate = from_->text().toStdString();
    state_->toDate = to_->text().toStdString();
    state_->reloadJournalBook();
    // The fields take what the state holds now, so a date it has rewritten shows in its new form.
    from_->setText(qs(state_->fromDate));
    to_->setText(qs(state_->toDate));
}

void JournalBookScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first show does not reload, because the constructor has already done so and wasHidden_
    // is still false. A show that follows a hide does.
    if (wasHidden_) {
        wasHidden_ = false;
        reload();
    }
}

void JournalBookScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    wasHidden_ = true;
}

void JournalBookScreen::refreshList() {
    const auto& count = state_->matchCountText();
    count_->setText(count ? qs(*count) : QString());

    const auto& entries = state_->entries();
    // True when the drawn cards are an unchanged beginning of the new entries. With A and B drawn,
    // the list A B C only adds C, while a changed A, or a list shorter than what is drawn, redraws
    // everything. A placeholder forces a redraw too, since it has no key and would stay above the
    // cards.
    bool sameStart = drawnKeys_.size() <= entries.size() && !state_->firstLoading() && !placeholder_;
    for (std::size_t i = 0; sameStart && i < drawnKeys_.size(); ++i) sameStart = drawnKeys_[i] == entryKey(entries[i]);
    if (!sameStart || state_->firstLoading() || entries.empty()) {
        // takeAt hands over the layout item but does not delete its widget, so both are released
        // here. deleteLater is used because the refresh may have started from a click on a button
        // inside one of these cards.
        while (auto* item = cards_->takeAt(0)) {
            if (auto* w = item->widget()) w->deleteLater();
            delete item;
        }
        drawnKeys_.clear();
        placeholder_ = nullptr;
        more_ = nullptr;
    }
    if (state_->firstLoading()) {
        auto* progress = new QProgressBar;
        progress->setObjectName("journalBookLoading");
        progress->setRange(0, 0);
        cards_->addWidget(progress);
        placeholder_ = progress;
        return;
    }
    if (entries.empty()) {
        placeholder_ = new EmptyStateView(state_->emptyText());
        cards_->addWidget(placeholder_);
        return;
    }
    // This label has to stay last, so it is taken out before cards are appended and made anew
    // below while there are more pages.
    if (more_) {
        cards_->removeWidget(more_);
        more_->deleteLater();
        more_ = nullptr;
    }
    for (std::size_t i = drawnKeys_.size(); i < entries.size(); ++i) {
        cards_->addWidget(buildCard(state_->cardOf(entries[i])));
        drawnKeys_.push_back(entryKey(entries[i]));
    }
    if (state_->hasMore()) {
        more_ = new QLabel(trq("…"));
        more_->setAlignment(Qt::AlignCenter);
        cards_->addWidget(more_);
        // A short first page that does not fill the view asks for the next at once.
        QTimer::singleShot(0, this, [this] {
            // Checked from a zero timer, so the layout can work out the new height first. With a
            // maximum of 0 there is nothing to scroll, and the scroll handler would not ask for
            // the next page.
            if (scroll_->verticalScrollBar()->maximum() == 0) state_->loadNextPage();
        });
    }
}

QWidget* JournalBookScreen::buildCard(const JournalCard& card) {
    auto* frame = new QFrame;
    frame->setObjectName("journalCard");
    frame->setProperty("journalId", QVariant::fromValue<qlonglong>(card.id));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(frame);

    auto* header = new QHBoxLayout;
    header->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(card.typeText))));
    if (!card.refNo.empty()) header->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(card.refNo))));
    if (card.entryNoText) header->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(*card.entryNoText))));
    header->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(card.numberText))));
    header->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(card.dateText))));
    header->addStretch(1);
    auto* edit = iconButton("pencil", card.editTooltip, card.canEdit, "journalEdit");
    auto* remove = iconButton("trash", card.deleteTooltip, card.canDelete, "journalDelete");
    if (card.generated) {
        // Dimmed: the tooltip says the journal is changed through its document.
        edit->setProperty("dimmed", true);
        remove->setProperty("dimmed", true);
    }
    // Both handlers hold their own copy of the card, since the argument is a reference that need
    // not live as long as the button.
    connect(edit, &QToolButton::clicked, this, [this, card] { state_->openJournalEditor(card); });
    connect(remove, &QToolButton::clicked, this, [this, card] { askDelete(card); });
    // Decided when the card is built: setPrinter does not redraw, so a printer set later shows
    // only on cards drawn after it.
    if (printer_) {
        auto* print = iconButton("printer", "طباعة", true, "journalPrint");
        connect(print, &QToolButton::clicked, this, [this, id = card.id] {
            if (printer_) printer_(this, id);
        });
        header->addWidget(print);
    }
    header->addWidget(edit);
    header->addWidget(remove);
    box->addLayout(header);

    auto* grid = new QGridLayout;
    const char* heads[] = {"الحساب", "التفصيل", "مدين", "دائن", "ملاحظة"};
    for (int c = 0; c < 5; ++c) {
        auto* h = new QLabel(trq(heads[c]));
        alignByInterface(h);
        h->setStyleSheet("font-weight: bold;");
        grid->addWidget(h, 0, c);
    }
    // Row 0 holds the headings. Two lines take rows 1 and 2, which leaves row 3 for the footer.
    int row = 1;
    for (const auto& line : card.lines) {
        grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(line.account))), row, 0);
        grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(line.detail))), row, 1);
        grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(line.debit))), row, 2);
        grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(line.credit))), row, 3);
        grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(line.note))), row, 4);
        ++row;
    }
    auto* footer = selectableLabel(kitLabel(LabelRole::valueLine, qs(card.footerLabel)));
    footer->setStyleSheet("font-weight: bold;");
    grid->addWidget(footer, row, 0, 1, 2);
    grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(card.totalDebit))), row, 2);
    grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(card.totalCredit))), row, 3);
    grid->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(card.displayCurrencyTotal))), row, 4);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(4, 2);
    box->addLayout(grid);
    if (card.descriptionText) box->addWidget(selectableLabel(kitLabel(LabelRole::valueLine, qs(*card.descriptionText))));
    return frame;
}

void JournalBookScreen::askDelete(const JournalCard& card) {
    if (!card.canDelete) return;
    // The screen can be destroyed while the question is open, so the guarded pointer tells whether
    // state_ may still be touched.
    QPointer<JournalBookScreen> self(this);
    if (!confirmDialog(this, JournalBookState::deleteQuestion(card), "حذف", "حذف", ButtonRole::destructive)) return;
    if (!self) return;
    state_->deleteJournalFromList(card);
}

}  // namespace tesvar
