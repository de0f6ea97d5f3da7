/*
 * Shows the dining tables as a list and lets a user with the right add, edit and delete them.
 * Clicks open a dialog or a confirmation first, and the public write methods then pass the work to
 * RestaurantTablesState through runWithFeedback. A successful write ends in reload(), which
 * fetches the rows again and hands them to the state, and rebuild() draws the whole content anew
 * from that state. running_ is raised before each piece of work and lowered in its completion
 * callback. The right is asked in every change path, both before a dialog opens and again before
 * the write starts.
 */
#include "restaurant/screens/restaurant_tables_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

QFrame* tablesSeparator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLineEdit* tablesDigitsField(const std::string& text) {
    auto* field = new QLineEdit(qs(text));
    // The input method hint only suggests a digit keyboard; it does not validate, so letters can
    // still be typed or pasted. The text is therefore parsed later with a fallback: an unreadable
    // count becomes 1 and unreadable seats become 4.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

}  // namespace

// body_ must exist before rebuild(), which places the content in it. The first rebuild() gives the
// screen something to show while the read started by reload() is still running.
RestaurantTablesScreen::RestaurantTablesScreen(std::shared_ptr<DataGateway> gateway, std::function<bool()> mayManage,
                                               QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway)), mayManage_(std::move(mayManage)), accent_(accent) {
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(kSpaceL, kSpaceL, kSpaceL, kSpaceL);
    rebuild();
    reload();
}

// An empty mayManage_ counts as a refusal, so a screen built without the check cannot change
// anything. The refusal toast is shown here, and callers just return on false.
bool RestaurantTablesScreen::allowed() {
    if (mayManage_ && mayManage_()) return true;
    showToast(this, kNoRestaurantManageRight, true);
    return false;
}

// Reading needs no right, so allowed() is not asked. The callback redraws whether or not rows
// arrived: without rows the state is untouched and the same list is drawn again.
void RestaurantTablesScreen::reload() {
    ++running_;
    RestaurantTablesState* state = &state_;
    runWithFeedback(this, [state] { return state->fetchRows(); }, {},
                    std::function<void(std::optional<std::vector<RestaurantTableRow>>)>(
                        [this](std::optional<std::vector<RestaurantTableRow>> rows) {
                            // Lowered before the result is looked at, so a failed read also brings
                            // the counter back down.
                            --running_;
                            if (rows) state_.setRows(std::move(*rows));
                            rebuild();
                        }));
}

// Shared ending of the three writes. After a success the counter goes from 1 to 0 and back to 1
// within this call, because reload() raises it for the new read; after a failure it stays at 0 and
// nothing is redrawn.
void RestaurantTablesScreen::afterWrite(bool ok) {
    --running_;
    // A failure has shown its text; the list stays as it was.
    if (ok) reload();
}

void RestaurantTablesScreen::addTables(const NewTablesForm& form) {
    if (!allowed()) return;
    ++running_;
    RestaurantTablesState* state = &state_;
    // The form and the rows are captured by value, so the worker does not read rows_ while a
    // finishing reload() replaces it on the screen's side.
    runWithFeedback(this, [state, form, rows = state_.rows()] { state->addTables(form, rows); }, {},
                    std::function<void(bool)>([this](bool ok) { afterWrite(ok); }));
}

void RestaurantTablesScreen::saveTable(const RestaurantTableRow& row, const TableEditForm& form) {
    if (!allowed()) return;
    ++running_;
    RestaurantTablesState* state = &state_;
    // The id is all the update needs to find its record. The table's code is not part of the form,
    // so an edit leaves it unchanged.
    runWithFeedback(this, [state, id = row.id, form] { state->saveTable(id, form); }, {},
                    std::function<void(bool)>([this](bool ok) { afterWrite(ok); }));
}

// The checks run from cheapest to most disruptive: the right, then an open order known from the
// listed row, then the question to the user. With confirmed set to true the question is skipped,
// but the other two checks still apply.
void RestaurantTablesScreen::deleteTable(const RestaurantTableRow& row, bool confirmed) {
    if (!allowed()) return;
    if (const auto refusal = RestaurantTablesState::deleteRefusal(row)) {
        showToast(this, *refusal, true);
        return;
    }
    if (!confirmed && !confirmDialog(this, "حذف " + row.name + "؟", "الطاولات", "حذف", ButtonRole::destructive)) return;
    ++running_;
    RestaurantTablesState* state = &state_;
    // The whole row is copied, not just its id, because the audit entry written after the delete
    // also records the table's name.
    runWithFeedback(this, [state, row] { state->deleteTable(row); }, {},
                    std::function<void(bool)>([this](bool ok) { afterWrite(ok); }));
}

