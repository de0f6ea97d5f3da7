#pragma once
// "أدوات الصيانة والمعالجة": a thin view over DataToolsState — the tool cards in their sections, the year
// close's dates and buttons, and the run log.

#include <QWidget>
#include <memory>

#include "reports/files/data_tools_state.h"

class QVBoxLayout;

namespace tesvar {

class CompanySession;
class ScreenRegistry;

class MaintenanceToolsScreen : public QWidget {
    Q_OBJECT
public:
    // The hooks the screen itself answers (confirmations, toasts, the worker) are filled here when left empty.
    explicit MaintenanceToolsScreen(DataToolsHooks hooks, QWidget* parent = nullptr);
    DataToolsState& state() { return *state_; }
    void redraw();

private:
    std::unique_ptr<DataToolsState> state_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
};

// Registers "MaintenanceToolsScreen"; the screen re-tests tools.maintenance in every tool.
void registerMaintenanceToolsScreen(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
