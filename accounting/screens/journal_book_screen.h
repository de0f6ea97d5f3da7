#pragma once

#include <functional>
// The journal book ("دفتر اليومية"): a thin view over JournalBookState. Reads run on a worker; the cards
// are drawn from the state and the next page is asked for when the list is scrolled near its end.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting/journals/journal_book_state.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tesvar {

class JournalBookScreen : public QWidget {
    Q_OBJECT
public:
    // openEditor opens the journal entry editor of a journal as a shell tab; may be empty.
    JournalBookScreen(DataGateway* gateway, LedgerContext context, JournalBookState::OpenEditor openEditor,
                      QWidget* parent = nullptr);
    ~JournalBookScreen() override;

    JournalBookState& state() { return *state_; }
    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* countLabel() const { return count_; }
    QWidget* listContent() const { return content_; }
    // Number of journal cards drawn.
    int cardCount() const { return static_cast<int>(drawnKeys_.size()); }

    void reload();
    // How a journal prints (read back by its id); without one the cards carry no print button.
    void setPrinter(std::function<void(QWidget* screen, std::int64_t journalId)> printer) { printer_ = std::move(printer); }

protected:
    // Coming back to the tab (for example after the editor saved a journal) refreshes what is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshList();
    QWidget* buildCard(const JournalCard& card);
    void askDelete(const JournalCard& card);

    std::unique_ptr<JournalBookState> state_;
    std::function<void(QWidget*, std::int64_t)> printer_;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* more_ = nullptr;
    std::vector<std::string> drawnKeys_;
    bool wasHidden_ = false;
};

}  // namespace tesvar