// Throws the old content away and draws one of three views from the state: loading, empty or the
// list. Widgets hold no data worth keeping, so any change to the state has to be followed by a
// call to this to become visible.
void RestaurantTablesScreen::rebuild() {
    if (content_) {
        body_->removeWidget(content_);
        // deleteLater() leaves the old widget alive until the event loop gets to it, and
        // removeWidget() does not hide it. Without hide() it would stay painted under the new
        // content until then.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 0, 0);
    // Adding it to the layout also makes this screen its parent, which is why it is created
    // without one.
    body_->addWidget(content_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        // Equal minimum and maximum turn the bar into a busy indicator, since the read reports no
        // progress.
        progress->setRange(0, 0);
        progress->setObjectName("tablesLoading");
        v->addWidget(progress);
        v->addStretch(1);
        return;
    }

    auto* strip = new QHBoxLayout;
    auto* add = new QPushButton(kitIcon("plus"), trq("إضافة طاولات"));
    add->setObjectName("tablesAdd");
    setButtonRole(add, ButtonRole::primary);
    connect(add, &QPushButton::clicked, this, [this] { openAddDialog(); });
    strip->addWidget(add);
    auto* refresh = new QPushButton(kitIcon("refresh"), trq("تحديث"));
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    strip->addWidget(refresh);
    strip->addStretch(1);
    auto* count = new QLabel(trq(state_.countText()));
    count->setObjectName("tablesCount");
    strip->addWidget(count);
    v->addLayout(strip);

    if (state_.rows().empty()) {
        auto* empty = new QVBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("armchair", QColor("#8A8F98")).pixmap(48, 48));
        icon->setAlignment(Qt::AlignCenter);
        empty->addWidget(icon);
        auto* text = new QLabel(trq("لا طاولات — اضغط «إضافة طاولات» وحدّد العدد"));
        text->setObjectName("tablesEmpty");
        text->setAlignment(Qt::AlignCenter);
        setTextTone(text, Tone::muted);
        empty->addWidget(text);
        // Stretch 1 above and 2 below puts the message about a third of the way down rather than
        // in the middle.
        v->addStretch(1);
        v->addLayout(empty);
        v->addStretch(2);
        return;
    }

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < state_.rows().size(); ++i) {
        // A copy, because the click handlers below capture it and the state's vector is replaced
        // on every successful reload. The dialogs therefore start from the row as it was when the
        // list was drawn.
        const RestaurantTableRow row = state_.rows()[i];
        // Colour and label both come from the shown status, in which an open order outranks the
        // stored value. A table stored as "reserved" with an open order is drawn in the "busy"
        // colour and with the "busy" label.
        const std::string shown = shownTableStatus(row);
        const QColor colour(QString::fromStdString(tableStatusColour(shown)));
        // Skipped for the first row, so lines appear between tiles only: three tables give two
        // lines.
        if (i) rows->addWidget(tablesSeparator());
        // The tile is itself a button with a layout inside. Labels let mouse clicks through to it,
        // so a click on the text opens the editor, while the pencil and trash buttons take their
        // own clicks.
        auto* tile = new QPushButton;
        tile->setFlat(true);
        tile->setObjectName(QString("tableTile%1").arg(row.id));
        tile->setMinimumHeight(52);
        auto* h = new QHBoxLayout(tile);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("armchair", colour).pixmap(24, 24));
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(trq(row.name));
        setTextRole(title, TextRole::label);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
        QString sub = trq(row.area) + " · " + QString::number(row.seats) + trq(" مقاعد");
        // Hidden tables are listed here too, marked by this suffix, so that they can be made
        // visible again.
        if (!row.isActive) sub += trq(" · مخفية");
        auto* subtitle = new QLabel(sub);
        subtitle->setObjectName(QString("tableSubtitle%1").arg(row.id));
        setTextTone(subtitle, Tone::muted);
        texts->addWidget(subtitle);
        h->addLayout(texts, 1);
        auto* chip = new QLabel(trq(tableStatusLabel(shown)));
        chip->setObjectName(QString("tableStatus%1").arg(row.id));
        // QString::arg replaces every occurrence of %1, so a single argument sets both the text
        // and the border colour.
        chip->setStyleSheet(QString("QLabel { color: %1; border: 1px solid %1; border-radius: 10px; padding: 2px 10px; }")
                                .arg(cssColor(colour)));
        h->addWidget(chip);
        auto* edit = new QToolButton;
        edit->setIcon(kitIcon("pencil"));
        edit->setToolTip(trq("تعديل"));
        connect(edit, &QToolButton::clicked, this, [this, row] { openEditDialog(row); });
        h->addWidget(edit);
        auto* del = new QToolButton;
        del->setObjectName(QString("tableDelete%1").arg(row.id));
        del->setIcon(kitIcon("trash", QColor("#9A3B2E")));
        del->setToolTip(trq("حذف"));
        connect(del, &QToolButton::clicked, this, [this, row] { deleteTable(row, false); });
        h->addWidget(del);
        connect(tile, &QPushButton::clicked, this, [this, row] { openEditDialog(row); });
        rows->addWidget(tile);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
}

