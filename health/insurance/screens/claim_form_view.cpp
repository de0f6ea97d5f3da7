/*
 * Draws a claim form as nested Qt widgets on a white ground and opens it in a printable dialog.
 * formLabel makes the texts, formBox joins two captions and a value in a frame, boxRow sets boxes
 * side by side, and the ClaimFormView constructor stacks rows, bands and the service table from
 * top to bottom. The data is read during construction and not kept, so a view is a snapshot:
 * changed data needs a new view. data.dental() picks the dental wording and adds the tooth column,
 * and has to be followed alike by the headers, the item rows and the total row.
 */
#include "health/insurance/screens/claim_form_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "printing/screens/printable_dialog.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

std::string formValue(const Value& value) { return claimFormValue(value); }

// The colour is set explicitly, black unless given, so the text does not follow the application's
// own palette and stays readable on the white form.
QLabel* formLabel(const std::string& text, int points, bool bold = false, QColor colour = Qt::black) {
    auto* label = new QLabel(QString::fromStdString(text));
    // Left to itself a QLabel guesses the format, so a note or name holding something like "<b>"
    // would be drawn as markup instead of as typed.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSize(points);
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

// `lines` reserves height rather than limiting it: 16 pixels a line, so 2 keeps at least 32 even
// for an empty value, and a long value wraps and makes the box taller.
QWidget* formBox(const char* english, const char* arabic, const std::string& value, int lines = 1) {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    // QLabel is itself a QFrame, so the first rule would also draw a border round the captions and
    // the value; the second rule takes it off them again.
    frame->setStyleSheet("QFrame { border: 1px solid #9e9e9e; background: white; } QLabel { border: none; }");
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    auto* labels = new QHBoxLayout;
    QLabel* en = formLabel(english, 8, false, QColor(0x75, 0x75, 0x75));
    en->setLayoutDirection(Qt::LeftToRight);
    labels->addWidget(en);
    labels->addStretch();
    labels->addWidget(formLabel(arabic, 8, false, QColor(0x75, 0x75, 0x75)));
    layout->addLayout(labels);
    QLabel* v = formLabel(value, 11);
    v->setWordWrap(true);
    v->setMinimumHeight(16 * lines);
    layout->addWidget(v);
    return frame;
}

// One box of a row. `weight` is its stretch beside its neighbours: with weights 3, 1, 1 and 1 the
// first box gets about half of the width. The captions are bare pointers and are not copied here,
// so they have to outlive the row's building, as string literals do.
struct FormBox {
    const char* english;
    const char* arabic;
    std::string value;
    int weight = 1;
    int lines = 1;
};

// Margins and spacing are zero so that neighbouring boxes touch and the row reads as one ruled
// strip.
QWidget* boxRow(const std::vector<FormBox>& boxes) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const FormBox& b : boxes) layout->addWidget(formBox(b.english, b.arabic, b.value, b.lines), b.weight);
    return row;
}

QWidget* formBand(const char* english, const char* arabic) {
    auto* strip = new QFrame;
    strip->setStyleSheet("QFrame { background: #e0e0e0; }");
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(formLabel(english, 10, true));
    layout->addStretch();
    layout->addWidget(formLabel(arabic, 10, true));
    return strip;
}

std::string diagnosisList(const Rows& diagnoses, bool primary) {
    std::string out;
    for (const Row& d : diagnoses) {
        if ((d.integer("is_primary") == 1) != primary) continue;
        if (!out.empty()) out += " · ";
        out += formValue(d["code"]) + " " + formValue(d["display"]);
    }
    return out;
}

// Each cell draws its own border, so a table has lines only where a cell was added; a blank cell
// still has to be added to keep the ruling whole.
QLabel* formCell(const std::string& text, bool bold, Qt::Alignment align, bool grey) {
    QLabel* label = formLabel(text, 10, bold);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setContentsMargins(3, 2, 3, 2);
    label->setStyleSheet(QString("QLabel { border: 1px solid #bdbdbd; %1 }").arg(grey ? "background: #eeeeee;" : ""));
    return label;
}

