/*
 * Builds the composite widgets of the kit: a scrolling action bar, cards and header bars, chips,
 * tables of cell widgets, pulsing loading placeholders, and two layout helpers. Constructors
 * assemble the child tree and set its colours; resize, show, hide and paint events then drive what
 * depends on size or visibility. Colours that must survive a theme switch go through followTheme
 * or are looked up while painting. Both table classes share one column-fitting routine, and the
 * skeleton widgets share one bar painter and one pulse animation, which runs while the placeholder
 * is shown.
 */
#include "ui/widgets/toolbars.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPushButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QTableWidgetItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <numeric>

#include "core/text/translation.h"
#include "ui/widgets/after_input.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/table_rules.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/state/placeholder_rules.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// ---- Scroll area and action bar -----------------------------------------------------------------------

ScrollArea::ScrollArea(QWidget* content, bool thumbVisible, std::optional<int> thickness, QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    if (content) setWidget(content);
    // Callers that want the bar to appear just on overflow set the policy again after
    // construction, as ActionBar does.
    if (thumbVisible) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    if (thickness) {
        const int t = *thickness;
        // The sheet and the fixed height below use the same number, so the handle fills the bar; t
        // / 2 is integer division, so a 4-pixel bar gets a radius of 2.
        followTheme(horizontalScrollBar(), [t](bool dark) {
            return QStringLiteral("QScrollBar:horizontal { height:%1px; background:transparent; margin:0; }"
                                  "QScrollBar::handle:horizontal { background:%3; border-radius:%2px; min-width:24px; }"
                                  "QScrollBar::add-line, QScrollBar::sub-line { width:0; height:0; }")
                .arg(t)
                .arg(t / 2)
                .arg(cssColor(dark ? themeColors(true).mutedText.darker(150) : QColor(0xB8, 0xBE, 0xC6)));
        });
        horizontalScrollBar()->setFixedHeight(t);
    }
}

// Lets an ordinary vertical wheel move a strip that can only scroll sideways. The horizontal bar
// is chosen when it has a range and the vertical one has none; otherwise the vertical bar is used.
void ScrollArea::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar()->maximum() > 0 && verticalScrollBar()->maximum() == 0
                          ? horizontalScrollBar()
                          : verticalScrollBar();
    // With no range or no movement the base class decides what happens to the event, so it is not
    // swallowed here.
    if (bar->maximum() <= 0 || step == 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // A wheel notch is normally 120 units: at value 50 a step of 120 gives -70, which the clamp
    // turns into the minimum. The event is accepted even at the end of the range, so an enclosing
    // scroll area does not start moving.
    bar->setValue(std::clamp(bar->value() - step, bar->minimum(), bar->maximum()));
    event->accept();
}

