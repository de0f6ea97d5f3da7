/*
 * Lets the user pick a pilgrim, a partner or a departure. The two search pickers share
 * pickWithClear, which puts a clearing entry before the found rows and turns the outcome into
 * kept, cleared or chosen. DeparturePicker loads its entries when first shown and reports a user's
 * choice through onChanged_. The owner answers with setSelected, which redraws the dropdown from
 * entries_ and selected_.
 */
#include "umrah/screens/umrah_pickers.h"

#include "umrah/setup/setup_screen_state.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/pilgrims/pilgrim_rows.h"
#include "umrah/screens/umrah_widgets.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/setup/umrah_setup_service.h"

namespace tesvar {

namespace {

// One entry of a picker: the explicit clearing entry, or a row.
struct PickEntry {
    // When true the row is empty and must not be read for a label or an id.
    bool clear = false;
    Row row;
};

// Load is called with the search text and returns rows; the label and subtitle functions only ever
// see real rows, as the clearing entry is handled before them.
template <class Load>
PickResult<Row> pickWithClear(QWidget* context, const std::string& title, const std::string& clearLabel, Load load,
                              std::function<std::string(const Row&)> labelOf,
                              std::function<std::string(const Row&)> subtitleOf) {
    SearchPickerOptions<PickEntry> options;
    options.title = tesvar::tr(title);
    options.accent = umrahAccent();
    options.load = [load, clearLabel](const std::string& text) {
        // Added to the result of each search, so the field can be cleared even when nothing
        // matches: three rows found give four entries.
        std::vector<PickEntry> entries{{true, Row()}};
        for (Row& row : load(text)) entries.push_back({false, std::move(row)});
        return entries;
    };
    options.labelOf = [labelOf, clearLabel](const PickEntry& e) { return e.clear ? tesvar::tr(clearLabel) : labelOf(e.row); };
    options.subtitleOf = [subtitleOf](const PickEntry& e) { return e.clear ? std::string() : subtitleOf(e.row); };
    const std::optional<PickEntry> picked = showSearchPicker<PickEntry>(context, std::move(options));
    // Closing the picker and choosing the clearing entry must stay apart: the first leaves the
    // field's value, the second empties it.
    if (!picked) return PickResult<Row>::kept();
    if (picked->clear) return PickResult<Row>::cleared();
    return PickResult<Row>::chosen(picked->row);
}

}  // namespace

PickResult<Row> pickUmrahPilgrim(QWidget* context, const UmrahContextSource& contextFor, const std::string& clearLabel) {
    return pickWithClear(
        context, "اختيار معتمر — بالاسم أو رقم الملف أو الجواز أو الجوال", clearLabel,
        [contextFor](const std::string& text) {
            // The context is asked for at each search, not once when the picker opens.
            return UmrahPickersState::searchPilgrims(contextFor(), text);
        },
        pilgrimPickerTitle, pilgrimPickerSubtitle);
}

// The vendor flag picks both the title and the kind of partner searched, so the two cannot
// disagree.
PickResult<Row> pickUmrahPartner(QWidget* context, const UmrahContextSource& contextFor, bool vendor,
                                 const std::string& clearLabel) {
    return pickWithClear(
        context, vendor ? "اختيار مورد" : "اختيار عميل", clearLabel,
        [contextFor, vendor](const std::string& text) { return UmrahPickersState::searchPartners(contextFor(), text, vendor); },
        [](const Row& r) { return r.text("code") + " — " + r.text("name"); }, [](const Row& r) { return r.text("mobile"); });
}

DeparturePicker::DeparturePicker(UmrahContextSource contextFor, std::optional<std::int64_t> selected,
                                 std::function<void(std::optional<std::int64_t>)> onChanged, bool allowAll, int width,
                                 QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), selected_(selected), onChanged_(std::move(onChanged)),
      allowAll_(allowAll) {
    setObjectName(QStringLiteral("DeparturePicker"));
    setFixedWidth(width);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* caption = new QLabel(trq("الرحلة"));
    setTextTone(caption, Tone::muted);
    col->addWidget(caption);
    dropdown_ = new DropdownField({}, std::nullopt, {}, "الرحلة");
    // Keeps long captions from widening the dropdown beyond the fixed width of the picker.
    dropdown_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    col->addWidget(dropdown_);
    // activated fires for a user's choice only, not for setCurrentIndex. The handler leaves
    // selected_ alone: an owner that does not call setSelected sees the old selection return at
    // the next rebuild.
    QObject::connect(dropdown_, &QComboBox::activated, this, [this](int index) {
        // Item and entry share one index, which holds because rebuild adds one item for each entry
        // in order.
        if (index < 0 || index >= static_cast<int>(entries_.size())) return;
        if (onChanged_) onChanged_(entries_[static_cast<std::size_t>(index)].id);
    });
}

void DeparturePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void DeparturePicker::load() {
    // A second show while the first load is under way must not start another.
    if (loaded_ || loading_) return;
    loading_ = true;
    runWithFeedback(this, [context = contextFor_()] { return UmrahPickersState::departures(context); }, {},
                    std::function<void(std::optional<Rows>)>([this](std::optional<Rows> rows) {
                        loading_ = false;
                        loaded_ = true;
                        entries_ = departurePickerEntries(rows ? *rows : Rows{}, allowAll_);
                        // A selection set before the entries arrived had nothing to point at; this
                        // rebuild makes it visible.
                        rebuild();
                    }));
}

// May be called before the load: the id is kept and the dropdown stays empty until then.
void DeparturePicker::setSelected(std::optional<std::int64_t> selected) {
    selected_ = selected;
    rebuild();
}

void DeparturePicker::rebuild() {
    // Clearing and filling move the current index, and listeners must not take that for a choice.
    QSignalBlocker block(dropdown_);
    dropdown_->clear();
    for (const DeparturePickerEntry& e : entries_) {
        // The captions carry codes and names as typed; only the "all" entry is a fixed text. The date after the
        // package's Arabic name is isolated, or it reads «22-03-2025».
        const QString caption = qs(uiLanguage() == "en" ? e.caption : isolateDatesLeftToRight(e.caption));
        // Leaves 40 pixels of the width for the frame and arrow: a picker 320 wide cuts captions
        // at 280.
        dropdown_->addItem(fontMetrics().elidedText(caption, Qt::ElideRight, width() - 40),
                           e.id ? QVariant(static_cast<qlonglong>(*e.id)) : QVariant());
    }
    const auto index = departurePickerIndex(entries_, selected_);
    // An id that is not among the entries gives -1, which shows no item as chosen instead of the
    // first one.
    dropdown_->setCurrentIndex(index ? static_cast<int>(*index) : -1);
}

}  // namespace tesvar
