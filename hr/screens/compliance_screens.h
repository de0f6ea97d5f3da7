#pragma once
// The HR screens that keep the establishment in order: «وثائق المنشأة» (the establishment's documents with
// their attached files), «التنبيهات والامتثال» (the compliance board and the dates about to expire), and
// «الجهات الحكومية» (each employee's readiness for GOSI, Qiwa, Mudad and Muqeem, and the reconciliation of a
// portal's report); and the employee file's tab «الجهات الحكومية». Thin views: every read and write is a
// service of hr/compliance and hr/government, run on a worker; a failed read is shown in place.

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hr/alerts/hr_alerts.h"
#include "hr/compliance/company_docs.h"
#include "hr/compliance/compliance_checks.h"
#include "hr/compliance/compliance_screen_state.h"
#include "hr/government/government_readiness.h"
#include "hr/government/government_reports.h"
#include "hr/state/hr_screen_state.h"
#include "ui/widgets/state/latest_load.h"

class QVBoxLayout;
class QHBoxLayout;

namespace tesvar {

class EstablishmentDocumentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit EstablishmentDocumentsScreen(HrContext context, QWidget* parent = nullptr);
    void reload(std::optional<std::int64_t> select = std::nullopt);
    void selectDocument(std::int64_t id);
    void editDocument(std::optional<CompanyDocument> document);
    void deleteSelected();
    const std::vector<CompanyDocument>& documents() const { return documents_; }
    std::optional<std::int64_t> selectedId() const { return selected_; }
    bool loaded() const { return loaded_; }
    // True from a reload until its answer is shown.
    bool loading() const { return shownLoad_ != loads_.latest(); }
    const std::string& loadError() const { return error_; }

private:
    void rebuild();
    HrContext context_;
    QColor accent_;
    QVBoxLayout* layout_;
    std::vector<CompanyDocument> documents_;
    HrLookups lookups_;
    std::optional<std::int64_t> selected_;
    LatestLoad loads_;  // only the newest load shows
    std::uint64_t shownLoad_ = 0;
    bool loaded_ = false;
    std::string error_;
};

// The deadlines panel's title: "مواعيد تنتهي (" + the setting as typed + " يوماً)".
std::string complianceDeadlinesTitle(const std::string& alertDaysText);

class HrComplianceScreen : public QWidget {
    Q_OBJECT
public:
    explicit HrComplianceScreen(HrContext context, QWidget* parent = nullptr);
    void reload();
    void selectCheck(const std::string& key);
    const ComplianceBoardState& board() const { return board_; }
    const ComplianceBoardData& data() const { return data_; }
    const std::string& loadError() const { return error_; }

private:
    void rebuild();
    HrContext context_;
    QColor accent_;
    QVBoxLayout* layout_;
    ComplianceBoardState board_;
    ComplianceBoardData data_;
    LatestLoad loads_;  // only the newest load shows
    std::string error_;
};

// The reconciliation tab's file choice; tests give one of their own.
using GovReportPicker = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;
GovReportPicker setGovReportPicker(GovReportPicker picker);


class GovReconciliationScreen : public QWidget {
    Q_OBJECT
public:
    explicit GovReconciliationScreen(HrContext context, QWidget* parent = nullptr);
    void reloadReadiness();
    void setTab(int tab);
    void setOnlyIncomplete(bool on);
    void setKind(const std::string& kind);
    void importReport();
    void toggleLine(bool absent, std::size_t index);
    void applyFixes();
    const std::optional<ReconciliationResult>& result() const { return result_; }
    const std::vector<GovReadinessRow>& readiness() const { return rows_; }
    bool importing() const { return importing_; }
    bool loading() const { return loading_; }

private:
    void rebuild();
    QWidget* readinessView();
    QWidget* reconciliationView();
    HrContext context_;
    QColor accent_;
    QVBoxLayout* layout_;
    std::vector<GovReadinessRow> rows_;
    bool loading_ = true;
    std::string error_;
    int tab_ = 0;
    bool onlyIncomplete_ = true;
    std::string kind_ = "gosi";
    std::string fileName_;
    std::optional<ReconciliationResult> result_;
    bool importing_ = false;
    LatestLoad loads_;  // only the newest load shows
};

// The employee file's tab «الجهات الحكومية»: four cards of the employee's readiness.
class GovernmentBodiesTab : public QWidget {
    Q_OBJECT
public:
    GovernmentBodiesTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent = nullptr);
    const std::vector<GovernmentReadiness>& entries() const { return entries_; }
    bool loaded() const { return loaded_; }

private:
    void rebuild();
    HrContext context_;
    std::int64_t employeeId_;
    QColor accent_;
    QVBoxLayout* layout_;
    std::vector<GovernmentReadiness> entries_;
    bool loaded_ = false;
    std::string error_;
};

}  // namespace tesvar