ActionBarButton::ActionBarButton(const QIcon& icon, const std::string& label, std::function<void()> onPressed,
                                 QColor color, bool enabled, QWidget* parent)
    : QToolButton(parent) {
    // A toolbar always shows icon and text: a screen that brings no icon gets the kit's icon of the action.
    QIcon shown = icon;
    // The icon lookup uses the label as passed in; translation happens later, in setText, so the
    // lookup does not depend on the interface language.
    if (shown.isNull())
        if (auto name = actionIconName(label)) {
            // The table points the way an Arabic page reads; a left-to-right page points the other way.
            std::string_view drawn = *name;
            // The else matters: with two independent tests, "chevron-right" would become
            // "chevron-left" and then be turned straight back.
            if (!QGuiApplication::isRightToLeft() && drawn == "chevron-right") drawn = "chevron-left";
            else if (!QGuiApplication::isRightToLeft() && drawn == "chevron-left") drawn = "chevron-right";
            shown = kitIcon(drawn);
        }
    setIcon(shown);
    setIconSize(QSize(18, 18));
    setText(trq(label));
    // Decided from the icon after the lookup, so a button for which neither the caller nor the
    // table has an icon shows text without an empty icon slot.
    setToolButtonStyle(shown.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    setEnabled(enabled);
    // Border, padding, focus ring and the disabled look come from the application style sheet; only a
    // screen's own accent colours the text, through the palette, so disabled still dims it in both themes.
    setProperty("kit", QStringLiteral("action"));
    // kNeutralAccent doubles as "no colour of its own": such a button gets no sheet here and keeps
    // the application's text colour.
    if (color != kNeutralAccent) {
        // On the dark theme the accent is lifted towards white so that it still reads on the dark bar.
        followTheme(this, [color](bool dark) {
            // Each channel is scaled by 0.55 and raised by 0.45, so it stays within 0 to 1: 0.2
            // becomes 0.56, 0 becomes 0.45 and 1 stays 1.
            const QColor shown = dark ? QColor::fromRgbF(color.redF() * 0.55f + 0.45f, color.greenF() * 0.55f + 0.45f,
                                                         color.blueF() * 0.55f + 0.45f)
                                      : color;
            return QStringLiteral("QToolButton:enabled { color:%1; }").arg(cssColor(shown));
        });
    }
    // An empty function is not connected, because calling an empty std::function throws. The same
    // test guards the other optional callbacks.
    if (onPressed) connect(this, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

// row_ is constructed on content_, so content_ has to be declared before row_ in the class.
// content_ starts without a parent and is taken over by the scroll area through setWidget.
ActionBar::ActionBar(QWidget* parent) : QWidget(parent), content_(new QWidget()), row_(new QHBoxLayout(content_)) {
    setObjectName(QStringLiteral("action-bar"));
    row_->setContentsMargins(0, 0, 0, 4);  // room under the row for the scrollbar
    row_->setSpacing(2);
    // This stretch must remain the last item of the row: addWidget and addStretch insert at
    // count() - 1, just before it.
    row_->addStretch(1);  // keeps the children at the start; the row is at least as wide as the strip
    scroll_ = new ScrollArea(content_, true, 4, this);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The thin bar shows only while the row overflows: a strip that fits draws no empty band under itself.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 1);
    outer->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Appends a child at the end of the row and grows the bar to fit it. The child's size hint is read
// here, so give it its text and icon first; a child that becomes taller later does not raise the
// bar.
void ActionBar::addWidget(QWidget* child) {
    // An expanding child keeps its natural width in a row that scrolls.
    QSizePolicy p = child->sizePolicy();
    if (p.horizontalPolicy() & QSizePolicy::ExpandFlag) {
        p.setHorizontalPolicy(QSizePolicy::Fixed);
        child->setSizePolicy(p);
        // The width is pinned to the size hint, or to the minimum width if that is larger, because
        // a Fixed policy alone would follow later changes of the hint.
        child->setFixedWidth(std::max(child->sizeHint().width(), child->minimumWidth()));
    }
    row_->insertWidget(row_->count() - 1, child);
    // Top room, the row, the room under it for the 4-pixel scrollbar and the bottom line.
    tallest_ = std::max(tallest_, child->sizeHint().height());
    // tallest_ never shrinks, so the bar keeps the height of its tallest child so far: 30 pixels
    // give 4 + 30 + 4 + 4 + 1 = 43. The sum mirrors the margins set in the constructor and must
    // change with them.
    setFixedHeight(4 + tallest_ + 4 + 4 + 1);
}

// Adds a fixed gap of 14 pixels between groups, not an elastic stretch; it too goes before the
// trailing stretch.
void ActionBar::addStretch() { row_->insertSpacing(row_->count() - 1, 14); }

void ActionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(dividerColor(isDarkTheme(this)));
    // The line lies in the last pixel row, which the outer layout's bottom margin of 1 keeps free
    // of the scroll area.
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// ---- Cards and bars -----------------------------------------------------------------------------------

SectionCard::SectionCard(const std::string& title, QWidget* child, std::optional<QColor> accentColor,
                         std::vector<QWidget*> trailing, int padding, QWidget* parent)
    : QFrame(parent) {
    const QColor accent = accentColor.value_or(kNeutralAccent);
    setObjectName(QStringLiteral("section-card"));
    // The selector names the object, so the border and background do not cascade to the widgets
    // placed inside the card. The header's sheet does the same.
    followTheme(this, [](bool dark) {
        return QStringLiteral("QFrame#section-card { background:%1; border:1px solid %2; border-radius:6px; }")
            .arg(cssColor(cardColor(dark)), cssColor(dividerColor(dark)));
    });
    auto* col = new QVBoxLayout(this);
    // One pixel on each side leaves the frame's border visible around the header. The header's
    // corner radius is therefore 5, one less than the card's 6.
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("section-card-header"));
    header_->setFixedHeight(38);
    followTheme(header_, [accent](bool dark) {
        // In the dark theme the accent is made translucent, so the card's own surface shows
        // through; the light theme uses a mixed tint instead.
        const QColor headerColor = dark ? withOpacity(accent, 0.25) : tintColor(accent, 0.10);
        return QStringLiteral("QWidget#section-card-header { background:%1; border-bottom:1px solid %2;"
                              " border-top-left-radius:5px; border-top-right-radius:5px; }")
            .arg(cssColor(headerColor), cssColor(dividerColor(dark)));
    });
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto* bar = new QWidget(header_);
    bar->setFixedSize(3, 16);
    // The marker has the plain accent in both themes, so a sheet set once is enough.
    bar->setStyleSheet(QStringLiteral("background:%1; border-radius:1px;").arg(cssColor(accent)));
    title_ = new QLabel(trq(title), header_);
    followTheme(title_, [accent](bool dark) {
        return QStringLiteral("font-weight:700; font-size:13.5pt; color:%1; background:transparent;")
            .arg(dark ? QStringLiteral("white") : cssColor(accent));
    });
    // With an Ignored width the title's text does not dictate a minimum width for the card; a long
    // title is cut before it pushes the trailing widgets out.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(bar);
    row->addWidget(title_, 1);
    for (QWidget* w : trailing) row->addWidget(w);
    col->addWidget(header_);
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(padding, padding, padding, padding);
    if (child) bodyLayout->addWidget(child);
    // The body has the stretch, so extra height goes to the content while the header stays at 38
    // pixels.
    col->addWidget(body, 1);
}

PageHeaderBar::PageHeaderBar(const std::string& title, std::vector<QWidget*> actions, QColor color, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("page-header-bar"));
    followTheme(this, [color](bool dark) {
        return QStringLiteral("QFrame#page-header-bar { background:%1; }").arg(cssColor(tintColor(color, 0.12, dark)));
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    title_ = new QLabel(trq(title), this);
    // The accent reads on the light tint; on the dark one the title is white, as on a section card.
    followTheme(title_, [color](bool dark) {
        return QStringLiteral("font-weight:700; font-size:15pt; color:%1;").arg(dark ? QStringLiteral("white") : cssColor(color));
    });
    // As on a section card, the title gives way first when the bar is narrow, and the actions keep
    // their room.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    for (QWidget* a : actions) row->addWidget(a);
}

// Pass translate as false for text that is data rather than a phrase to look up; it is then shown
// as given.
StatusChip::StatusChip(const std::string& label, QColor color, bool translate, QWidget* parent)
    : QLabel(translate ? trq(label) : qs(label), parent) {
    setObjectName(QStringLiteral("status-chip"));
    // The look is the chip's own, whatever name a screen gives it to find it again: a sheet keyed on the
    // name left a renamed chip (the hotel's business date, the rack's occupancy) as plain text.
    setStyleSheet(QStringLiteral("QLabel { color:%1; background:%2; border:1px solid %3; border-radius:10px;"
                                 " padding:2px 8px; font-size:12pt; font-weight:600; }")
                      .arg(cssColor(color), cssColor(withOpacity(color, 0.12)), cssColor(withOpacity(color, 0.5))));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

EmptyStateView::EmptyStateView(const std::string& text, std::string_view icon, QWidget* parent)
    : QWidget(parent), text_(new QLabel(this)), icon_(new QToolButton(this)) {
    setObjectName(QStringLiteral("empty-state"));
    auto* col = new QVBoxLayout(this);
    col->setSpacing(0);
    // This stretch and the equal one at the end keep icon and text together in the vertical
    // middle.
    col->addStretch(1);
    // A button that only shows the icon, in the muted tone of the theme at half opacity.
    icon_->setObjectName(QStringLiteral("empty-state-icon"));
    // A name the kit does not know falls back to the "inbox" icon, so the view is never left with
    // an empty picture.
    icon_->setIcon(kitIcon(hasKitIcon(icon) ? icon : std::string_view("inbox"), mutedTextColor(isDarkTheme(parent))));
    icon_->setIconSize(QSize(45, 45));
    icon_->setAutoRaise(true);
    // Without focus and with mouse events passed through, the button cannot be tabbed to, hovered
    // or pressed; it serves purely as a picture.
    icon_->setFocusPolicy(Qt::NoFocus);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setStyleSheet(QStringLiteral("QToolButton, QToolButton:hover { border:none; background:transparent; }"));
    auto* effect = new QGraphicsOpacityEffect(icon_);
    effect->setOpacity(0.5);
    icon_->setGraphicsEffect(effect);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("font-size:13pt;"));
    setTextTone(text_, Tone::muted);
    // Goes through setText, so the first text is translated in the same way as later ones.
    setText(text);
    col->addWidget(icon_, 0, Qt::AlignHCenter);
    col->addSpacing(10);
    col->addWidget(text_);
    col->addStretch(1);
}

void EmptyStateView::setText(const std::string& text) { text_->setText(trq(text)); }

// ---- Simple table -------------------------------------------------------------------------------------

namespace {
constexpr int kSimpleCellPadding = 6;
}  // namespace

SimpleTable::SimpleTable(const std::vector<std::string>& headers, std::vector<std::vector<QWidget*>> rows, QColor accent,
                         std::function<void(int)> onRowTap, std::vector<int> columnWidths, QWidget* parent)
    : QTableWidget(static_cast<int>(rows.size()), static_cast<int>(headers.size()), parent),
      widths_(std::move(columnWidths)) {
    const bool dark = isDarkTheme(parent);
    QStringList titles;
    for (const std::string& h : headers) titles << trq(h);
    setHorizontalHeaderLabels(titles);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(true);
    const QColor headerTint = dark ? withOpacity(accent, 0.25) : tintColor(accent, 0.12);
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color:%1; border:0.6px solid %1; font-size:%3pt; }"
                                 "QHeaderView::section { background:%2; font-weight:700; font-size:%3pt;"
                                 " border:0; border-bottom:0.6px solid %1; padding:4px; }")
                      .arg(cssColor(dividerColor(dark)), cssColor(headerTint), QString::number(tableFontPointSize())));
    // Places the cell widgets, which the table then owns. A row shorter than the headers or a null
    // entry leaves its cells empty.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()) && c < columnCount(); ++c)
            if (QWidget* cell = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) {
                // A label cell reads from the interface's edge whatever its text: Qt put a date or a number at
                // the left of an Arabic table, against the next column. A label aligned by its screen keeps
                // that; every label gets room on both sides.
                if (auto* label = qobject_cast<QLabel*>(cell)) {
                    // AlignLeading has the same value as AlignLeft, so a label set to plain left
                    // looks like an untouched one and is realigned. A screen that needs a true
                    // left adds AlignAbsolute, which makes this test fail.
                    if ((label->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute)) == Qt::AlignLeading)
                        label->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeading) |
                                            (label->alignment() & Qt::AlignVertical_Mask));
                    // Margins count as unset when all four are zero; a label that brings its own
                    // keeps them.
                    if (label->contentsMargins().isNull()) label->setContentsMargins(kSimpleCellPadding, 0, kSimpleCellPadding, 0);
                }
                setCellWidget(r, c, cell);
            }
    if (onRowTap)
        connect(this, &QTableWidget::cellClicked, this, [this, onRowTap = std::move(onRowTap)](int row, int) {
            // The inner function takes its own copy of onRowTap, so the deferred call does not
            // rely on the copy held by the connection.
            reportAfterInput(this, [onRowTap, row] { onRowTap(row); });  // after the table handled the click
        });
    // Without fixed widths the columns share the visible width (equally, or by a WeightedTable's weights), no
    // title cut while others have room to spare. Left to itself the header keeps every column as wide as its
    // font's widest glyph, which pushed the last columns of a table with many light ones past its edge.
    if (widths_.empty()) {
        // Fixed mode leaves the widths to fitColumns, so neither the user nor the header changes
        // them. The minimum of 12 pixels, two paddings, lets narrow shares take effect.
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setMinimumSectionSize(2 * kSimpleCellPadding);
    }
}

