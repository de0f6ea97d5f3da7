#pragma once
// "طابعات الأقسام": one row per item group with the printer its kitchen tickets go to. A thin view over
// SectionPrintersState; the groups and the installed printers load on a worker, and a choice is written
// (the id and the printer's name, as one batch) only while the user still holds "settings.edit".

#include <QColor>
#include <QWidget>

#include <functional>

#include "accounting/common/ledger_context.h"
#include "restaurant/kitchen/section_printers.h"

class QVBoxLayout;

namespace tesvar {

class SectionPrintersScreen : public QWidget {
    Q_OBJECT
public:
    // `listPrinters` may throw (then there are none); `mayEdit` is asked again before every write.
    SectionPrintersScreen(SettingsStore& store, std::function<std::vector<PrinterInfo>()> listPrinters,
                          std::function<bool()> mayEdit, QColor accent, QWidget* parent = nullptr);

    SectionPrintersState& state() { return state_; }
    int running() const { return running_; }
    void reload();
    // What a drop-down runs when the user picks an entry ("" for none).
    void choosePrinter(std::int64_t groupId, const std::string& printerId);

private:
    void rebuild();

    SettingsStore& store_;
    std::function<std::vector<PrinterInfo>()> listPrinters_;
    std::function<bool()> mayEdit_;
    QColor accent_;
    SectionPrintersState state_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    int running_ = 0;
};

}  // namespace tesvar
