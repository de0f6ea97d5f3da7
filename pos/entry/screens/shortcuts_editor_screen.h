#pragma once
// The shortcut items editor ("اختصارات المنتجات"): which items the cashier's tiles show, their order and
// their pictures. A thin view over ShortcutsEditorState.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "pos/entry/shortcuts_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tesvar {

class ShortcutsEditorScreen : public QWidget {
    Q_OBJECT
public:
    ShortcutsEditorScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent = nullptr);

    ShortcutsEditorState& state() { return state_; }
    void rebuild();
    QLineEdit* searchField() const { return search_; }
    // The actions of the buttons, also for tests; the confirmation and the file dialog can be replaced.
    std::function<bool(const std::string& question)> confirm;
    std::function<std::string()> pickPicture;
    void bulk(bool on);
    void pickPictureFor(std::int64_t itemId);
    // The rows the list shows at most; a narrower filter shows the rest.
    static constexpr int kRowsShown = 400;

private:
    void report(const std::optional<std::string>& error);

    std::shared_ptr<DataGateway> gateway_;
    ShortcutsEditorState state_;
    QColor accent_;
    QLineEdit* search_ = nullptr;
    QPushButton* showAll_ = nullptr;
    QLabel* count_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QWidget* rowsHost_ = nullptr;
};

}  // namespace tesvar
