/*
 * Builds the dialog that names a cart being put aside and the dialog that lists held orders for
 * resuming or deleting. The list is read on a worker, and the answer passes through showHeldOrders
 * to rebuildRows, which draws the rows from orders_ and selected_. While loading_ is set,
 * selection, resume and delete do nothing, and a ticket from loads_ lets an outdated answer be
 * dropped. Resuming copies the order into chosen_ and closes the dialog, while deleting goes
 * through the service and reads the list again.
 */
#include "pos/held/screens/held_dialogs.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

const QColor kRed(0xC0, 0x39, 0x2B);

QPushButton* filledButton(const std::string& caption, QColor color, QWidget* parent) {
    auto* b = new QPushButton(trq(caption), parent);
    setButtonRole(b, ButtonRole::primary);
    return b;
}

QToolButton* iconButton(const char* icon, const std::string& tip, std::optional<QColor> color, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(kitIcon(icon, color));
    b->setToolTip(trq(tip));
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    return b;
}

// A row that resumes its order when tapped.
class HeldRow : public QFrame {
public:
    HeldRow(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {}

protected:
    // A tap counts when the left button is released inside the row, so dragging off the row
    // cancels it. Releases on the badge or the texts count too, because plain labels pass mouse
    // events up to the row, while the tool buttons keep theirs. The row is still used after onTap_
    // returns, so the callback must not delete it, which rebuildRows would do.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// ---- Hold ----

HoldOrderDialog::HoldOrderDialog(QColor accent, const std::optional<std::string>& note, QWidget* parent) : QDialog(parent) {
    setObjectName("hold-order-dialog");
    setWindowTitle(trq("تعليق الطلب"));
    setFixedWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* title = kitLabel(LabelRole::heading, trq("تعليق الطلب"), std::nullopt, this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(new QLabel(trq("وسم يميّز الطلب"), this));
    label_ = new QLineEdit(this);
    label_->setObjectName("hold-label");
    label_->setPlaceholderText(trq("اسم العميل، رقم الطاولة، وصف السيارة…"));
    layout->addWidget(label_);
    layout->addWidget(new QLabel(trq("ملاحظة على الطلب (اختياري)"), this));
    note_ = new QLineEdit(this);
    note_->setObjectName("hold-note");
    note_->setPlaceholderText(trq("تُحفظ مع الطلب وتظهر عند استئنافه"));
    // With no note the field starts empty, the same as with an empty one.
    note_->setText(QString::fromStdString(note.value_or("")));
    layout->addWidget(note_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* hold = filledButton("تعليق", accent, this);
    hold->setObjectName("hold-confirm");
    hold->setIcon(kitIcon("clock-hour-4", QColor(Qt::white)));
    buttons->addWidget(hold);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(hold, &QPushButton::clicked, this, &QDialog::accept);
    // Return in the label field accepts just as the button does. Nothing checks the text, so an
    // empty label goes through, and the list then titles the order by its id.
    connect(label_, &QLineEdit::returnPressed, this, &QDialog::accept);
    // The zero timer fires from the event loop, after the constructor is done. With label_ as its
    // context it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, label_, [l = label_] { l->setFocus(); });
}

// Hides QDialog::result(), so on this type the name gives the two texts and not the accept code. A
// field of nothing but spaces comes back as "".
std::pair<std::string, std::string> HoldOrderDialog::result() const {
    return {label_->text().trimmed().toStdString(), note_->text().trimmed().toStdString()};
}

std::optional<std::pair<std::string, std::string>> showHoldOrderDialog(QWidget* parent, QColor accent,
                                                                       const std::optional<std::string>& note) {
    HoldOrderDialog dialog(accent, note, parent);
    // The outcome is taken from exec() because result() means the texts here. None therefore means
    // cancelled, and a pair of two empty strings means accepted with nothing typed.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result();
}

// ---- The list ----

HeldOrdersDialog::HeldOrdersDialog(HeldOrderService& service, std::string terminal, QColor accent,
                                   std::function<bool(const std::string&, const std::string&, const std::string&)> confirm,
                                   QWidget* parent)
    : QDialog(parent), service_(service), terminal_(std::move(terminal)), accent_(accent), confirm_(std::move(confirm)) {
    setObjectName("held-orders-dialog");
    setWindowTitle(trq("الطلبات المعلّقة"));
    setFixedSize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName("held-orders-header");
    // The selectors use the object name set just above, so the accent stays on the bar itself and
    // does not spread to its child widgets. Changing one name without the other loses the colours.
    bar->setStyleSheet(QString("#held-orders-header { background: %1; } #held-orders-header QLabel { color: white; }")
                           .arg(accent.name()));
    auto* barRow = new QHBoxLayout(bar);
    auto* icon = new QLabel(bar);
    icon->setPixmap(kitIcon("clock-hour-4", QColor(Qt::white)).pixmap(22, 22));
    barRow->addWidget(icon);
    header_ = kitLabel(LabelRole::heading, trq("الطلبات المعلّقة"), std::nullopt, bar);
    barRow->addWidget(header_, 1);
    auto* refresh = iconButton("refresh", "تحديث", QColor(Qt::white), bar);
    refresh->setObjectName("held-refresh");
    refresh_ = refresh;
    barRow->addWidget(refresh);
    auto* close = iconButton("x", "إغلاق", QColor(Qt::white), bar);
    close->setObjectName("held-close");
    barRow->addWidget(close);
    layout->addWidget(bar);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* bodyHost = new QWidget(this);
    // Holds the loading, empty and list views and shows one at a time. They are switched by widget
    // pointer, so the order in which they are added does not matter.
    body_ = new QStackedLayout(bodyHost);
    loadingView_ = new QWidget(bodyHost);
    auto* loadingBox = new QVBoxLayout(loadingView_);
    auto* progress = new QProgressBar(loadingView_);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    loadingBox->addStretch(1);
    loadingBox->addWidget(progress);
    loadingBox->addStretch(1);
    body_->addWidget(loadingView_);

    emptyView_ = new QWidget(bodyHost);
    auto* emptyBox = new QVBoxLayout(emptyView_);
    auto* emptyIcon = new QLabel(emptyView_);
    emptyIcon->setPixmap(kitIcon("package").pixmap(48, 48));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto* emptyText = new QLabel(trq(std::string(kNoHeldOrders)), emptyView_);
    emptyText->setObjectName("held-empty");
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    setTextTone(emptyText, Tone::muted);
    emptyBox->addStretch(1);
    emptyBox->addWidget(emptyIcon);
    emptyBox->addWidget(emptyText);
    emptyBox->addStretch(1);
    body_->addWidget(emptyView_);

    listView_ = new QScrollArea(bodyHost);
    listView_->setWidgetResizable(true);
    listView_->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget(listView_);
    rows_ = new QVBoxLayout(listHost);
    rows_->setContentsMargins(8, 4, 8, 4);
    rows_->setSpacing(0);
    listView_->setWidget(listHost);
    body_->addWidget(listView_);
    layout->addWidget(bodyHost, 1);

    body_->setCurrentWidget(loadingView_);
    // The dialog takes the keyboard focus itself, so that arrows, Tab and Enter reach its own
    // handlers and not a tool button. The timer below does this from the event loop, after the
    // constructor.
    setFocusPolicy(Qt::StrongFocus);
    reload();
    QTimer::singleShot(0, this, [this] { setFocus(); });
}

// Also called by the constructor, so a new dialog is already reading. The copied service still
// refers to the same DataGateway, which must therefore outlive the read even when the dialog does
// not. The view stays on loading until showHeldOrders runs.
void HeldOrdersDialog::reload() {
    // The list is read on a worker while the dialog shows its loading view; only the latest read answers.
    const LatestLoad::Ticket ticket = loads_.begin();
    loading_ = true;
    refresh_->setEnabled(false);
    body_->setCurrentWidget(loadingView_);
    // The worker keeps its own copy of the service: the dialog may be gone before the list is.
    runInBackground<std::vector<HeldOrder>>(
        this, [service = service_, terminal = terminal_]() mutable { return service.listHeldOrders(terminal); },
        [this, ticket](ActionOutcome<std::vector<HeldOrder>> outcome) {
            // A newer begin() makes this ticket stale. The stale answer leaves loading_ and the
            // refresh button alone, since the newer read will reset them when it arrives.
            if (!loads_.isLatest(ticket)) return;
            showHeldOrders(std::move(outcome));
        });
}

// Common end of a reload and of a delete: it lifts the busy state, takes over the list and
// redraws. After a failed read the old rows are dropped and the header counts 0, so no row remains
// that the last read did not confirm.
void HeldOrdersDialog::showHeldOrders(ActionOutcome<std::vector<HeldOrder>> outcome) {
    loading_ = false;
    refresh_->setEnabled(true);
    if (outcome.ok()) {
        orders_ = std::move(*outcome.value);
    } else {
        orders_.clear();
        showToast(this, outcome.failure->text, true);
    }
    header_->setText(trq("الطلبات المعلّقة") + " (" + QString::number(orders_.size()) + ")");
    rebuildRows();
}

// Draws everything again from orders_ and selected_, and also switches the view away from loading.
// It does not correct selected_: when that lies past the end, no row is highlighted.
void HeldOrdersDialog::rebuildRows() {
    // Deleting a widget also takes its item out of the layout. What the takeAt loop then finds is
    // the stretch added at the end of the previous build, which is not in rowWidgets_ and would
    // otherwise pile up with each redraw.
    for (QWidget* w : rowWidgets_) delete w;
    rowWidgets_.clear();
    while (QLayoutItem* item = rows_->takeAt(0)) delete item;
    if (orders_.empty()) {
        body_->setCurrentWidget(emptyView_);
        return;
    }
    body_->setCurrentWidget(listView_);
    // The highlight is the accent at 12 percent opacity. It is written with HexArgb because the
    // plain name() leaves out the alpha and would paint the row in the full accent.
    QColor tint = accent_;
    tint.setAlphaF(0.12);
    for (int i = 0; i < int(orders_.size()); ++i) {
        const HeldOrder& o = orders_[std::size_t(i)];
        // The row remembers an index, not an id. That holds because showHeldOrders, the one place
        // that changes orders_, rebuilds the rows right after it.
        auto* row = new HeldRow([this, i] { resumeAt(i); }, listView_->widget());
        row->setObjectName("held-row");
        row->setFrameShape(QFrame::NoFrame);
        row->setAutoFillBackground(true);
        if (i == selected_)
            row->setStyleSheet(QString("#held-row { background: %1; border-radius: 6px; }").arg(tint.name(QColor::HexArgb)));
        auto* line = new QHBoxLayout(row);
        auto* badge = new QLabel(QString::number(o.linesCount), row);
        badge->setObjectName("held-badge");
        badge->setFixedSize(32, 32);
        badge->setAlignment(Qt::AlignCenter);
        // The radius of 16 is half of the fixed 32 by 32 size, which makes the badge a circle.
        badge->setStyleSheet(QString("#held-badge { background: %1; color: white; border-radius: 16px; font-weight: bold; }")
                                 .arg(accent_.name()));
        line->addWidget(badge);
        auto* texts = new QVBoxLayout;
        auto* title = kitLabel(LabelRole::heading, trq(heldOrderTitle(o)), std::nullopt, row);
        title->setObjectName("held-title");
        // The label is the cashier's own text: shown as typed.
        const QChar mark = layoutDirection() == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E);
        // The leading mark is a strong direction character, so a label such as "Table 5" is still
        // laid out right to left in the Arabic interface. The title without a label goes through
        // translation and carries no mark.
        if (!o.label.empty()) title->setText(mark + QString::fromStdString(o.label));
        texts->addWidget(title);
        // Set in the interface's direction: the leading date would otherwise let the names decide.
        auto* subtitle = new QLabel(mark + QString::fromStdString(heldOrderSubtitle(o, tesvar::tr("ملاحظة: "))), row);
        subtitle->setObjectName("held-subtitle");
        subtitle->setWordWrap(true);
        // Room for two lines and a small margin; longer text is cut off. With a line spacing of 16
        // the limit is 36 pixels.
        subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 4);
        setTextTone(subtitle, Tone::muted);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto* total = kitLabel(LabelRole::heading, trq(formatAmount(o.total)), std::nullopt, row);
        total->setObjectName("held-total");
        line->addWidget(total);
        // The arrow points forward in the reading direction, so it is mirrored with the layout.
        auto* resume = iconButton(layoutDirection() == Qt::RightToLeft ? "chevron-left" : "chevron-right", "استئناف", accent_, row);
        resume->setObjectName("held-resume");
        line->addWidget(resume);
        auto* remove = iconButton("trash", "حذف", kRed, row);
        remove->setObjectName("held-delete");
        line->addWidget(remove);
        connect(resume, &QToolButton::clicked, this, [this, i] { resumeAt(i); });
        connect(remove, &QToolButton::clicked, this, [this, i] { deleteAt(i); });
        rows_->addWidget(row);
        rowWidgets_.push_back(row);
        // Dividers go between rows and not after the last: three orders give two dividers and five
        // entries in rowWidgets_. They are recorded there so that the next rebuild deletes them as
        // well.
        if (i + 1 < int(orders_.size())) {
            auto* divider = new QFrame(listView_->widget());
            divider->setFrameShape(QFrame::HLine);
            setTextTone(divider, Tone::muted);
            rows_->addWidget(divider);
            rowWidgets_.push_back(divider);
        }
    }
    // Takes up the spare height so that a short list stays at the top.
    rows_->addStretch(1);
}

// Down and Tab pass 1, Up and Shift+Tab pass -1. With two orders, a step of 1 from index 1 wraps
// to 0. The rows are rebuilt because the highlight is set while they are created.
void HeldOrdersDialog::moveSelection(int step) {
    if (loading_ || orders_.empty()) return;
    selected_ = stepHeldSelection(selected_, step, int(orders_.size()));
    rebuildRows();
}

// Row tap, arrow button and Enter all end here. The range check matters for Enter, since selected_
// can lie past the end after a delete has shortened the list.
void HeldOrdersDialog::resumeAt(int index) {
    if (loading_ || index < 0 || index >= int(orders_.size())) return;
    chosen_ = orders_[std::size_t(index)];
    accept();
}

void HeldOrdersDialog::deleteAt(int index) {
    if (loading_ || index < 0 || index >= int(orders_.size())) return;
    // A copy, because the question can run an event loop in which a finished read replaces
    // orders_, and a reference would then dangle.
    const HeldOrder order = orders_[std::size_t(index)];
    const std::string message = deleteHeldOrderMessage(order);
    const bool yes = confirm_ ? confirm_("حذف الطلب المعلّق", message, "حذف")
                              : confirmDialog(this, message, "حذف الطلب المعلّق", "حذف");
    // loading_ is checked again because a reload may have started while the question was open.
    if (!yes || loading_) return;
    // The delete and the read after it run on a worker, one after the other; the dialog is busy meanwhile.
    const LatestLoad::Ticket ticket = loads_.begin();
    loading_ = true;
    refresh_->setEnabled(false);
    body_->setCurrentWidget(loadingView_);
    // Keeps the delete's failure apart from the list, so a failed delete still brings back a fresh
    // list and both can be shown.
    struct Deleted {
        std::optional<std::string> failure;
        ActionOutcome<std::vector<HeldOrder>> list;
    };
    runInBackground<Deleted>(
        this,
        [service = service_, terminal = terminal_, id = order.id]() mutable {
            Deleted done;
            try {
                // The returned false for an order already gone is not reported; the list read next
                // simply no longer has it.
                service.deleteHeldOrder(id);
            } catch (const std::exception& e) {
                done.failure = e.what();
            }
            try {
                done.list.value = service.listHeldOrders(terminal);
            } catch (...) {
                done.list.failure = currentActionFailure();
            }
            return done;
        },
        [this, ticket](ActionOutcome<Deleted> outcome) {
            if (!loads_.isLatest(ticket)) return;
            // Reached when the worker's job as a whole failed and there is no Deleted to unpack.
            // It is shown like a failed read.
            if (!outcome.ok()) return showHeldOrders({std::nullopt, outcome.failure});
            if (outcome.value->failure) showToast(this, *outcome.value->failure, true);
            showHeldOrders(std::move(outcome.value->list));
        });
}

// Tab has to be caught here because QWidget::event uses it to move the focus before keyPressEvent
// is called. Shift+Tab may arrive as Backtab or as Tab with the Shift modifier, so both forms step
// back.
bool HeldOrdersDialog::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier)) {
            moveSelection(1);
            return true;
        }
        if (k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier))) {
            moveSelection(-1);
            return true;
        }
    }
    return QDialog::event(e);
}

// Enter is taken before QDialog can use it for a default button. Other keys go on to QDialog,
// which is how Escape still closes the dialog.
void HeldOrdersDialog::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Down: moveSelection(1); return;
        case Qt::Key_Up: moveSelection(-1); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: resumeAt(selected_); return;
        default: break;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace tesvar
