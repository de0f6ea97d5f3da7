#pragma once
// The pilgrims register: a search over the newest 300 files, a row per pilgrim and, for users who hold
// umrah.pilgrims, the new-pilgrim button and the pilgrim editor with its documents checklist: views over
// PilgrimsScreenState and PilgrimEditorState. The editor's chips write at once; its fields are saved only by
// "حفظ".

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "database/gateway/sql_value.h"
#include "umrah/pilgrims/pilgrims_screen_state.h"
#include "umrah/screens/umrah_pickers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class EditFormDialog;

// The CRM file button of a row (contact kind, id); app fills it once the CRM screens exist. Empty: none.
std::function<QWidget*(const std::string& kind, std::int64_t id)>& umrahCrmFileButton();

// Reads the pilgrim, the active agents, its documents and its mahram's name on a worker, then opens the
// editor; `then` gets the saved pilgrim's id, or none when the dialog was cancelled.
void showPilgrimEditor(QWidget* view, UmrahContextSource contextFor, std::optional<std::int64_t> pilgrimId,
                       std::function<void(std::optional<std::int64_t>)> then = {});
EditFormDialog* openPilgrimEditor(QWidget* view, UmrahContextSource contextFor, const PilgrimEditorLoad& load,
                                  std::function<void(std::optional<std::int64_t>)> then = {});

class PilgrimsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PilgrimsScreen(UmrahContextSource contextFor, QWidget* parent = nullptr);

    const Rows& rows() const { return state_.rows(); }
    QLineEdit* searchField() const { return search_; }
    QPushButton* newButton() const { return new_; }
    QLabel* titleLabel() const;
    int loadsShown() const { return state_.loadsShown(); }
    const PilgrimsScreenState& state() const { return state_; }
    void reload();
    // Opens the editor of row `index` (only for users with umrah.pilgrims).
    void openRow(std::size_t index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    PilgrimsScreenState state_;
    bool shownOnce_ = false;
    class PageHeaderBar* header_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* new_ = nullptr;
    QVBoxLayout* list_ = nullptr;
};

}  // namespace tesvar