void SimpleTable::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    fitColumns();
}

bool SimpleTable::viewportEvent(QEvent* event) {
    // The base class handles the event first, so its own reaction to the new viewport size is done
    // before the columns are measured.
    const bool handled = QTableWidget::viewportEvent(event);
    // The viewport narrows without the table being resized when the vertical scroll bar appears.
    if (event->type() == QEvent::Resize) fitColumns();
    return handled;
}

// Sets the column widths from scratch on each call, so it can be repeated after any resize. Fixed
// widths win when given and ignore the viewport; columns beyond the end of that list keep their
// width.
void SimpleTable::fitColumns() {
    if (!widths_.empty()) {
        for (int c = 0; c < columnCount() && c < static_cast<int>(widths_.size()); ++c)
            setColumnWidth(c, widths_[static_cast<std::size_t>(c)]);
        return;
    }
    constexpr int kTitleAtMost = 320;
    // The measuring font repeats the bold weight and point size that the constructor's sheet gives
    // the header sections; if the two drift apart, titles are cut or get too much room.
    QFont titleFont = horizontalHeader()->font();
    titleFont.setPointSizeF(tableFontPointSize());
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    std::vector<int> titles;
    for (int c = 0; c < columnCount(); ++c) {
        const QTableWidgetItem* item = horizontalHeaderItem(c);
        const QString title = item ? item->text() : QString();
        // A title 60 pixels wide asks for 60 + 12 + 8 = 80. The cap of 320 stops one very long
        // title from claiming the table, and an empty title asks for nothing.
        titles.push_back(title.isEmpty() ? 0 : std::min(kTitleAtMost, metrics.horizontalAdvance(title) + 2 * kSimpleCellPadding + 8));
    }
    // The result is indexed by column without a check, so it must hold at least one width per
    // column.
    const auto shares = flexWidthsAtLeast(columnFlexes(static_cast<std::size_t>(columnCount()), weights_), viewport()->width(), titles);
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, shares[static_cast<std::size_t>(c)]);
}

