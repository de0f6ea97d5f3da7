#pragma once
// «وصفتي ورصد»: the Wasfaty prescriptions still open or awaiting the platform's confirmation, and the
// track-and-trace events waiting for upload with their export ("تصدير لرصد"). The export writes the file in
// the background and marks only the events written into it; a cancelled save changes nothing.

#include <vector>

#include <QWidget>

#include "health/common/health_context.h"
#include "health/pharmacy/rasd_store.h"
#include "health/pharmacy/wasfaty_records.h"
#include "ui/widgets/xlsx_export.h"

class QPushButton;
class QVBoxLayout;

namespace tesvar {

class WasfatyRasdTab : public QWidget {
    Q_OBJECT
public:
    explicit WasfatyRasdTab(HealthContext context, QWidget* parent = nullptr);

    void reload();
    void exportPending();
    int running() const { return running_; }
    const std::vector<WasfatyPrescription>& prescriptions() const { return prescriptions_; }
    const std::vector<RasdEventRow>& pending() const { return pending_; }
    QPushButton* exportButton() const { return export_; }
    // Where to save the workbook; replaced in tests.
    AskSavePath askPath;

private:
    void draw();

    HealthContext context_;
    int running_ = 0;
    std::vector<WasfatyPrescription> prescriptions_;
    std::vector<RasdEventRow> pending_;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace tesvar
