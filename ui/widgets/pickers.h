#pragma once
// The two pickers of every module: the search picker dialog (the caller supplies the search; it can create a
// new record from the typed text) and the tree of coded records with its search.

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/widgets/state/search_picker_state.h"
#include "ui/widgets/state/tree_view_state.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace tesvar {

class EmptyStateView;

// One load's results as the dialog holds them: the items (of the caller's type) and their count.
struct PickerPage {
    std::shared_ptr<const void> items;
    std::size_t count = 0;
};

// The dialog behind showSearchPicker, independent of the item type. Loads run on a worker; only the newest
// load's results are shown.
class SearchPickerDialog : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        std::string title;
        std::function<PickerPage(const std::string&)> load;  // on a worker
        // The two lines of row `index` of a page (UI thread); the second may be none.
        std::function<std::pair<std::string, std::optional<std::string>>(const PickerPage&, std::size_t)> rowText;
        std::string newLabel = "جديد";
        // Creates a record from the typed text (UI thread; may open its own dialog). None keeps the picker open.
        std::function<std::optional<PickerPage>(const std::string&)> onNew;
        QColor accent = QColor(0x4A, 0x4A, 0x4A);
    };

    SearchPickerDialog(QWidget* parent, Setup setup);

    const SearchPickerState& state() const { return state_; }
    QLineEdit* searchInput() const { return input_; }
    QListWidget* resultList() const { return list_; }
    EmptyStateView* emptyView() const { return empty_; }
    QPushButton* newButton() const { return new_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The picked item: the page it came from and its index.
    const std::optional<std::pair<PickerPage, std::size_t>>& picked() const { return picked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startLoad(const std::string& text);
    void showPage();
    void pick(std::size_t index);
    void scrollToHighlight();

    Setup setup_;
    SearchPickerState state_;
    PickerPage page_;
    std::optional<std::pair<PickerPage, std::size_t>> picked_;
    QLineEdit* input_;
    QStackedWidget* area_;
    QListWidget* list_;
    EmptyStateView* empty_;
    QWidget* busy_;
    QPushButton* cancel_;
    QPushButton* new_ = nullptr;
};

template <class T>
struct SearchPickerOptions {
    std::function<std::vector<T>(const std::string&)> load;  // runs on a worker; gets the text as typed
    std::string title;
    std::function<std::string(const T&)> labelOf;
    std::function<std::string(const T&)> subtitleOf;           // none: one line per row
    std::string newLabel = "جديد";
    std::function<std::optional<T>(const std::string&)> onNew;  // none: no new-record button
    QColor accent = QColor(0x4A, 0x4A, 0x4A);
};

// The dialog's set-up for items of type T; showSearchPicker builds its dialog from it, and a screen that lets
// its tests drive the picker builds the dialog itself.
template <class T>
SearchPickerDialog::Setup searchPickerSetup(SearchPickerOptions<T> o) {
    SearchPickerDialog::Setup s;
    s.title = o.title;
    s.newLabel = o.newLabel;
    s.accent = o.accent;
    s.load = [load = o.load](const std::string& text) {
        auto items = std::make_shared<const std::vector<T>>(load(text));
        return PickerPage{items, items->size()};
    };
    s.rowText = [labelOf = o.labelOf, subtitleOf = o.subtitleOf](const PickerPage& page, std::size_t i) {
        const T& item = (*static_cast<const std::vector<T>*>(page.items.get()))[i];
        std::optional<std::string> second;
        if (subtitleOf) second = subtitleOf(item);
        return std::make_pair(labelOf(item), second);
    };
    if (o.onNew) {
        s.onNew = [onNew = o.onNew](const std::string& text) -> std::optional<PickerPage> {
            auto made = onNew(text);
            if (!made) return std::nullopt;
            auto items = std::make_shared<const std::vector<T>>(std::vector<T>{std::move(*made)});
            return PickerPage{items, 1};
        };
    }
    return s;
}

// The item a dialog built from searchPickerSetup<T> picked; none while nothing is.
template <class T>
std::optional<T> searchPickerChoice(const SearchPickerDialog& dialog) {
    if (!dialog.picked()) return std::nullopt;
    const auto& [page, index] = *dialog.picked();
    return (*static_cast<const std::vector<T>*>(page.items.get()))[index];
}

// Opens the modal search picker; the picked item, or none when it was closed without a choice.
template <class T>
std::optional<T> showSearchPicker(QWidget* context, SearchPickerOptions<T> o) {
    SearchPickerDialog dialog(context, searchPickerSetup(std::move(o)));
    dialog.exec();
    return searchPickerChoice<T>(dialog);
}

// The tree of coded records: search "بحث بالاسم أو الرمز…", optional "فتح الكل" / "إغلاق الكل", rows
// indented by depth, a click selects (and opens or closes a parent).
class TreeView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const TreeViewNode&)> onSelect{};
        std::optional<std::int64_t> selectedId{};
        QColor accent = QColor(0x4A, 0x4A, 0x4A);
        std::function<QWidget*(const TreeViewNode&)> trailing{};
        std::function<std::optional<std::string>(const TreeViewNode&)> subtitleOf{};
        std::function<QWidget*(const TreeViewNode&)> extra{};
        bool showExpandButtons = true;
    };
    TreeView(std::vector<TreeViewNode> roots, Options options, QWidget* parent = nullptr);

    void setRoots(std::vector<TreeViewNode> roots);
    void setSelectedId(std::optional<std::int64_t> id);
    const TreeViewState& state() const { return state_; }
    QLineEdit* searchInput() const { return search_; }
    QListWidget* rowList() const { return list_; }
    QPushButton* expandAllButton() const { return expandAll_; }
    QPushButton* collapseAllButton() const { return collapseAll_; }
    // Clicks row `index` of the visible rows (what a mouse click does).
    void clickRow(int index);

private:
    void rebuild();
    QWidget* rowWidget(const TreeRow& row);

    TreeViewState state_;
    Options options_;
    std::vector<TreeRow> rows_;
    QLineEdit* search_;
    QListWidget* list_;
    QPushButton* expandAll_ = nullptr;
    QPushButton* collapseAll_ = nullptr;
};

// The floating result panel of a search box (the global search, the item search field): an overlay child
// of the box's window hanging under the box, aligned to its start edge. Not a popup: it neither takes the
// keyboard focus nor closes on a click elsewhere; it goes only when the box removes it.
class SearchPanelHost : public QObject {
    Q_OBJECT
public:
    // `drop`: how far below the top of the box the panel starts (the box's height when none).
    explicit SearchPanelHost(QLineEdit* box, std::optional<int> drop = std::nullopt);
    ~SearchPanelHost() override;

    // Shows `panel` (taking it over) in place of any panel shown before.
    void showPanel(QWidget* panel, int width, int maxHeight);
    bool panelShown() const { return !panel_.isNull(); }
    QWidget* panel() const { return panel_; }
    // Removes the panel shown, if any, and forgets it.
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QPointer<QLineEdit> box_;
    QPointer<QWidget> panel_;
    std::optional<int> drop_;
    int width_ = 0;
    int maxHeight_ = 0;
};

// When the box shows its floating result panel, removes it and forgets it; otherwise does nothing.
void hideSearchPanel(SearchPanelHost& host);

}  // namespace tesvar