// ---- Serial-count chip --------------------------------------------------------------------------------

SerialCountChip::SerialCountChip(double quantity, double unitFactor, std::size_t serials, std::function<void()> onTap,
                                 QWidget* parent)
    : QToolButton(parent) {
    const SerialCount s = serialCount(quantity, unitFactor, serials);
    complete_ = s.complete;
    // One flag selects both colour and icon. The colour is handed to the icon as well as to the
    // sheet, because a style sheet's text colour does not recolour an icon.
    const QColor color = complete_ ? kSerialCompleteColor : kSerialOpenColor;
    const QString count = QString::fromStdString(tesvar::tr(std::to_string(s.entered) + "/" + std::to_string(s.required)));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(kitIcon(complete_ ? "check" : "numbers", color));
    setText(count);
    setObjectName(QStringLiteral("serial-count-chip"));
    setStyleSheet(QStringLiteral("QToolButton { color:%1; border:1px solid %1; border-radius:8px; padding:1px 6px;"
                                 " font-size:10.5pt; font-weight:600; }")
                      .arg(cssColor(color)));
    if (onTap) connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// ---- Placeholders -------------------------------------------------------------------------------------

namespace {
// Translucent white (31 of 255, about 12%) or black (20 of 255, about 8%), so the bars suit any
// background of the theme.
QColor skeletonColor(bool dark) { return dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 20); }

// Draws a pill, as the corner radius is half the height: 5 for a 10-pixel bar. It leaves the
// painter without a pen, so a caller that draws lines afterwards must set one.
void paintBar(QPainter& p, const QRect& r, bool dark) {
    p.setPen(Qt::NoPen);
    p.setBrush(skeletonColor(dark));
    p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
}
}  // namespace

