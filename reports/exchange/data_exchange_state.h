#pragma once
// The data exchange screen as plain state: the chosen kind and its template, the rows of the file read,
// the busy state of a read, an export or an import with its progress and stop request, the log, and what is
// enabled when. The view draws it and hands the long work to the background runner; every action that
// writes re-tests its rights in the run itself.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/exchange/exchange_templates.h"
#include "reports/exchange/import_run.h"

namespace tesvar {

inline constexpr std::size_t kExchangePreviewRows = 200;
inline constexpr std::string_view kExchangeReadFailedPrefix = "تعذّرت قراءة الملف: ";
// The files the file dialog offers: only what readSpreadsheetRows reads (an old .xls is not among them).
inline constexpr std::string_view kExchangeFilePatterns = "*.xlsx *.csv";

struct ExchangeWarehouse {
    std::int64_t id = 0;
    std::string name;
};

class DataExchangeState {
public:
    // The screen's preset kind (none: items); employees are not offered by this screen.
    explicit DataExchangeState(std::optional<ImportKind> initialKind = std::nullopt, bool mayImport = true);

    // The kinds of the chooser in their order: items, customers, vendors, and the chart in both layouts.
    static const std::vector<ImportKind>& offeredKinds();

    ImportKind kind() const { return kind_; }
    const ExchangeTemplate& exchangeTemplate() const { return exchangeTemplateFor(kind_); }
    const std::vector<std::vector<std::string>>& rows() const { return *rows_; }
    const std::optional<std::string>& fileName() const { return fileName_; }
    bool busy() const { return busy_; }
    const std::vector<std::string>& log() const { return log_; }
    std::size_t progressDone() const { return progressDone_; }
    std::size_t progressTotal() const { return progressTotal_; }
    bool stopRequested() const { return stop_->load(); }
    // The flag the running import reads; shared so the run may outlive the screen.
    std::shared_ptr<std::atomic<bool>> stopFlag() const { return stop_; }
    bool mayImport() const { return mayImport_; }

    // Everything that starts work or changes what a run works on waits while one is busy.
    bool canChooseKind() const { return !busy_; }
    bool canExport() const { return !busy_ && mayImport_; }
    bool canDownloadTemplate() const { return !busy_; }
    bool canChooseFile() const { return !busy_ && mayImport_; }
    bool canRunImport() const { return !busy_ && mayImport_ && !rows_->empty(); }
    bool showsStop() const { return busy_ && progressTotal_ > 0; }
    bool canStop() const { return showsStop() && !stopRequested(); }

    // A kind of the chooser: its template; the rows and the file are dropped, the log stays. False when refused.
    bool chooseKind(ImportKind kind);

    // The warehouse opening stock of items goes into: the user's warehouses, the first chosen.
    void setWarehouses(std::vector<ExchangeWarehouse> warehouses);
    const std::vector<ExchangeWarehouse>& warehouses() const { return warehouses_; }
    std::optional<std::int64_t> openingWarehouse() const { return openingWarehouse_; }
    void chooseOpeningWarehouse(std::optional<std::int64_t> id);

    struct Notice {
        std::string text;
        bool error = false;
    };
    // Reading a file: busy with no total (the panel says it reads), then the rows fitted to the template, or
    // the refusal with everything as it was.
    void beginFileRead();
    // While a file is read: the rows read so far, said beside the reading text.
    void setReadProgress(std::size_t rowsRead);
    std::optional<Notice> finishFileRead(const std::string& baseName, std::vector<std::vector<std::string>> fileRows);
    Notice failFileRead(const std::string& errorText);

    // Starting an import hands the run the kind and the rows (shared, never changed while it runs); its end
    // empties the preview and forgets the file once a row was saved (a refused run, and one that saved
    // nothing, keep both).
    ImportRunInput beginImport();
    void setProgress(std::size_t done);
    void requestStop();
    // The summary toast and, when the run ended by an error, that error too.
    std::vector<Notice> finishImport(const ImportOutcome& outcome);

    void beginExport();
    void finishExport();

    // The texts of the view.
    std::string columnsTitle() const;  // "أعمدة نموذج " + title
    std::vector<std::string> headerChips() const;  // "n. header"
    std::string statusText() const;
    std::string emptyText() const;
    std::string progressText() const;
    std::string progressHint() const;
    int progressPercent() const;
    // The first 200 rows, each cut or padded to the template's columns.
    std::vector<std::vector<std::string>> previewRows() const;

private:
    ImportKind kind_ = ImportKind::items;
    // Shared with the run rather than copied into it: a file of half a million rows is held once.
    std::shared_ptr<const std::vector<std::vector<std::string>>> rows_ = noRows();
    static std::shared_ptr<const std::vector<std::vector<std::string>>> noRows();
    std::optional<std::string> fileName_;
    bool busy_ = false;
    std::vector<std::string> log_;
    std::size_t progressDone_ = 0;
    std::size_t progressTotal_ = 0;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    bool mayImport_ = true;
    std::vector<ExchangeWarehouse> warehouses_;
    std::optional<std::int64_t> openingWarehouse_;
};

}  // namespace tesvar