// Row 0 holds the headers, the items follow from row 1, and the total takes the row after the last
// item. There are six columns, or seven on a dental form, where the tooth number comes third.
QWidget* serviceTable(const ClaimFormData& data) {
    const bool dental = data.dental();
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    std::vector<std::string> headers{"#", "Code / الرمز"};
    if (dental) headers.emplace_back("Tooth / السن");
    for (const char* h : {"Description / الوصف", "Qty", "Unit / السعر", "Total / الإجمالي"}) headers.emplace_back(h);
    for (int c = 0; c < static_cast<int>(headers.size()); ++c)
        grid->addWidget(formCell(headers[static_cast<std::size_t>(c)], true, Qt::AlignHCenter, true), 0, c);
    grid->setColumnMinimumWidth(0, 28);
    grid->setColumnMinimumWidth(1, 90);
    if (dental) grid->setColumnMinimumWidth(2, 50);
    // Column of the description, pushed from 2 to 3 by the tooth column. The stretch below covers
    // it and the three after it: columns 2 to 5, or 3 to 6 on a dental form. Adding a column means
    // changing this, the headers and the item cells together.
    const int first = dental ? 3 : 2;
    for (int c = first; c < first + 4; ++c) grid->setColumnStretch(c, 1);
    Halalas total = 0;  // in halalas: the total is the sum of the nets the rows show
    int r = 1;
    for (const Row& item : data.items) {
        // `c` advances only when a cell is added, so the cells after the tooth stay under their
        // headers whether or not that column exists. `r` serves both as the grid row and as the
        // printed item number.
        int c = 0;
        grid->addWidget(formCell(std::to_string(r), false, Qt::AlignHCenter, false), r, c++);
        grid->addWidget(formCell(formValue(item["code"]), false, Qt::AlignLeading, false), r, c++);
        if (dental) grid->addWidget(formCell(formValue(item["tooth_no"]), false, Qt::AlignHCenter, false), r, c++);
        grid->addWidget(formCell(formValue(item["display"]), false, Qt::AlignLeading, false), r, c++);
        grid->addWidget(formCell(formatNumberTrimmed(item.number("qty")), false, Qt::AlignHCenter, false), r, c++);
        grid->addWidget(formCell(formatAmount(item.number("unit_price")), false, Qt::AlignTrailing, false), r, c++);
        grid->addWidget(formCell(formatAmount(item.number("net")), false, Qt::AlignTrailing, false), r, c++);
        // Whole halalas add without rounding drift: nets of 0.10 and 0.20 make 30 and print as
        // 0.30, where adding doubles gives slightly more than 0.3.
        total += toHalalas(item.number("net"));
        ++r;
    }
    // `r` now points at the first free row: 4 after three items, or 1, right under the headers,
    // when there are none. The loop fills the whole width, with the caption under the description
    // and the sum in the last column.
    const int columns = static_cast<int>(headers.size());
    for (int c = 0; c < columns; ++c) {
        std::string text;
        bool bold = false;
        Qt::Alignment align = Qt::AlignLeading;
        if (c == first) text = "Total / الإجمالي قبل الضريبة", bold = true;
        if (c == columns - 1) text = formatAmount(fromHalalas(total)), bold = true, align = Qt::AlignTrailing;
        grid->addWidget(formCell(text, bold, align, true), r, c);
    }
    return table;
}

}  // namespace

std::string claimFormDialogTitle(const ClaimFormData& data) {
    return data.dental() ? "DCAF — نموذج مطالبة الأسنان" : "UCAF — نموذج المطالبة الموحد";
}

