/*
 * Keeps the number boxes and switches of one option form in step with a template's options. A row
 * reads its option when built, registers with OptionRows, and on user input writes the option and
 * calls notifyWritten(). That call refreshes the rows and then runs the owner's `changed`, which
 * may tear down the form, so rows and form refer to each other through QPointer. The template is
 * held by reference and has to outlive the OptionRows object.
 */
#include "printing/screens/option_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace tesvar {

namespace {

constexpr double kStep = 0.05;
constexpr double kStepMin = 0.6;
constexpr double kStepMax = 2.0;

}  // namespace

// Infinity and NaN read as "0". The 1e15 limit keeps llround inside the range of long long, and
// the 1e-9 tolerance hides arithmetic noise, so 65.9999999999 reads "66". Other values get the
// fewest digits that read back as the same double.
std::string optionNumberText(double value) {
    if (!std::isfinite(value)) return "0";
    if (std::fabs(value) < 1e15 && std::fabs(value - std::round(value)) < 1e-9)
        return std::to_string(static_cast<long long>(std::llround(value)));
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::to_string(value);
}

std::optional<double> typedOptionNumber(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    // Commas and blanks are dropped wherever they stand, so "1,234.5" reads as 1234.5.
    for (char c : text)
        if (c != ',' && c != ' ') plain.push_back(c);
    if (plain.empty()) return std::nullopt;
    const char* begin = plain.data();
    const char* end = begin + plain.size();
    // from_chars takes no leading "+" and reads "-" only with digits after it.
    bool digit = false;
    // from_chars also accepts "inf" and "nan", which this test turns away because they hold no
    // digit.
    for (char c : plain) digit = digit || (c >= '0' && c <= '9');
    if (!digit) return std::nullopt;
    double value = 0;
    const auto [stop, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
    // The whole text has to be used up: "1.2.3" stops at the second point and gives no value. A
    // number too large for a double fails through `ec`.
    if (ec != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// ---- the rows of one form ------------------------------------------------------------------------------

OptionRows::OptionRows(PrintTemplate& t, QObject* parent) : QObject(parent), template_(t) {}

// Registering takes no ownership; a destroyed box leaves a null pointer that syncRows() or
// forgetWithin() removes.
void OptionRows::addBox(OptionNumberBox* box) {
    boxes_.emplace_back(box);
}

void OptionRows::addSwitch(SwitchRow row) {
    switches_.push_back(std::move(row));
}

// Destroyed rows are dropped first, because the loops below use the pointers without a check.
void OptionRows::syncRows() {
    std::erase_if(boxes_, [](const QPointer<OptionNumberBox>& b) { return b.isNull(); });
    std::erase_if(switches_, [](const SwitchRow& s) { return s.box.isNull(); });
    for (const auto& box : boxes_) box->sync();
    for (const SwitchRow& s : switches_) s.box->setValue(template_.getOptionBool(s.key, s.fallback));
}

// Refreshing comes first, so the handler finds rows that already match the template. The local
// copy keeps the function alive even if the handler replaces `changed`.
void OptionRows::notifyWritten() {
    syncRows();
    const auto handler = changed;  // the owner may rebuild the form that holds the row
    if (handler) handler();
}

std::vector<OptionNumberBox*> OptionRows::boxesFor(const std::string& key) const {
    std::vector<OptionNumberBox*> out;
    for (const auto& box : boxes_)
        if (box && box->key() == key) out.push_back(box.data());
    return out;
}

LabeledCheckbox* OptionRows::switchFor(const std::string& key) const {
    for (const SwitchRow& s : switches_)
        if (s.box && s.key == key) return s.box.data();
    return nullptr;
}

// Widgets that are deleted with a delay would otherwise still be refreshed and found by key. Only
// descendants match, so a box passed as `area` itself stays registered.
void OptionRows::forgetWithin(const QWidget* area) {
    if (!area) return;
    std::erase_if(boxes_, [area](const QPointer<OptionNumberBox>& b) { return b.isNull() || area->isAncestorOf(b); });
    std::erase_if(switches_, [area](const SwitchRow& s) { return s.box.isNull() || area->isAncestorOf(s.box); });
}

// ---- number box ----------------------------------------------------------------------------------------

OptionNumberBox::OptionNumberBox(OptionRows& rows, std::string key, double fallback, QWidget* parent)
    : AppTextField(AppTextFieldOptions{.numeric = true}, parent), rows_(&rows), key_(std::move(key)), fallback_(fallback) {
    showStored();
    rows.addBox(this);
    // setText does not emit textEdited, so a refresh through showStored() never writes back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::optional<double> v = typedOptionNumber(text.toStdString());
        if (!v || !rows_) return;  // nothing stored: an empty or half-typed box never becomes 0
        rows_->optionTemplate().setOption(key_, *v);
        rows_->notifyWritten();
    });
}

// hasFocus() turns false when the window loses activation, but focusWidget() still names the box
// that gets the focus back.
bool OptionNumberBox::typing() const {
    // The box the user is typing in keeps what was typed, also while its window is in the background.
    return hasFocus() || (window() && window()->focusWidget() == this);
}

void OptionNumberBox::showStored() {
    if (!rows_) return;
    setText(QString::fromStdString(optionNumberText(rows_->optionTemplate().getOptionNumber(key_, fallback_))));
}

// Compares numbers, not text, so a box reading "1.50" is not rewritten for a stored 1.5. Text that
// is no number is replaced.
void OptionNumberBox::sync() {
    if (!rows_ || typing()) return;
    const double stored = rows_->optionTemplate().getOptionNumber(key_, fallback_);
    const std::optional<double> shown = typedOptionNumber(text().toStdString());
    if (shown && std::fabs(*shown - stored) < 1e-9) return;  // already reads as the stored number
    showStored();
}

// Leaving the box drops unfinished text: after a lone "-" the stored number returns, and "1,234"
// becomes "1234".
void OptionNumberBox::focusOutEvent(QFocusEvent* event) {
    AppTextField::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason) return;  // the window went to the background
    showStored();
}

