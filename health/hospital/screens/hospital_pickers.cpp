/*
 * Asks for a doctor, a time or a service in a modal dialog, and builds two dropdown fields for
 * other dialogs to embed. The three choosers block in exec() and return nullopt when nothing was
 * chosen; a failed lookup becomes a toast, not an exception for the caller. List rows are matched
 * to records by position, so a list and its vector must be filled in the same order.
 * coverageChoiceField() sits on hospitalChoiceField() and translates between an optional id and
 * the dropdown's value.
 */
#include "health/hospital/screens/hospital_pickers.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/hospital/hospital_records.h"
#include "health/hospital/hospital_service.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {

namespace {

// A code without a label comes back unchanged, so the doctor's line still shows something.
std::string hospitalSpecialtyCaption(const std::string& code) {
    for (const ClinicCodeLabel& l : clinicSpecialtyLabels())
        if (l.code == code) return std::string(l.label);
    return code;
}

}  // namespace

std::optional<Doctor> pickDoctor(QWidget* screen, const HealthContext& context, const std::string& title,
                                 const std::optional<std::string>& specialty) {
    // Turns null if the screen is destroyed, and is tested before it serves as a parent. A null
    // screen therefore gives nullopt even when doctors are found.
    QPointer<QWidget> guard(screen);
    std::vector<Doctor> doctors;
    try {
        doctors = doctorsToPick(context, specialty);
    } catch (const std::exception& e) {
        if (guard) showToast(guard, e.what(), true);
        return std::nullopt;
    }
    if (!guard) return std::nullopt;
    if (doctors.empty()) {
        showToast(guard, std::string(kDefineDoctorsFirst), true);
        return std::nullopt;
    }
    // A single doctor is returned without a dialog, so a caller cannot count on the user having
    // seen or confirmed the name.
    if (doctors.size() == 1) return doctors.front();
    QDialog sheet(guard);
    sheet.setObjectName(QStringLiteral("doctorChoice"));
    sheet.setWindowTitle(trq(title));
    auto* layout = new QVBoxLayout(&sheet);
    auto* heading = new QLabel(trq(title));
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(heading);
    auto* list = new QListWidget;
    for (const Doctor& d : doctors) {
        std::string caption = d.name;
        if (d.specialty && !d.specialty->empty()) caption += " — " + tesvar::tr(hospitalSpecialtyCaption(*d.specialty));
        list->addItem(QString::fromStdString(caption));
    }
    layout->addWidget(list);
    std::optional<Doctor> chosen;
    QObject::connect(list, &QListWidget::itemClicked, &sheet, [&](QListWidgetItem* item) {
        // Row n is doctors[n], because the loop above added them in order. One click chooses and
        // closes.
        chosen = doctors[static_cast<std::size_t>(list->row(item))];
        sheet.accept();
    });
    sheet.exec();
    return chosen;
}

std::optional<std::string> pickTimeOfDay(QWidget* screen, const std::string& current) {
    const auto [hours, minutes] = timeOfDayStart(current);
    QDialog dialog(screen);
    dialog.setWindowTitle(trq("الوقت"));
    auto* layout = new QVBoxLayout(&dialog);
    // The remainders bring the start into the range QTime accepts: 24 hours and 0 minutes open as
    // 00:00, where an hour of 24 would make the QTime invalid.
    auto* edit = new QTimeEdit(QTime(hours % 24, minutes % 60));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    buttons->addButton(trq("موافق"), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancelling gives nullopt and not a time, since 00:00 is a valid choice.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return timeOfDayText(edit->time().hour(), edit->time().minute());
}

std::optional<ServiceCatalogEntry> pickClinicService(QWidget* screen, const HealthContext& context, const std::string& title,
                                                     const std::optional<std::string>& category, QColor color) {
    QDialog dialog(screen);
    dialog.setObjectName(QStringLiteral("serviceChoice"));
    dialog.setWindowTitle(trq(title));
    dialog.resize(460, 520);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(trq(title));
    heading->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(color.name()));
    layout->addWidget(heading);
    auto* search = new QLineEdit;
    search->setPlaceholderText(trq("بحث"));
    layout->addWidget(search);
    auto* list = new QListWidget;
    layout->addWidget(list, 1);
    std::vector<ServiceCatalogEntry> shown;
    // Refills the list and `shown` together, because a click looks up its service by row. A failed
    // search empties both, so a result of the earlier text cannot be picked. It runs in the
    // foreground on each change of the text.
    const auto fill = [&] {
        list->clear();
        try {
            shown = servicesToPick(context, search->text().trimmed().toStdString(), category);
        } catch (const std::exception& e) {
            shown.clear();
            showToast(&dialog, e.what(), true);
        }
        for (const ServiceCatalogEntry& s : shown)
            list->addItem(QString::fromStdString(s.code + " — " + s.name + " · " + formatAmount(s.price)));
    };
    QObject::connect(search, &QLineEdit::textChanged, &dialog, [&] { fill(); });
    std::optional<ServiceCatalogEntry> chosen;
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem* item) {
        chosen = shown[static_cast<std::size_t>(list->row(item))];
        dialog.accept();
    });
    // The first fill, with an empty search text: textChanged has not fired yet.
    fill();
    dialog.exec();
    return chosen;
}

MapDropdownField* hospitalChoiceField(const std::string& label, std::vector<std::pair<QVariant, std::string>> options,
                                      const QVariant& value, std::function<void(QVariant)> onChange, QWidget* parent) {
    // The callback is handed to the constructor before the field's address is known, so it reaches
    // the field through a shared holder filled in afterwards. The QPointer turns null with the
    // field, and setValue() is then skipped.
    auto shown = std::make_shared<QPointer<MapDropdownField>>();
    auto* field = new MapDropdownField(
        label, std::move(options), value,
        [shown, onChange = std::move(onChange)](QVariant chosen) {
            // Set before onChange runs, so a handler that looks at the field finds the new value.
            if (*shown) (*shown)->setValue(chosen);
            if (onChange) onChange(std::move(chosen));
        },
        true, parent);
    *shown = field;
    return field;
}

MapDropdownField* coverageChoiceField(const std::vector<PatientCoverage>& coverages, std::optional<std::int64_t> selected,
                                      std::function<void(std::optional<std::int64_t>)> onChange, QWidget* parent) {
    // 0 stands for cash: no coverage has that id.
    std::vector<std::pair<QVariant, std::string>> options{{QVariant(qint64(0)), "نقدي"}};
    // A coverage without an id is left out, because the choice is reported by id alone.
    for (const PatientCoverage& c : coverages)
        if (c.id) options.emplace_back(QVariant(qint64(*c.id)), coverageChoiceCaption(c));
    return hospitalChoiceField(
        "طريقة الدفع", std::move(options), QVariant(qint64(selected.value_or(0))),
        [onChange = std::move(onChange)](QVariant value) {
            // Reverses the value_or(0) above: 7 is reported as id 7, and the cash entry's 0 as
            // nullopt.
            const qint64 id = value.toLongLong();
            if (onChange) onChange(id > 0 ? std::optional<std::int64_t>(id) : std::nullopt);
        },
        parent);
}

}  // namespace tesvar
