#pragma once
// «وصفتي ورصد»: the Wasfaty prescriptions still open or awaiting the platform's confirmation, and the
// track-and-trace events waiting for upload with their export ("تصدير لرصد"). The export writes the file in
// the background and marks only the events written into it; a cancelled save changes nothing.
//
// The prescriptions' actions: fetching one from the platform (then dispensing it at once), typing one in,
// the link's settings, and per row "صرف" and "إلغاء" (open) or the confirmation (unconfirmed). Every action
// runs in the background and the lists reload after it, also after a failed confirmation; a success is told
// only once the platform or the file has answered.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "health/common/health_context.h"
#include "health/pharmacy/rasd_store.h"
#include "health/pharmacy/wasfaty_records.h"
#include "health/pharmacy/wasfaty_tab_state.h"
#include "ui/widgets/xlsx_export.h"

class QPushButton;
class QVBoxLayout;

namespace tesvar {

class SettingsStore;
class WasfatyFetchDialog;
class WasfatyManualDialog;
class WasfatySettingsDialog;

class WasfatyRasdTab : public QWidget {
    Q_OBJECT
public:
    explicit WasfatyRasdTab(HealthContext context, QWidget* parent = nullptr);

    // The session's store: the link's settings are read from it and saved through it. Without one the tab
    // keeps a store of its own over the context's gateway.
    void setSettingsStore(SettingsStore* store);
    WasfatySettings wasfatySettings() const;

    void reload();
    void exportPending();
    // "جلب": fetches and stores the prescription, then dispenses it at once.
    void fetch(const std::string& number, const std::string& nationalId);
    void saveManual(const WasfatyManualEntry& entry);
    void saveLinkSettings(const WasfatySettingsMap& values);
    void cancel(std::int64_t id);
    void confirm(std::int64_t id);
    void dispense(const WasfatyPrescription& prescription);
    // The dialogs, opened without waiting; "جلب" or "حفظ" runs the action above.
    WasfatyFetchDialog* openFetchDialog();
    WasfatyManualDialog* openManualDialog();
    WasfatySettingsDialog* openSettingsDialog();

    int running() const { return running_; }
    const std::vector<WasfatyPrescription>& prescriptions() const { return prescriptions_; }
    const std::vector<RasdEventRow>& pending() const { return pending_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* fetchButton() const { return fetch_; }
    QPushButton* manualButton() const { return manual_; }
    QPushButton* settingsButton() const { return settings_; }
    // Where to save the workbook; replaced in tests.
    AskSavePath askPath;
    // How the link reaches the platform; tests name their fake's authority and key.
    WasfatyLinkOptions link;
    // Opens the dispensing dialog for a prescription; true after a dispense. Replaced in tests.
    std::function<bool(const WasfatyPrescription&)> openDispense;

private:
    void draw();
    SettingsStore* store() const;

    HealthContext context_;
    SettingsStore* store_ = nullptr;
    std::shared_ptr<SettingsStore> ownStore_;
    int running_ = 0;
    std::vector<WasfatyPrescription> prescriptions_;
    std::vector<RasdEventRow> pending_;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* fetch_ = nullptr;
    QPushButton* manual_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* refresh_ = nullptr;
};

}  // namespace tesvar