// ---- rows ----------------------------------------------------------------------------------------------

QWidget* optionSwitchRow(OptionRows& rows, const std::string& key, const std::string& caption,
                         OptionSwitchRowOptions options) {
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    QPointer<OptionRows> owner(&rows);
    const bool fallback = options.fallback;
    // The callback needs the check box, which does not exist yet when the callback is passed to
    // its constructor. This shared cell is captured empty and filled afterwards.
    auto self = std::make_shared<QPointer<LabeledCheckbox>>();
    auto after = std::move(options.afterToggle);
    // The check box reports after the click is handled; by then the form may be gone.
    auto* box = new LabeledCheckbox(rows.optionTemplate().getOptionBool(key, fallback), caption,
                                    [owner, self, key, after](bool on) {
                                        if (!owner) return;
                                        owner->optionTemplate().setOption(key, on);
                                        if (*self) (*self)->setValue(on);
                                        if (after) after(on);
                                        // `after` is the caller's code and may destroy the form,
                                        // so `owner` is tested again.
                                        if (owner) owner->notifyWritten();
                                    });
    *self = box;
    lay->addWidget(box, 1);
    if (!options.help.empty()) lay->addWidget(new HelpIcon(options.help));
    rows.addSwitch({box, key, fallback});
    return row;
}

LabeledField* optionNumberRow(OptionRows& rows, const std::string& key, const std::string& caption,
                              OptionNumberRowOptions options) {
    auto* box = new OptionNumberBox(rows, key, options.fallback);
    if (options.boxWidth > 0) box->setFixedWidth(options.boxWidth);
    QWidget* field = box;
    if (options.stepper) {
        field = new QWidget;
        auto* lay = new QHBoxLayout(field);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(4);
        lay->addWidget(box, 1);
        QPointer<OptionRows> owner(&rows);
        QPointer<OptionNumberBox> guard(box);
        const double fallback = options.fallback;
        // optionStepperButtons() finds the buttons by these object names, so both places must
        // change together.
        for (const auto& [name, delta] : {std::pair{"option_step_down", -kStep}, std::pair{"option_step_up", kStep}}) {
            auto* button = new QToolButton;
            button->setObjectName(name);
            button->setText(delta < 0 ? QStringLiteral("−") : QStringLiteral("+"));
            button->setFocusPolicy(Qt::NoFocus);  // the box keeps the focus it had
            QObject::connect(button, &QToolButton::clicked, button, [owner, guard, key, fallback, delta] {
                if (!owner) return;
                PrintTemplate& t = owner->optionTemplate();
                // Steps from the stored value, not from the text in the box. 1.05 goes up to 1.1,
                // 1.98 stops at 2.0, and an absent option with fallback 0 becomes 0.6 with either
                // button.
                const double next = std::clamp(t.getOptionNumber(key, fallback) + delta, kStepMin, kStepMax);
                // Two decimals keep repeated steps from piling up binary error.
                t.setOption(key, std::round(next * 100) / 100);
                // The box may still hold the focus, and then the refresh in notifyWritten() would
                // skip it.
                if (guard) guard->showStored();
                owner->notifyWritten();
            });
            lay->addWidget(button);
        }
    }
    return new LabeledField(caption, field, kOptionCaptionWidth, options.help);
}

std::pair<QToolButton*, QToolButton*> optionStepperButtons(const LabeledField* row) {
    if (!row) return {nullptr, nullptr};
    return {row->findChild<QToolButton*>("option_step_down"), row->findChild<QToolButton*>("option_step_up")};
}

}  // namespace tesvar