// Fades a widget together with its children in an endless loop. The effect and the animation
// belong to the target and go with it; the effect replaces any graphics effect the target had. The
// animation is returned stopped, and the caller starts and stops it.
QAbstractAnimation* attachPulse(QWidget* target) {
    auto* effect = new QGraphicsOpacityEffect(target);
    effect->setOpacity(kPulseHighOpacity);
    target->setGraphicsEffect(effect);
    auto* group = new QSequentialAnimationGroup(target);
    // Despite its name this half runs from the low to the high opacity, and the other half runs
    // back. The loop therefore ends at the value it begins with and repeats without a jump.
    auto* down = new QPropertyAnimation(effect, "opacity", group);
    down->setStartValue(kPulseLowOpacity);
    down->setEndValue(kPulseHighOpacity);
    down->setDuration(kPulseHalfPeriodMs);
    down->setEasingCurve(QEasingCurve::InOutQuad);
    auto* up = new QPropertyAnimation(effect, "opacity", group);
    up->setStartValue(kPulseHighOpacity);
    up->setEndValue(kPulseLowOpacity);
    up->setDuration(kPulseHalfPeriodMs);
    up->setEasingCurve(QEasingCurve::InOutQuad);
    group->addAnimation(down);
    group->addAnimation(up);
    group->setLoopCount(-1);
    return group;
}

