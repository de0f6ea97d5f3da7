/*
 * Turns typing in the top bar into a background search and shows the matches in a list laid over
 * the window. Text passes through onTextChanged and the pause timer to runSearch, whose completion
 * on the widget's side shows or hides the panel; a click or Enter ends in openAt, which hands the
 * result to the callback. GlobalSearchBoxState decides whether text is searched, whether the panel
 * shows and which row is lit, and the widget redraws from it. Panel rows follow the order of
 * state_.results(), so a row number is also an index into the results.
 */
#include "app/screens/shell/global_search_box.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include "database/gateway/data_gateway.h"
#include "core/text/translation.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

constexpr int kRowHeight = 56;

QString q(const std::string& s) { return QString::fromStdString(s); }

QWidget* resultRow(const SearchResult& r, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    // The kit's icons, drawn on every machine: an emoji here showed a missing-glyph box without an emoji font.
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("search-result-icon"));
    icon->setPixmap(kitIcon(r.kind == "partner" ? "users" : "receipt").pixmap(20, 20));
    auto* texts = new QWidget(row);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new QLabel(q(r.title), texts);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The row texts come from the data and are shown as they are.
    const std::string second = (r.kind == "partner" ? std::string("جهة") : std::string("فاتورة")) + " · " + r.subtitle;
    auto* sub = new QLabel(texts);
    // Elided with the label's own font metrics, so a long subtitle takes at most 300 pixels and
    // leaves room for the trailing text.
    sub->setText(sub->fontMetrics().elidedText(q(second), Qt::ElideRight, 300));
    column->addWidget(title);
    column->addWidget(sub);
    auto* trailing = new QLabel(q(r.trailing), row);
    setTextTone(trailing, Tone::muted);
    layout->addWidget(icon);
    layout->addWidget(texts, 1);
    layout->addWidget(trailing);
    return row;
}

}  // namespace