// The right is checked before the dialog opens to spare the user filling it in for nothing, and
// once more in addTables(), as it may be withdrawn while the dialog is open.
void RestaurantTablesScreen::openAddDialog() {
    if (!allowed()) return;
    // The dialog lives on the stack and exec() blocks, so its child fields still exist when their
    // text is read after it closes.
    QDialog dialog(this);
    dialog.setWindowTitle(trq("إضافة طاولات"));
    dialog.setFixedWidth(380);
    auto* v = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    const NewTablesForm start;
    auto* count = tablesDigitsField(start.count);
    auto* label = new QLineEdit(qs(start.label));
    label->setPlaceholderText(trq("طاولة"));
    auto* area = new QLineEdit(qs(start.area));
    area->setPlaceholderText(trq("الصالة · التراس"));
    auto* seats = tablesDigitsField(start.seats);
    form->addRow(trq("العدد"), count);
    form->addRow(trq("مسمّى الطاولة"), label);
    form->addRow(trq("المنطقة"), area);
    form->addRow(trq("المقاعد"), seats);
    v->addLayout(form);
    auto* hint = new QLabel(trq("العدد 10 ينشئ عشر طاولات مرقّمة تلقائياً بعد آخر رقم موجود."));
    hint->setWordWrap(true);
    setTextTone(hint, Tone::muted);
    v->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(trq("إضافة"));
    ok->setStyleSheet(filledButtonStyle(accent_));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    // The values fill NewTablesForm by position, so their order has to match its fields: count,
    // label, area, seats. They go in as typed; trimming and number parsing happen when the
    // statements are built.
    addTables({count->text().toStdString(), label->text().toStdString(), area->text().toStdString(), seats->text().toStdString()});
}

void RestaurantTablesScreen::openEditDialog(const RestaurantTableRow& row) {
    if (!allowed()) return;
    // The form carries the stored status, not the shown one. A table listed as busy because of an
    // open order may therefore open here as free or reserved, which is when the note further down
    // appears.
    TableEditForm start = tableEditFormFrom(row);
    QDialog dialog(this);
    dialog.setWindowTitle(trq("طاولة " + row.code));
    dialog.setFixedWidth(380);
    auto* v = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(qs(start.name));
    auto* area = new QLineEdit(qs(start.area));
    auto* seats = tablesDigitsField(start.seats);
    auto* status = new QComboBox;
    // Each entry shows a translated label but carries the status code as its data. Searching and
    // saving go by the code, so the interface language does not affect what is stored.
    for (const char* code : kTableStatuses) status->addItem(trq(tableStatusLabel(code)), QString(code));
    // findData() returns -1 for a status missing from kTableStatuses, and the max turns that into
    // 0, selecting the first entry instead of leaving the box blank.
    status->setCurrentIndex(std::max(0, status->findData(qs(start.status))));
    auto* visible = new QCheckBox(trq("تظهر في شاشة الكاشير"));
    visible->setChecked(start.isActive);
    form->addRow(trq("الاسم"), name);
    form->addRow(trq("المنطقة"), area);
    form->addRow(trq("المقاعد"), seats);
    form->addRow(trq("الحالة"), status);
    v->addLayout(form);
    v->addWidget(visible);
    if (start.hasOpenOrder) {
        auto* note = new QLabel(trq(kTableEditOpenOrderNote));
        note->setWordWrap(true);
        setTextTone(note, Tone::warning);
        v->addWidget(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* ok = new QPushButton(trq("حفظ"));
    ok->setStyleSheet(filledButtonStyle(accent_));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    // The form that filled the dialog is reused for saving, so every editable field has to be
    // copied back here; one left out would silently keep its old value.
    start.name = name->text().toStdString();
    start.area = area->text().toStdString();
    start.seats = seats->text().toStdString();
    start.status = status->currentData().toString().toStdString();
    start.isActive = visible->isChecked();
    saveTable(row, start);
}

}  // namespace tesvar
