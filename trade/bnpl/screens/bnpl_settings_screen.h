#pragma once
// The instalment providers' settings view (the body of the settings section «التقسيط: تابي وتمارا», and a
// screen of its own in the menu) and the set-up dialog «إعداد الدفع بالتقسيط». Secrets typed here go to
// this device's secret store and are never shown again.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trade/bnpl/bnpl_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class DataGateway;
class SettingsStore;

struct BnplSettingsViews {
    SettingsStore* store = nullptr;      // the company's settings (and its gateway)
    std::function<void()> loadSecrets;  // reads the device secret store into the clients' secrets
    bool mayEdit = false;               // may change the set-up and the exclusions
};

class BnplSetupDialog : public QDialog {
    Q_OBJECT
public:
    BnplSetupDialog(BnplSettingsViews views, BnplSetupValues values, QWidget* parent = nullptr);
    const BnplSetupValues& values() const { return values_; }
    // Collects what is typed and saves it; the dialog closes once the save went through.
    void save();

private:
    void redraw();
    void collect();
    BnplSettingsViews views_;
    BnplSetupValues values_;
    std::map<std::string, QLineEdit*> fields_;
    QCheckBox* demo_ = nullptr;
    QCheckBox* details_ = nullptr;
    QCheckBox* tabby_ = nullptr;
    QCheckBox* tamara_ = nullptr;
    QCheckBox* sandbox_ = nullptr;
    QComboBox* region_ = nullptr;
    QLineEdit* tabbySecret_ = nullptr;
    QLineEdit* tamaraSecret_ = nullptr;
    QWidget* tabbyPart_ = nullptr;
    QWidget* tamaraPart_ = nullptr;
    bool saving_ = false;
};

// Prepares and shows the set-up dialog; returns when it closes.
void openBnplSetupDialog(QWidget* context, const BnplSettingsViews& views);

class BnplSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BnplSettingsScreen(BnplSettingsViews views, QWidget* parent = nullptr);
    // Reloads the secrets, the exclusions and the waiting track-and-trace count (on a worker).
    void reloadBnplSettings();
    bool loading() const { return loading_; }
    const std::vector<BnplExclusion>& exclusions() const { return exclusions_; }

private:
    void redraw();
    void pickExclusion(const std::string& kind);
    void removeExclusion(const BnplExclusion& exclusion);
    BnplSettingsViews views_;
    QVBoxLayout* host_ = nullptr;
    bool loading_ = true;
    std::vector<BnplExclusion> exclusions_;
    std::int64_t rasdPending_ = 0;
};

}  // namespace tesvar