SkeletonBar::SkeletonBar(double widthFactor, int height, QWidget* parent) : QWidget(parent), factor_(widthFactor) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SkeletonBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A factor outside 0 to 1 is clamped, so the bar never leaves the widget: 0.7 of 200 pixels
    // gives 140.
    const int w = static_cast<int>(width() * std::clamp(factor_, 0.0, 1.0));
    QRect r(0, 0, w, height());
    // QRect's right edge is its last pixel, hence width() - 1: a bar of 140 in 200 pixels then
    // starts at 60.
    if (isRightToLeft()) r.moveRight(width() - 1);
    paintBar(p, r, isDarkTheme(this));
}

SkeletonRows::SkeletonRows(int columns, std::vector<int> columnFlex, int rows, int rowHeight, bool pulse, QWidget* parent)
    : QWidget(parent), columns_(std::max(columns, 1)), flex_(std::move(columnFlex)), rows_(rows), rowHeight_(rowHeight) {
    setObjectName(QStringLiteral("skeleton-rows"));
    // Also drops entries beyond the column count. With four columns {3, 0} becomes {3, 0, 1, 1}
    // and, after the loop below, {3, 1, 1, 1}. All weights are then positive, which keeps the sum
    // in barRect from being zero.
    flex_.resize(static_cast<std::size_t>(columns_), 1);  // missing entries count 1
    for (int& f : flex_)
        if (f <= 0) f = 1;
    setFixedHeight(rows_ * rowHeight_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (pulse) pulse_ = attachPulse(this);
}

void SkeletonRows::setRows(int rows) {
    rows_ = rows;
    // The height is fixed at rows times row height, 5 rows of 34 giving 170, so it has to be set
    // again with each new count.
    setFixedHeight(rows_ * rowHeight_);
    update();
}

// For weights {2, 1, 1} and a width of 400 one unit is 100 pixels. Column 1 starts at 200 and is
// 100 wide; less 6 pixels on each side 88 remain, and a width factor of 0.5 gives a bar of 44 at x
// = 206. With a row height of 34, row 1 puts it at y = 34 + 12 = 46.
QRect SkeletonRows::barRect(int row, int column, const QSize& size) const {
    const int total = std::accumulate(flex_.begin(), flex_.end(), 0);
    int before = 0;
    for (int c = 0; c < column; ++c) before += flex_[static_cast<std::size_t>(c)];
    const double unit = static_cast<double>(size.width()) / total;
    // The start comes from the summed weights, not from the truncated widths before it, so
    // rounding does not add up across the columns.
    const int cellX = static_cast<int>(before * unit);
    const int cellW = static_cast<int>(flex_[static_cast<std::size_t>(column)] * unit);
    // A cell narrower than its two gaps gives a bar of width 0 instead of a negative one.
    const int inner = std::max(cellW - 12, 0);
    const int barW = static_cast<int>(inner * skeletonWidthFactor(row, column));
    QRect r(cellX + 6, row * rowHeight_ + (rowHeight_ - 10) / 2, barW, 10);
    if (layoutDirection() == Qt::RightToLeft) {
        // Columns run from the right and each bar sits at its cell's start (right) edge.
        r.moveRight(size.width() - 1 - cellX - 6);
    }
    return r;
}

void SkeletonRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme(this);
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) paintBar(p, barRect(r, c, size()), dark);
        QPen line(dividerColor(dark));
        line.setWidthF(0.4);
        // Set anew for each row, since paintBar has switched the pen off. The line at the half
        // pixel falls within the row's last pixel line, at 33.5 for a first row 34 high.
        p.setPen(line);
        p.drawLine(QPointF(0, (r + 1) * rowHeight_ - 0.5), QPointF(width(), (r + 1) * rowHeight_ - 0.5));
    }
}

void SkeletonRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pulse runs while the widget is shown, so a hidden placeholder causes no repaints. It is
    // tested first because rows built without a pulse have no animation.
    if (pulse_) pulse_->start();
}

void SkeletonRows::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (pulse_) pulse_->stop();
}

PageSkeleton::PageSkeleton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page-skeleton"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(12);
    col->setSizeConstraint(QLayout::SetNoConstraint);  // the rows follow the height, not the other way round
    auto* header = new QWidget(this);
    header->setFixedHeight(34);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 6, 0, 6);
    headerRow->setSpacing(6);
    // The header's height of 34 less margins of 6 above and below leaves exactly the bars' 22.
    // Three bars with stretch 1 against an empty stretch of 3 fill about half the width.
    for (double f : {0.9, 0.7, 0.8}) headerRow->addWidget(new SkeletonBar(f, 22, header), 1);
    headerRow->addStretch(3);
    col->addWidget(header);
    // The rows get no pulse of their own, since the page's effect already fades its children and a
    // second one would multiply the opacities. No height is known yet, so a default row count
    // serves until the first resize.
    rows_ = new SkeletonRows(5, {}, pageSkeletonRows(std::nullopt), 34, false, this);
    col->addWidget(rows_);
    col->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pulse_ = attachPulse(this);
}

int PageSkeleton::rows() const { return rows_->rows(); }

void PageSkeleton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The new count changes the fixed height of the rows inside this widget, not of the widget
    // itself, so the resize does not trigger itself again.
    rows_->setRows(pageSkeletonRows(static_cast<double>(height())));
}

void PageSkeleton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    pulse_->start();
}

void PageSkeleton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pulse_->stop();
}

}  // namespace tesvar

namespace tesvar {

WeightedTable::WeightedTable(const std::vector<std::string>& headers, std::vector<std::vector<QWidget*>> rows,
                             QColor accent, std::function<void(int)> onRowTap, std::vector<int> weights,
                             QWidget* parent)
    : SimpleTable(headers, std::move(rows), accent, std::move(onRowTap), {}, parent) {
    // The base constructor gets no fixed widths, which selects the flexible branch of fitColumns.
    // The weights arrive after it has run, so the columns are fitted once more with them.
    weights_ = std::move(weights);
    fitColumns();
}

DialogButtonRow dialogButtonRow(QDialog* dialog, std::string_view cancelText, std::string_view acceptText,
                                const QIcon& acceptIcon) {
    // The layout and both buttons have no parent yet. The caller must add row.layout to the
    // dialog's layout, which makes the buttons children of the dialog.
    DialogButtonRow row;
    row.layout = new QHBoxLayout;
    row.cancel = new QPushButton(QString::fromStdString(tr(cancelText)));
    row.cancel->setFlat(true);
    row.accept = new QPushButton(acceptIcon, QString::fromStdString(tr(acceptText)));
    // Makes Enter trigger the accept button in the dialog.
    row.accept->setDefault(true);
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(row.accept, &QPushButton::clicked, dialog, &QDialog::accept);
    // The leading stretch pushes both buttons to the trailing edge, which is on the left in a
    // right-to-left interface.
    row.layout->addStretch();
    row.layout->addWidget(row.cancel);
    row.layout->addWidget(row.accept);
    return row;
}

// Empties a layout so that it can be filled again; the layout itself stays. takeAt hands over each
// item and returns null once none is left, which ends the loop.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater lets a widget's own signal handler call this function without destroying
            // the widget under it. Hiding it at once keeps it from being painted until the event
            // loop deletes it.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // A row or grid added with addLayout holds widgets of the same parent: they would stay painted.
            clearLayout(inner);
        }
        // Deleting a widget's item does not delete the widget, and a spacer needs nothing more.
        // For a nested layout the item is that layout itself, so it must be emptied first.
        delete item;
    }
}

}  // namespace tesvar
