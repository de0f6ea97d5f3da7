/*
 * Shows the errors of a refused positions import in a modal, scrollable list. showImportErrors
 * runs the dialog and blocks until it closes; the constructor gets its lines from importErrorLines
 * and makes one label per line. With the English interface, a bulleted line is stripped of its
 * bullet, passed through englishImportError and given the bullet back, while a line without one is
 * translated whole.
 */
#include "printing/overlay/screens/positions_import_errors_dialog.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "printing/overlay/positions_workbook.h"
#include "printing/templates/overlay_positions.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

// Looks only at U+0600 to U+06FF. That block also holds Arabic punctuation and digits, so a text
// left with just an Arabic comma still counts as Arabic.
bool hasArabicLetters(std::string_view text) {
    for (const QChar c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
    return false;
}

}  // namespace

std::string englishImportError(const std::string& arabic) {
    std::vector<std::string> names = {"من اليسار (مم)", "من الأعلى (مم)", "العرض (مم)", "المحاذاة", "يُطبع"};
    for (const auto* list : {&overlayHeaderFields(), &overlayRowColumns()})
        for (const OverlayField& f : *list) names.emplace_back(f.label);
    names.emplace_back("رمز الفوترة الإلكترونية");
    for (const OverlaySetting& s : overlaySettingsTable()) names.emplace_back(s.label);
    // Longer names first, so that a name inside another is not replaced on its own.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string text = arabic;
    for (const std::string& name : names) {
        // A name the translation returns unchanged is skipped, since replacing it would alter
        // nothing.
        const std::string english = translateToEnglish(name);
        if (english == name) continue;
        // A name is replaced only when it fills the whole quotation, so the same word in the
        // running sentence stays as it is for the pattern to match.
        for (const auto& [open, close] : {std::pair<std::string, std::string>{"(", ")"}, {"«", "»"}}) {
            const std::string quoted = open + name + close;
            // The search goes on one byte past the opening mark, so the replaced spot is not
            // matched again from its start. For « that byte is inside the character, which does no
            // harm: a UTF-8 needle cannot match there.
            for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1))
                text.replace(at, quoted.size(), open + english + close);
        }
    }
    // The whole-text lookup wins when it leaves no Arabic (an exact row); otherwise the message's pattern.
    const std::string looked = translateToEnglish(text);
    if (!hasArabicLetters(looked)) return looked;
    if (auto byPattern = translateByPattern(text)) return *byPattern;
    // Last resort: the line may still hold some Arabic, but the error is shown.
    return looked;
}

PositionsImportErrorsDialog::PositionsImportErrorsDialog(const std::vector<std::string>& errors, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(trq("لم يُستورد شيء"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(trq("لم يُستورد شيء"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    root->addWidget(title);
    auto* intro = new QLabel(trq("في الملف أخطاء، والاستيراد كله أو لا شيء — صحّحها في إكسل ثم أعد الاستيراد:"));
    intro->setWordWrap(true);
    intro->setFixedWidth(520);
    root->addWidget(intro);

    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFixedWidth(540);
    area->setMaximumHeight(420);
    area->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    for (const std::string& line : importErrorLines(errors)) {
        QString shown = QString::fromStdString(line);
        if (uiLanguage() == "en") {
            // The bullet is compared and cut in bytes: "• " is four of them in UTF-8, three for
            // the sign and one for the space.
            constexpr std::string_view kBullet = "• ";
            shown = QString::fromStdString(line.starts_with(kBullet)
                                               ? std::string(kBullet) + englishImportError(line.substr(kBullet.size()))
                                               : translateToEnglish(line));
        }
        auto* label = new QLabel(shown);
        label->setWordWrap(true);
        // 520 within the area's 540 leaves 20 pixels beside the text for the scroll bar.
        label->setFixedWidth(520);
        label->setStyleSheet("color: #9A3B2E;");
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->addWidget(label);
        lines_.push_back(label);
    }
    // Keeps a short list at the top instead of spreading its lines over the height.
    list->addStretch();
    area->setWidget(body);
    root->addWidget(area);

    ok_ = new QPushButton(trq("حسناً"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    root->addLayout(buttons);
}

void showImportErrors(QWidget* context, const std::vector<std::string>& errors) {
    PositionsImportErrorsDialog dialog(errors, context ? context->window() : nullptr);
    dialog.exec();
}

}  // namespace tesvar
