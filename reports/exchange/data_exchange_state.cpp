/*
 * Holds what the exchange screen knows between user actions and worker callbacks, and works as a
 * small state machine around one busy flag. A begin call raises the flag and its finish or fail
 * counterpart lowers it, so each begin needs its matching end or the screen stays locked. A file
 * read fits the rows to the template and stores them; an import then shares those same rows with
 * the run. The progress total tells the two apart: zero while reading, the row count while
 * importing.
 */
#include "reports/exchange/data_exchange_state.h"

#include <algorithm>
#include <cmath>

#include "core/format/counted.h"
#include "reports/exchange/import_run.h"

namespace tesvar {

// A preset kind that is neither offered nor has a saver is ignored, and the screen opens on items.
DataExchangeState::DataExchangeState(std::optional<ImportKind> initialKind, bool mayImport) : mayImport_(mayImport) {
    const auto& offered = offeredKinds();
    if (initialKind && std::find(offered.begin(), offered.end(), *initialKind) != offered.end()) kind_ = *initialKind;
    // A kind another area saves (the employees) is reached only by its own menu entry, never by the chooser.
    if (initialKind && hasImportKindSaver(*initialKind)) kind_ = *initialKind;
}

// One shared empty table stands for "no file", so rows_ is never null and can be dereferenced
// without a test.
std::shared_ptr<const std::vector<std::vector<std::string>>> DataExchangeState::noRows() {
    static const auto none = std::make_shared<const std::vector<std::vector<std::string>>>();
    return none;
}

const std::vector<ImportKind>& DataExchangeState::offeredKinds() {
    static const std::vector<ImportKind> kinds = {ImportKind::items, ImportKind::customers, ImportKind::vendors,
                                                  ImportKind::accounts, ImportKind::accountsVertical};
    return kinds;
}

// Refused while busy or for a kind outside the chooser, so a screen opened on a preset kind such
// as employees cannot return to it once another is chosen. The rows are dropped because they were
// fitted to the previous template's columns.
bool DataExchangeState::chooseKind(ImportKind kind) {
    const auto& offered = offeredKinds();
    if (!canChooseKind() || std::find(offered.begin(), offered.end(), kind) == offered.end()) return false;
    kind_ = kind;
    rows_ = noRows();
    fileName_.reset();
    return true;
}

void DataExchangeState::setWarehouses(std::vector<ExchangeWarehouse> warehouses) {
    warehouses_ = std::move(warehouses);
    // A choice made earlier survives a reload of the list as long as its id is still there;
    // otherwise the first warehouse is taken, or none when the list is empty.
    const bool kept = openingWarehouse_ && std::any_of(warehouses_.begin(), warehouses_.end(),
                                                       [&](const ExchangeWarehouse& w) { return w.id == *openingWarehouse_; });
    if (!kept) openingWarehouse_ = warehouses_.empty() ? std::nullopt : std::optional<std::int64_t>(warehouses_.front().id);
}

// An empty or unknown id is ignored and leaves the current choice standing.
void DataExchangeState::chooseOpeningWarehouse(std::optional<std::int64_t> id) {
    if (!id || std::none_of(warehouses_.begin(), warehouses_.end(), [&](const ExchangeWarehouse& w) { return w.id == *id; }))
        return;
    openingWarehouse_ = id;
}

void DataExchangeState::beginFileRead() {
    busy_ = true;
    progressDone_ = 0;
    // A zero total marks this as a read: it hides the stop button and makes progressText speak of
    // reading rather than of a percentage.
    progressTotal_ = 0;
}

void DataExchangeState::setReadProgress(std::size_t rowsRead) {
    // A report that arrives after the read has ended, or once an import has set its total, is
    // dropped and cannot overwrite the import's progress.
    if (busy_ && progressTotal_ == 0) progressDone_ = rowsRead;
}

std::optional<DataExchangeState::Notice> DataExchangeState::finishFileRead(const std::string& baseName,
                                                                           std::vector<std::vector<std::string>> fileRows) {
    busy_ = false;
    PreparedRows prepared = prepareRowsForTemplate(std::move(fileRows), kind_);
    std::optional<Notice> notice;
    if (prepared.layoutSwitched) {
        // The kind must change before the notice is built, since exchangeTemplate() looks up the
        // title by kind_.
        kind_ = prepared.kind;
        notice = Notice{"الملفّ بنموذج «" + exchangeTemplate().title + "» — فاختير لك", false};
    }
    rows_ = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(prepared.rows));
    fileName_ = baseName;
    log_.clear();
    if (prepared.matchedByHeader) log_.emplace_back("قُرئت الأعمدة بعناوينها — ترتيبُ ملفّك غيرُ ترتيب النموذج");
    return notice;
}

// Only the busy flag changes, so a file read earlier, its rows and the log are still there after a
// failed read.
DataExchangeState::Notice DataExchangeState::failFileRead(const std::string& errorText) {
    busy_ = false;
    return {std::string(kExchangeReadFailedPrefix) + errorText, true};
}

