#pragma once
// The search box of the top bar and its result panel. The panel is a child of the window laid over the
// screen under the box (not a pop-up: it must not take the focus or close on an outside click).

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "app/shell/global_search.h"

class QLineEdit;
class QListWidget;
class QTimer;

namespace tesvar {

class DataGateway;

class GlobalSearchBox : public QWidget {
    Q_OBJECT
public:
    struct Config {
        std::shared_ptr<DataGateway> gateway;
        std::vector<std::string> documentKinds;
        std::optional<std::vector<std::string>> partnerKinds;
        DataScopes scopes;
    };

    GlobalSearchBox(Config config, std::function<void(const SearchResult&)> openResult, QWidget* parent = nullptr);
    ~GlobalSearchBox() override;

    // The shell hands in what its user may find at every rebuild; the text, results and panel stay.
    void setConfig(Config config);
    void retranslate();

    const GlobalSearchBoxState& state() const { return state_; }
    QLineEdit* field() const { return field_; }
    QListWidget* panel() const { return panel_; }
    // Runs the pending search now (tests skip the pause this way).
    void runPendingNow();
    bool hasPendingRun() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void runSearch(const std::string& text);
    void showPanel();
    void hidePanel();
    void refreshPanelRows();
    void openAt(std::size_t index);
    void placePanel();

    Config config_;
    std::function<void(const SearchResult&)> openResult_;
    GlobalSearchBoxState state_;
    QLineEdit* field_;
    QTimer* pause_;
    QPointer<QListWidget> panel_;
    std::string pendingText_;
};

}  // namespace tesvar
