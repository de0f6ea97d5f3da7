/*
 * Holds the label screen's list of items and its working template, and carries them to the
 * printer. Items enter through addItem, labelRuns pairs a drawing of each with its copies, and
 * printLabelsDirect turns such runs into a print job and a toast. Size edits touch only selected_,
 * a copy, so templates_ keeps the values as loaded. Whenever selected_ is replaced or stored,
 * markSizeSaved must follow, because hasUnsavedSize compares against the fingerprint it takes.
 * Store exceptions become toast text, whereas loadInvoiceLabels throws when it has no gateway.
 */
#include "printing/labels/label_print_state.h"

#include <cmath>

#include <QString>

#include "accounting/common/ledger_context.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "printing/templates/template_store.h"
#include "access/settings/settings_store.h"

namespace tesvar {

// The device code is part of the key, so each device keeps its own printer within the same
// settings.
std::string labelPrinterKey(std::string_view deviceCode) { return "labels.printer." + std::string(deviceCode); }
std::string labelPrinterNameKey(std::string_view deviceCode) {
    return "labels.printer_name." + std::string(deviceCode);
}

std::string labelPrinterText(std::string_view identifier, std::string_view displayName) {
    // A stored name wins over the identifier, even over "*".
    if (!displayName.empty()) return std::string(displayName);
    if (identifier == "*") return "نافذة الطباعة";
    return "لم تُختر بعد";
}

std::pair<std::string, std::string> storedLabelPrinter(const SettingsStore& settings) {
    const std::string device = settings.deviceCode();
    return {getSetting(settings, labelPrinterKey(device)), getSetting(settings, labelPrinterNameKey(device))};
}

std::string saveLabelPrinterChoice(SettingsStore& settings, const std::string& identifier,
                                   const std::vector<PrinterInfo>& printers) {
    const std::string id = identifier.empty() ? "*" : identifier;
    std::string name;
    if (id != "*")
        for (const PrinterInfo& p : printers)
            if (p.id == id) name = p.name;
    const std::string device = settings.deviceCode();
    saveSetting(settings, labelPrinterKey(device), id);
    // Written even when empty: after a switch to the print dialog the earlier printer's name would
    // otherwise remain, and labelPrinterText would show it.
    saveSetting(settings, labelPrinterNameKey(device), name);
    return id == "*" ? std::string(label_texts::kDialogChosen) : label_texts::printerChosen(name);
}

InvoiceLabels loadInvoiceLabels(DataGateway* gateway, ItemService& items, std::int64_t documentId) {
    if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
    InvoiceLabels out;
    if (auto no = queryScalar(*gateway, "SELECT doc_no FROM invoices WHERE id = ?", {documentId}))
        out.invoiceNo = no->toText();
    // Grouping gives one entry per item, and rounding follows the sum. Lines of 2 and 3 make 5
    // copies, and two lines of 0.5 make 1 copy, where rounding each line would make 2.
    const Rows rows = gateway->query(
        "SELECT item_id, SUM(base_qty) AS q FROM invoice_lines WHERE invoice_id = ? GROUP BY item_id", {documentId});
    for (const Row& row : rows) {
        // Lines without an item form a group of their own under the null id, and there is no item
        // to label for them.
        if (row["item_id"].isNull()) continue;
        const std::int64_t itemId = row.integer("item_id");
        std::optional<Item> item = items.getItemById(itemId);
        if (!item) continue;
        out.items.emplace_back(std::move(*item), invoiceLabelCopies(row.number("q")));
    }
    return out;
}

std::optional<Item> loadItemLabel(ItemService& items, std::int64_t itemId) { return items.getItemById(itemId); }

namespace label_texts {
std::string sent(int labels, std::string_view printer) {
    return "أُرسل " + std::to_string(labels) + " ملصق إلى «" + std::string(printer) + "»";
}
std::string missing(std::string_view printer) {
    return "طابعة الملصقات «" + std::string(printer) + "» غير مثبّتة على هذا الجهاز — اخترها من جديد";
}
std::string printFailed(std::string_view reason) { return "تعذّرت الطباعة: " + std::string(reason); }
std::string printerChosen(std::string_view printer) {
    return "ستُطبع الملصقات على «" + std::string(printer) + "» مباشرةً بمقاس ملصقها في الطابعة";
}
std::string sizeSaved(std::string_view templateName) {
    return "حُفظ مقاس الملصق في القالب «" + std::string(templateName) + "»";
}
std::string templateCreated(std::string_view templateName) {
    return "أُنشئ القالب «" + std::string(templateName) + "»";
}
std::string labelCountText(int labels) { return std::to_string(labels) + " ملصق"; }
}  // namespace label_texts

void LabelPrintState::addItem(Item item, int copies) {
    // Starting every row within 1..500 is what addCopy and removeCopy rely on to keep it there. An
    // item that is already listed gets a second row; counts are not merged.
    items_.push_back({std::move(item), std::clamp(copies, 1, kLabelMaxCopies)});
}

std::optional<std::string> LabelPrintState::addCopy(std::size_t row) {
    if (row >= items_.size()) return std::nullopt;
    // A returned text means the limit was hit. A row outside the list also changes nothing but
    // returns no text.
    if (items_[row].copies >= kLabelMaxCopies) return std::string(label_texts::kCopiesLimit);
    ++items_[row].copies;
    return std::nullopt;
}

void LabelPrintState::removeCopy(std::size_t row) {
    // The last copy stays; taking an item off the list goes through removeRow.
    if (row < items_.size() && items_[row].copies > 1) --items_[row].copies;
}

void LabelPrintState::removeRow(std::size_t row) {
    if (row < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(row));
}

int LabelPrintState::labelCount() const {
    int n = 0;
    for (const LabelItem& i : items_) n += i.copies;
    return n;
}

// Replaces the list and the selection together, so unsaved size edits are dropped. If several
// templates are marked default, the first in the list wins.
void LabelPrintState::setTemplates(std::vector<PrintTemplate> templates) {
    templates_ = std::move(templates);
    selected_.reset();
    for (const PrintTemplate& t : templates_)
        if (t.is_default) {
            selected_ = copyPrintTemplate(t);
            // Must come after selected_ is set, as the fingerprint is read from it.
            markSizeSaved();
            return;
        }
    if (templates_.empty()) selected_ = makePrintTemplate("قالب جديد", "label", PaperSize::label);
    else selected_ = copyPrintTemplate(templates_.front());
    markSizeSaved();
}

// Joins the three size options as text, for example "50\n30\n3\n". The line breaks keep
// neighbouring values apart: without them 11 and 1 would read the same as 1 and 11.
std::string LabelPrintState::sizeFingerprint() const {
    if (!selected_) return {};
    std::string out;
    for (const char* key : {"label_width_mm", "label_height_mm", "label_columns"})
        out += formatNumberTrimmed(selected_->getOptionNumber(key)) + '\n';
    return out;
}

bool LabelPrintState::hasUnsavedSize() const {
    // Compares values, not edits, so typing 60 and then 50 again on a 50 mm template leaves
    // nothing unsaved. A template without a positive id never counts as unsaved.
    return canEditTemplates_ && selected_ && selected_->id && *selected_->id > 0 && sizeFingerprint() != savedSize_;
}

// An unknown id leaves the selection and its edits in place and gives false. Choosing the current
// id again reloads it from templates_ and drops the edits.
bool LabelPrintState::chooseTemplate(std::int64_t id) {
    for (const PrintTemplate& t : templates_)
        if (t.id && *t.id == id) {
            selected_ = copyPrintTemplate(t);
            markSizeSaved();
            return true;
        }
    return false;
}

void LabelPrintState::setLabelSizeOption(std::string_view key, double value) {
    if (!selected_ || !std::isfinite(value) || value <= 0) return;
    // Columns are stored as a whole number, so 2.6 becomes 3. No upper bound applies here: a width
    // of 500 is stored as typed, and options() reads it as 300. Keys other than these three are
    // ignored.
    if (key == "label_columns") selected_->setOption(key, static_cast<std::int64_t>(std::llround(value)));
    else if (key == "label_width_mm" || key == "label_height_mm") selected_->setOption(key, value);
}

LabelOptions LabelPrintState::options() const {
    // Without a selection the options come from a fresh label template, so callers always get
    // usable values.
    return readLabelOptions(selected_ ? *selected_ : makePrintTemplate("", "label", PaperSize::label));
}

bool LabelPrintState::canSaveSize() const {
    return canEditTemplates_ && selected_ && selected_->id && *selected_->id > 0 && !busy;
}

bool LabelPrintState::canCreateTemplate() const { return canEditTemplates_ && !busy; }

std::string LabelPrintState::templateCommandsTooltip() const {
    // Speaks only of the missing right; while busy the commands are off with no tooltip text.
    return canEditTemplates_ ? std::string() : std::string(kNoSettingsEditRight);
}

std::string LabelPrintState::saveLabelTemplateSize(PrintTemplateStore& store) {
    // A template that was never stored has no id to save under, so the result is an empty toast
    // and the store is not called.
    if (!selected_ || !selected_->id) return {};
    busy = true;
    std::string toast;
    try {
        PrintTemplate copy = copyPrintTemplate(*selected_);
        store.savePrintTemplate(copy);
        // Reached only when the store did not throw. After a refusal the old fingerprint stays, so
        // hasUnsavedSize still reports the edit.
        markSizeSaved();
        toast = label_texts::sizeSaved(selected_->name);
    } catch (const std::exception& e) {
        toast = e.what();
    }
    busy = false;
    return toast;
}

std::string LabelPrintState::proposedTemplateName() const {
    return newLabelTemplateName(selected_ ? *selected_ : makePrintTemplate("", "label", PaperSize::label));
}

std::string LabelPrintState::createLabelTemplate(PrintTemplateStore& store, std::string_view name,
                                                 const std::function<std::vector<PrintTemplate>()>& reload) {
    const std::string trimmedName =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed().toStdString();
    // A name of spaces alone ends here, before busy is set or the store is called.
    if (trimmedName.empty()) return {};
    busy = true;
    std::string toast;
    try {
        PrintTemplate copy = copyPrintTemplate(selected_ ? *selected_ : makePrintTemplate("", "label", PaperSize::label));
        // Without its id the copy no longer stands for the template it came from. Clearing the
        // default mark as well keeps the copy from claiming the source's role as default.
        copy.id.reset();
        copy.name = trimmedName;
        copy.is_default = false;
        const std::int64_t id = store.savePrintTemplate(copy);
        // setTemplates selects the default of the reloaded list, so the new template has to be
        // chosen after it, not before.
        if (reload) setTemplates(reload());
        // If no reload was given, or the list lacks the new id, the copy itself becomes the
        // selection.
        if (!chooseTemplate(id)) {
            selected_ = copy;
            markSizeSaved();
        }
        toast = label_texts::templateCreated(trimmedName);
    } catch (const std::exception& e) {
        toast = e.what();
    }
    busy = false;
    return toast;
}

std::vector<LabelRun> LabelPrintState::labelRuns(const LabelContext& context) const {
    const PrintTemplate t = selected_ ? *selected_ : makePrintTemplate("", "label", PaperSize::label);
    std::vector<LabelRun> runs;
    runs.reserve(items_.size());
    // One drawing per row, with the copies carried as a number. All rows use the same template,
    // current size edits included.
    for (const LabelItem& i : items_)
        runs.push_back({std::make_shared<const DrawnLabel>(t, labelSubjectOf(i.item), context), i.copies});
    return runs;
}

}  // namespace tesvar