GlobalSearchBox::GlobalSearchBox(Config config, std::function<void(const SearchResult&)> openResult, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), openResult_(std::move(openResult)), field_(new QLineEdit(this)),
      pause_(new QTimer(this)) {
    setObjectName("globalSearchBox");
    setFixedSize(300, 30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    field_->setObjectName("globalSearchField");
    field_->setClearButtonEnabled(false);
    alignByInterface(field_);
    retranslate();
    // Single shot, and restarted by each accepted edit: a burst of typing leads to one search,
    // after the last key.
    pause_->setSingleShot(true);
    pause_->setInterval(GlobalSearchBoxState::kPauseMs);
    connect(pause_, &QTimer::timeout, this, [this] { runSearch(pendingText_); });
    connect(field_, &QLineEdit::textChanged, this, &GlobalSearchBox::onTextChanged);
    // Key presses go to the line edit, which has the focus, so this box sees them only through the
    // filter.
    field_->installEventFilter(this);
}

// The panel is a child of the window, not of this box, so it has to be deleted here. If the window
// has already destroyed it, the QPointer is null and nothing is deleted twice.
GlobalSearchBox::~GlobalSearchBox() {
    pause_->stop();
    if (panel_) delete panel_.data();
}

// Takes effect from the next search; one already running works on its own copy.
void GlobalSearchBox::setConfig(Config config) { config_ = std::move(config); }

void GlobalSearchBox::retranslate() {
    field_->setPlaceholderText(q(tesvar::tr("بحث: عميل · جوال · رقم فاتورة")));
}

void GlobalSearchBox::onTextChanged(const QString& text) {
    // Stopped before the text is judged, so a refused text also cancels the search still waiting
    // for the earlier one.
    pause_->stop();
    const std::string t = text.toStdString();
    if (state_.textChanged(t)) {
        pendingText_ = t;
        pause_->start();
    } else {
        hidePanel();
    }
}

bool GlobalSearchBox::hasPendingRun() const { return pause_->isActive(); }

// Does nothing when no search waits. The timer is stopped first, so the same text is not searched
// again when it would have fired.
void GlobalSearchBox::runPendingNow() {
    if (!pause_->isActive()) return;
    pause_->stop();
    runSearch(pendingText_);
}

void GlobalSearchBox::runSearch(const std::string& text) {
    if (!config_.gateway) return;
    state_.runStarted();
    // The worker gets copies and never reads the widget's members, which setConfig may replace
    // meanwhile; the shared pointer keeps the gateway alive until the search ends.
    auto gateway = config_.gateway;
    auto config = config_;
    runInBackground<std::vector<SearchResult>>(
        this,
        [gateway, config, text]() {
            GlobalSearchService service(*gateway, config.documentKinds, config.partnerKinds, config.scopes);
            return service.runGlobalSearch(text);
        },
        [this](ActionOutcome<std::vector<SearchResult>> outcome) {
            if (!outcome.ok()) {
                // Silent, as the box shows no errors: the earlier results stay.
                state_.runFailed();
                return;
            }
            state_.runFinished(std::move(*outcome.value));
            if (state_.panelShown())
                showPanel();
            else
                hidePanel();
        });
}

void GlobalSearchBox::placePanel() {
    if (!panel_) return;
    QWidget* top = window();
    // In window coordinates, as the window is the panel's parent. The box is 30 pixels high, so 40
    // leaves a gap of 10 below it.
    const QPoint origin = mapTo(top, QPoint(0, 40));
    // Three results give 3 * 56 + 4 = 172 pixels; seven would need 396, so the panel stops at 380
    // and scrolls.
    const int height = std::min(380, static_cast<int>(state_.results().size()) * kRowHeight + 4);
    panel_->setGeometry(origin.x(), origin.y(), 420, height);
}

void GlobalSearchBox::showPanel() {
    // A new panel each time, as the results changed.
    if (panel_) delete panel_.data();
    auto* panel = new QListWidget(window());
    panel->setObjectName("globalSearchPanel");
    // The focus stays in the text field, so typing and the arrow keys go on working while the
    // panel is open.
    panel->setFocusPolicy(Qt::NoFocus);
    followTheme(panel, [](bool dark) {
        return QStringLiteral("QListWidget { border-radius: 6px; border: 1px solid %1; }").arg(cssColor(dividerColor(dark)));
    });
    panel->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Set before refreshPanelRows and placePanel, which both return at once while panel_ is null.
    panel_ = panel;
    for (const SearchResult& r : state_.results()) {
        auto* item = new QListWidgetItem(panel);
        item->setSizeHint(QSize(400, kRowHeight));
        panel->setItemWidget(item, resultRow(r, panel));
    }
    connect(panel, &QListWidget::itemClicked, this, [this, panel](QListWidgetItem* item) { openAt(panel->row(item)); });
    refreshPanelRows();
    placePanel();
    panel->show();
    panel->raise();
}

// Only hides the list; the widget lives until the next showPanel or the destructor.
void GlobalSearchBox::hidePanel() {
    if (panel_) panel_->hide();
}

void GlobalSearchBox::refreshPanelRows() {
    if (!panel_) return;
    for (int i = 0; i < panel_->count(); ++i) {
        QWidget* w = panel_->itemWidget(panel_->item(i));
        if (!w) continue;
        const bool lit = static_cast<std::size_t>(i) == state_.highlighted();
        w->setAutoFillBackground(lit);
        w->setStyleSheet(lit ? "background-color: " + cssColor(themeColors(isDarkTheme(this)).hover) + ";" : QString());
    }
}

// Rejects an index past the results; a row of -1 becomes a huge std::size_t and is rejected too.
void GlobalSearchBox::openAt(std::size_t index) {
    if (index >= state_.results().size()) return;
    const SearchResult chosen = state_.choose(index);
    hidePanel();
    // Clearing with signals blocked keeps onTextChanged from running, so the pause timer has to be
    // stopped by hand below.
    field_->blockSignals(true);
    field_->clear();
    field_->blockSignals(false);
    pause_->stop();
    if (openResult_) openResult_(chosen);
}

bool GlobalSearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        GlobalSearchBoxState::Key k = GlobalSearchBoxState::Key::other;
        switch (key->key()) {
        case Qt::Key_Down: k = GlobalSearchBoxState::Key::down; break;
        case Qt::Key_Up: k = GlobalSearchBoxState::Key::up; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: k = GlobalSearchBoxState::Key::enter; break;
        case Qt::Key_Escape: k = GlobalSearchBoxState::Key::escape; break;
        default: break;
        }
        // Without a shown, filled panel the keys keep their usual meaning in the field; all other
        // keys always reach it.
        if (k == GlobalSearchBoxState::Key::other || !state_.panelShown() || state_.results().empty())
            return QWidget::eventFilter(watched, event);
        if (k == GlobalSearchBoxState::Key::enter) {
            openAt(state_.highlighted());
            return true;
        }
        // The state moves first, because refreshPanelRows and the scrolling below read the
        // highlighted row from it.
        state_.keyPressed(k);
        if (k == GlobalSearchBoxState::Key::escape) {
            hidePanel();
            return true;
        }
        refreshPanelRows();
        // Scrolls on the next pass of the event loop, when the panel may be gone, hence the new
        // check; the highlighted row is read then, not captured now.
        QTimer::singleShot(0, this, [this] {
            if (!panel_) return;
            QScrollBar* bar = panel_->verticalScrollBar();
            bar->setValue(static_cast<int>(scrollOffsetForRow(state_.highlighted(), bar->value(),
                                                               panel_->viewport()->height(), bar->maximum())));
        });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tesvar