// Nothing is tested here; canRunImport tells the caller whether a run may start.
ImportRunInput DataExchangeState::beginImport() {
    ImportRunInput input;
    input.kind = kind_;
    // Both sides hold the same immutable table. When finishImport lets go of it here, the rows
    // stay alive for as long as the run keeps its pointer.
    input.sharedRows = rows_;
    input.openingWarehouseId = openingWarehouse_;
    busy_ = true;
    log_.clear();
    progressDone_ = 0;
    // A fresh flag for each run clears the previous stop request without touching a flag that an
    // older run may still hold. The run's flag must therefore be fetched through stopFlag() after
    // this call.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    progressTotal_ = rows_->size();
    return input;
}

// Capped at the total, so a report of 250 for 200 rows shows 200 and the percentage stays within
// 100.
void DataExchangeState::setProgress(std::size_t done) { progressDone_ = std::min(done, progressTotal_); }

void DataExchangeState::requestStop() {
    // This raises the flag and no more: the screen remains busy until finishImport is called, and
    // a second request does nothing.
    if (canStop()) stop_->store(true);
}

std::vector<DataExchangeState::Notice> DataExchangeState::finishImport(const ImportOutcome& outcome) {
    busy_ = false;
    log_ = outcome.log;
    std::vector<Notice> notices;
    // A refused outcome must carry its error text, as it is dereferenced without a test.
    if (outcome.refused) {
        notices.push_back({*outcome.error, true});
        return notices;  // nothing was read or written: the preview stays for another try
    }
    if (outcome.counters.ok == 0) {
        // Nothing was saved (every row refused, or the run ended by an error before its first row): the file
        // stays chosen, so that once the cause is mended it runs again without being looked for.
        notices.push_back({outcome.summary.text, true});
        if (outcome.error) notices.push_back({*outcome.error, true});
        return notices;
    }
    rows_ = noRows();
    fileName_.reset();  // the preview is gone: a new run reads the file again
    notices.push_back({outcome.summary.text, outcome.summary.error});
    if (outcome.error) notices.push_back({*outcome.error, true});
    return notices;
}

void DataExchangeState::beginExport() { busy_ = true; }

void DataExchangeState::finishExport() { busy_ = false; }

std::string DataExchangeState::columnsTitle() const { return "أعمدة نموذج " + exchangeTemplate().title; }

std::vector<std::string> DataExchangeState::headerChips() const {
    std::vector<std::string> out;
    const auto& headers = exchangeTemplate().headers;
    for (std::size_t i = 0; i < headers.size(); ++i) out.push_back(std::to_string(i + 1) + ". " + headers[i]);
    return out;
}

std::string DataExchangeState::statusText() const {
    if (!fileName_) return {};
    std::string text = *fileName_ + " — " + tesvar::countText(static_cast<std::int64_t>(rows_->size()), kLinesNoun);
    // The sentence spells out 200, so it has to change together with kExchangePreviewRows. It
    // appears from 201 rows on.
    if (rows_->size() > kExchangePreviewRows) text += " · المعاينة أول 200 سطر، ويُستورد الملف كاملاً";
    return text;
}

std::string DataExchangeState::emptyText() const {
    return log_.empty() ? "نزّل النموذج، عبّئه، ثم اختر الملف لعرض المعاينة" : "انتهى الاستيراد — راجع السجل أدناه";
}

// Halves round away from zero: 1 of 8 is 12.5 and shows as 13. The test for a zero total avoids a
// division by zero.
int DataExchangeState::progressPercent() const {
    if (progressTotal_ == 0) return 0;
    return static_cast<int>(std::lround(100.0 * static_cast<double>(progressDone_) / static_cast<double>(progressTotal_)));
}

std::string DataExchangeState::progressText() const {
    if (progressTotal_ == 0)
        return progressDone_ == 0 ? "جارٍ قراءة الملف…" : "جارٍ قراءة الملف… قُرئ " + tesvar::countText(static_cast<std::int64_t>(progressDone_), kLinesNoun);
    // With 50 of 200 rows done this begins "25% · 50".
    return std::to_string(progressPercent()) + "% · " + std::to_string(progressDone_) + " من " + std::to_string(progressTotal_);
}

std::string DataExchangeState::progressHint() const {
    return stopRequested() ? "يُنهي الجزء الحالي…" : "يُنفَّذ على أجزاء كي يبقى الجهاز مستجيباً";
}

std::vector<std::vector<std::string>> DataExchangeState::previewRows() const {
    const std::size_t columns = exchangeTemplate().headers.size();
    std::vector<std::vector<std::string>> out;
    const auto& rows = *rows_;
    for (std::size_t r = 0; r < rows.size() && r < kExchangePreviewRows; ++r) {
        // The copy is cut first and padded next: with 8 template columns, a row of 10 cells loses
        // 2 and a row of 5 gains 3 empty ones. The stored rows keep their full width.
        std::vector<std::string> row(rows[r].begin(), rows[r].begin() + static_cast<std::ptrdiff_t>(std::min(columns, rows[r].size())));
        row.resize(columns);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace tesvar