namespace tesvar {

LabelSubject labelSampleSubject() {
    LabelSubject s;
    s.name = "صنف تجريبي";
    s.code = "1001";
    // The check digit holds: the first twelve digits weighted 1 and 3 in turn add up to 26, and 4
    // completes 30. A wrong one would make labelCodeKind choose text over bars under "ean13".
    s.barcode = "6281000000014";
    s.unit = "قطعة";
    s.price = 100;
    s.taxRate = 15;
    return s;
}

// The context is taken by value, so setting the sample invoice number leaves the caller's context
// alone.
std::vector<LabelRun> labelSheetPreview(const PrintTemplate& t, LabelContext context) {
    context.invoiceNo = "1001";
    const int columns = clampLabelColumns(t.getOptionInt("label_columns", 3));
    // A stored 3 gives 6 copies, while a stored 9 is first clamped to 6 and gives 12.
    return {{std::make_shared<const DrawnLabel>(t, labelSampleSubject(), std::move(context)), 2 * columns}};
}

}  // namespace tesvar

namespace tesvar {

// LabelItem here is the direct printing type, not the struct nested in LabelPrintState. Runs
// without a label or with no copies are left out.
std::vector<LabelItem> directLabelItems(const std::vector<LabelRun>& runs) {
    std::vector<LabelItem> items;
    for (const LabelRun& run : runs) {
        if (!run.label || run.copies <= 0) continue;
        LabelItem item;
        item.copies = run.copies;
        const QSizeF size = run.label->sizePx();
        item.width = size.width();
        item.height = size.height();
        // The closure holds its own shared pointer, so the label stays alive until the job renders
        // it, even if the runs are gone by then. The ratio is supplied by whoever calls it.
        item.render = [label = run.label](double ratio) { return label->render(ratio, true); };
        items.push_back(std::move(item));
    }
    return items;
}

DirectLabelResult printLabelsDirect(DirectPrinter& printer, const std::string& printerId,
                                    const std::string& displayName, const std::vector<LabelRun>& runs) {
    const DirectJobReport job = printer.printLabelsJob(printerId, directLabelItems(runs));
    const PrintOutcome outcome = job.outcome;
    switch (outcome) {
    case PrintOutcome::printed: return {outcome, label_texts::sent(labelCount(runs), displayName), false};
    case PrintOutcome::missing: return {outcome, label_texts::missing(displayName), true};
    case PrintOutcome::failed:
        // The job's own message takes precedence; the general text about an unconfirmed delivery
        // fills in when there is none.
        return {outcome, job.message.empty() ? std::string(label_texts::kNotConfirmed) : job.message, true};
    case PrintOutcome::fallback: break;
    }
    // Reached for the fallback, which is not an error: the empty toast leaves the caller to go on
    // to the print dialog.
    return {PrintOutcome::fallback, {}, false};
}

}  // namespace tesvar
