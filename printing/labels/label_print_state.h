#pragma once
// What the label printing screen holds and decides, without widgets: the items and their copies, the label
// templates and the one selected (a working copy that size edits change at once), the busy flag and the
// rules of the toolbar, the printer choice per device and the texts the screen shows for each outcome.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/item.h"
#include "printing/labels/label_pdf.h"
#include "printing/print/direct_print.h"
#include "printing/templates/print_template.h"

namespace tesvar {

class DataGateway;
class ItemService;
class PrintTemplateStore;

// Setting keys of this device's label printer.
std::string labelPrinterKey(std::string_view deviceCode);
std::string labelPrinterNameKey(std::string_view deviceCode);
// The toolbar's printer text: the stored name, else «نافذة الطباعة» for "*", else «لم تُختر بعد».
std::string labelPrinterText(std::string_view identifier, std::string_view displayName);

// What a document gives the screen: its number and one item per line group.
struct InvoiceLabels {
    std::string invoiceNo;
    std::vector<std::pair<Item, int>> items;  // item, copies
};
// The document's number ("" without a row) and its items with their summed base quantity as copies
// (rounded half away from zero, 1..500); a line whose item no longer exists is skipped.
InvoiceLabels loadInvoiceLabels(DataGateway* gateway, ItemService& items, std::int64_t documentId);
// The item with one copy, or none when it does not exist.
std::optional<Item> loadItemLabel(ItemService& items, std::int64_t itemId);

class SettingsStore;

// This device's label printer as stored: (identifier, display name), both "" when not chosen yet.
std::pair<std::string, std::string> storedLabelPrinter(const SettingsStore& settings);
// Stores the choice under this device's keys ("" becomes "*", the print dialog; its name is then "") and
// gives the toast of the choice. The identifier is kept as data: it only ever reaches the print system's
// own calls as a queue name.
std::string saveLabelPrinterChoice(SettingsStore& settings, const std::string& identifier,
                                   const std::vector<PrinterInfo>& printers);

// Toasts of the screen (Arabic; the screen passes them through tr).
namespace label_texts {
inline constexpr std::string_view kNoLabels = "لا ملصقات للطباعة";
inline constexpr std::string_view kNotConfirmed = "أُرسلت الملصقات ولم تؤكّد الطابعة استلامها — تحقّق منها قبل الإعادة";
inline constexpr std::string_view kNoPrinterInstalled =
    "لا توجد طابعة مثبّتة على هذا الجهاز — أضف طابعة ملصقات من إعدادات النظام ثم أعد المحاولة.";
inline constexpr std::string_view kPrintTimeout = "لم يستجب نظام الطباعة — تحقّق من طابعة الملصقات.";
inline constexpr std::string_view kDialogChosen = "ستُفتح نافذة الطباعة للملصقات";
inline constexpr std::string_view kCopiesLimit = "الحدّ الأعلى 500 نسخة للصنف";
inline constexpr std::string_view kPdfFileName = "labels.pdf";
std::string sent(int labels, std::string_view printer);
std::string missing(std::string_view printer);
std::string printFailed(std::string_view reason);
std::string printerChosen(std::string_view printer);
std::string sizeSaved(std::string_view templateName);
std::string templateCreated(std::string_view templateName);
std::string labelCountText(int labels);
}  // namespace label_texts

class LabelPrintState {
public:
    struct LabelItem {
        Item item;
        int copies = 1;
    };

    // canEditTemplates: the user holds settings.edit (the store re-checks it on every write).
    explicit LabelPrintState(bool canEditTemplates = false) : canEditTemplates_(canEditTemplates) {}

    const std::vector<LabelItem>& items() const { return items_; }
    void addItem(Item item, int copies = 1);
    // Plus: one more copy, up to 500; at the limit nothing changes and the limit message is given.
    std::optional<std::string> addCopy(std::size_t row);
    void removeCopy(std::size_t row);  // never below 1
    void removeRow(std::size_t row);
    int labelCount() const;

    // Templates as loaded; selects the default, else a copy of the first, else a fresh unsaved one.
    void setTemplates(std::vector<PrintTemplate> templates);
    const std::vector<PrintTemplate>& templates() const { return templates_; }
    const std::optional<PrintTemplate>& selected() const { return selected_; }
    // A copy of the loaded template with that id; unsaved size edits of the previous one are left behind.
    bool chooseTemplate(std::int64_t id);
    // A typed size: "label_width_mm", "label_height_mm" as typed, "label_columns" rounded. Ignored without
    // a selected template.
    void setLabelSizeOption(std::string_view key, double value);
    LabelOptions options() const;

    std::string invoiceNo;
    bool busy = false;
    bool directPrinting = true;  // pos.print_legacy off

    bool canPrint() const { return labelCount() > 0 && !busy; }
    bool canSaveSize() const;
    bool canCreateTemplate() const;
    // Why the two template commands are off for this user ("" when they are not).
    std::string templateCommandsTooltip() const;

    // "حفظ المقاس": stores the selected template with every option; gives the toast. The store refuses
    // without settings.edit and the screen's template stays as it is.
    std::string saveLabelTemplateSize(PrintTemplateStore& store);
    // Whether a size typed on a stored template differs from what it was chosen or saved with, so that
    // "حفظ المقاس" would store something.
    bool hasUnsavedSize() const;
    // "قالب جديد": a copy of the selection (or a fresh label template) under the name, not default; stored,
    // the list reloaded by `reload` and the new one selected. Gives the toast.
    std::string createLabelTemplate(PrintTemplateStore& store, std::string_view name,
                                    const std::function<std::vector<PrintTemplate>()>& reload);
    std::string proposedTemplateName() const;

    // Every label as drawn now, items in list order.
    std::vector<LabelRun> labelRuns(const LabelContext& context) const;

private:
    std::string sizeFingerprint() const;
    void markSizeSaved() { savedSize_ = sizeFingerprint(); }
    std::string savedSize_;
    bool canEditTemplates_;
    std::vector<LabelItem> items_;
    std::vector<PrintTemplate> templates_;
    std::optional<PrintTemplate> selected_;
};

}  // namespace tesvar

namespace tesvar {

class DirectPrinter;
enum class PrintOutcome;

// The labels for the direct path: one entry per item with its copies, rendered black and white on demand.
std::vector<LabelItem> directLabelItems(const std::vector<LabelRun>& runs);
struct DirectLabelResult {
    PrintOutcome outcome;
    std::string toast;  // empty for the fallback, which goes on to the print dialog
    bool error = false;
};
// Sends the labels to the chosen printer (the printer's name is data for the print system, never a command)
// and gives the toast of the outcome; the "sent" toast counts every label on the screen.
DirectLabelResult printLabelsDirect(DirectPrinter& printer, const std::string& printerId,
                                    const std::string& displayName, const std::vector<LabelRun>& runs);

// The sample item of a label template's preview: "صنف تجريبي", code 1001, the valid EAN-13 6281000000014,
// 100 at level 1 with 15 % tax, unit «قطعة».
LabelSubject labelSampleSubject();
// The preview of a label template: 2 × columns sample labels (columns clamped to 1..6), drawn by the same
// routine that prints them, so the bars follow `barcode_type` and the sizes are clamped to 10..300 mm in
// both layouts. The invoice number is "1001".
std::vector<LabelRun> labelSheetPreview(const PrintTemplate& t, LabelContext context);

}  // namespace tesvar