// The order of the addWidget calls is the order of the printed form. Values that are absent still
// get their box, so the paper keeps its layout and can be completed by hand.
ClaimFormView::ClaimFormView(const ClaimFormData& data, QWidget* parent) : QWidget(parent) {
    // A plain child widget does not paint its palette's background unless this is on; the white
    // set below would otherwise not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    const bool dental = data.dental();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);

    auto* title = new QHBoxLayout;
    QLabel* english = formLabel(dental ? "DCAF 1.0 — Dental Claim & Approval Form" : "UCAF 1.0 — Unified Claim & Approval Form",
                                14, true);
    english->setLayoutDirection(Qt::LeftToRight);
    title->addWidget(english, 1);
    title->addWidget(formLabel(dental ? "نموذج مطالبة وموافقة الأسنان" : "نموذج المطالبة والموافقة الموحد", 13, true));
    layout->addLayout(title);

    // A key that is not in the settings gives nullopt, which lets the provider's name fall back
    // from nphies.provider_name to company.name and then to an empty box.
    const auto setting = [&data](const char* key) -> std::optional<std::string> {
        const auto found = data.settings.find(key);
        if (found == data.settings.end()) return std::nullopt;
        return found->second;
    };
    const Row& patient = data.patient;
    const Row& coverage = data.coverage;
    const Row& visit = data.visit;
    const Row& vitals = data.vitals;
    layout->addWidget(boxRow({{"Provider", "مقدم الخدمة", setting("nphies.provider_name").value_or(setting("company.name").value_or("")), 3},
                              {"Provider ID", "رقم المنشأة", setting("nphies.provider_id").value_or("")},
                              {"Ref. No.", "المرجع", data.refNo},
                              {"Date", "التاريخ", data.formDate}}));
    layout->addWidget(boxRow({{"Insurer / TPA", "شركة التأمين", formValue(coverage["payer_name"]), 2},
                              {"Approval No.", "رقم الموافقة", data.approvalNo.value_or("")},
                              {"Dept / Clinic", "العيادة", formValue(visit["clinic_name"])},
                              {"Visit type", "نوع الزيارة", claimFormVisitType(formValue(visit["visit_type"]))}}));
    layout->addWidget(formBand("Patient", "بيانات المريض"));
    // The dash is written only between two names: both present give "A — B", and one alone is
    // shown without a dash.
    std::string name;
    for (const std::string& part : {formValue(patient["name_en"]), formValue(patient["name"])})
        if (!part.empty()) name += (name.empty() ? "" : " — ") + part;
    layout->addWidget(boxRow({{"Name", "الاسم", name, 3}, {"File No.", "رقم الملف", formValue(patient["file_no"])},
                              {"ID No.", "رقم الهوية", formValue(patient["id_no"])}}));
    layout->addWidget(boxRow({{"Gender", "الجنس", claimFormGender(formValue(patient["gender"]))},
                              {"Age", "العمر", formPatientAge(formValue(patient["birth_date"]), data.formDate, todayIsoDate())},
                              {"Member ID", "رقم العضوية", formValue(coverage["member_no"])},
                              {"Policy No.", "رقم الوثيقة", formValue(coverage["policy_no"])},
                              {"Class", "الفئة", formValue(coverage["class_name"])},
                              {"Expiry", "الانتهاء", formValue(coverage["expiry_date"])}}));
    layout->addWidget(formBand("Vital signs & clinical data", "العلامات الحيوية والبيانات السريرية"));
    // A visit without a systolic reading leaves the box empty instead of showing a lone slash; 120
    // and 80 give "120/80".
    const std::string bp = vitals["bp_sys"].isNull() ? std::string() : formValue(vitals["bp_sys"]) + "/" + formValue(vitals["bp_dia"]);
    layout->addWidget(boxRow({{"BP", "الضغط", bp}, {"Pulse", "النبض", formValue(vitals["pulse"])},
                              {"Temp", "الحرارة", formValue(vitals["temp"])}, {"Weight", "الوزن", formValue(vitals["weight"])},
                              {"Resp.", "التنفس", formValue(vitals["resp_rate"])}, {"SpO2", "الأكسجين", formValue(vitals["spo2"])}}));
    layout->addWidget(boxRow({{"Chief complaint & duration", "الشكوى الرئيسية ومدتها", formValue(visit["chief_complaint"])}}));
    layout->addWidget(boxRow({{"Significant signs / exam", "العلامات المهمة / الفحص", formValue(visit["exam_notes"])}}));
    layout->addWidget(boxRow({{"Primary diagnosis (ICD-10-AM)", "التشخيص الرئيسي", diagnosisList(data.diagnoses, true)}}));
    // The primary diagnosis keeps its row even when empty, but this row appears only if some
    // diagnosis is not primary. The test has to agree with the one in diagnosisList, or an empty
    // row would be drawn.
    if (std::any_of(data.diagnoses.begin(), data.diagnoses.end(), [](const Row& d) { return d.integer("is_primary") != 1; }))
        layout->addWidget(boxRow({{"Other conditions", "حالات أخرى", diagnosisList(data.diagnoses, false)}}));
    layout->addWidget(dental ? formBand("Dental services", "خدمات الأسنان") : formBand("Services", "الخدمات المطلوبة"));
    layout->addWidget(serviceTable(data));
    // Without medications the band is left out too, so no heading stands over nothing.
    if (!data.medications.empty()) {
        layout->addWidget(formBand("Medications", "الأدوية"));
        for (const Row& m : data.medications) {
            // A finished line reads like "• Name  code  500 mg twice daily × 5d  (10)", with the
            // quantity in brackets at the end. The "× 5d" part is added only when a duration is
            // recorded.
            std::string line = "• " + formValue(m["drug_name"]) + "  " + formValue(m["sfda_code"]) + "  " + formValue(m["dose"]) + " " +
                               formValue(m["frequency"]);
            if (!m["duration_days"].isNull()) line += " × " + formValue(m["duration_days"]) + "d";
            line += "  (" + formatNumberTrimmed(m.number("qty")) + ")";
            layout->addWidget(formLabel(line, 10));
        }
    }
    layout->addWidget(formBand("Physician certification", "إقرار الطبيب"));
    // The signature box is passed an empty value on purpose: it is space for pen and stamp on the
    // printed page.
    layout->addWidget(boxRow({{"Physician", "الطبيب", formValue(visit["doctor_name"]), 2},
                              {"Specialty", "التخصص", formValue(visit["specialty"])},
                              {"License No.", "رقم الترخيص", formValue(visit["license_no"])},
                              {"Signature & stamp", "التوقيع والختم", ""}}));
    layout->addSpacing(6);
    // These two boxes stay blank for handwriting, so they ask for two lines, 32 pixels at least.
    // The payer's remarks get three quarters of the width.
    layout->addWidget(boxRow({{"Insurer approval / remarks", "رد شركة التأمين / ملاحظات", "", 3, 2},
                              {"Patient signature", "توقيع المريض", "", 1, 2}}));
    // Takes up the spare height of a taller window, so the rows stay together at the top instead
    // of spreading out.
    layout->addStretch();
}

// The view and the title take what they need from `data` before the dialog opens, so the caller
// may let its copy go as soon as this returns.
QDialog* showClaimForm(QWidget* context, const ClaimFormData& data) {
    return showPrintableDialog(context, new ClaimFormView(data), claimFormDialogTitle(data), 760);
}

}  // namespace tesvar
