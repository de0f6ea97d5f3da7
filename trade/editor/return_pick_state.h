#pragma once
// The state of the source picker of a return or stock note: the list of source documents, the lines of the
// chosen one with what earlier returns left, the quantities the user takes (never more than is left, never
// below 0), and the choice handed to the editor. The lines' remaining quantities follow the save's own rule
// (trade/documents/return_source.h), so the picker never offers what the save would refuse.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trade/documents/return_source.h"

namespace tesvar {

class DataGateway;

class ReturnPickState {
public:
    ReturnPickState(DataGateway& gateway, std::string editorKind, std::optional<std::int64_t> partnerId);

    // The kinds offered (a list of kinds is shown only for two or more) and the one listed now.
    const std::vector<std::string>& kinds() const { return offered_; }
    const std::string& selectedKind() const { return kinds_.front(); }
    void selectKind(const std::string& kind);
    // The list: reloaded for a search text; a number typed exactly opens its document.
    void search(const std::string& text);
    void openByNumber(const std::string& text);
    void openSource(std::int64_t id);
    // Back from the lines to the list.
    void anotherDocument();
    const Rows& sources() const { return picker_->invoices(); }
    std::string sourceRowTitle(const Row& row) const;
    std::string sourceRowDetails(const Row& row) const;
    bool hasSource() const { return picker_->chosen().has_value(); }
    // "اختر المستند الأصلي", or "مرتجع من مستند " + the source number once one is chosen.
    std::string title() const;

    std::size_t lineCount() const { return picker_->lines().size(); }
    const DocumentLine& line(std::size_t i) const { return picker_->lines()[i]; }
    double remaining(std::size_t i) const;
    double returned(std::size_t i) const;
    bool fullyReturned(std::size_t i) const;
    std::string lineDetails(std::size_t i) const;
    double quantity(std::size_t i) const { return quantities_[i]; }
    // The typed quantity: above what is left it becomes what is left, below 0 it becomes 0. Gives the text
    // the field then shows.
    std::string setQuantityText(std::size_t i, const std::string& text);
    void tick(std::size_t i, bool on);
    void wholeDocument();
    void clearAll();

    int chosenCount() const;
    // Σ quantity × price less the line's own discount in proportion; tax not included.
    double returnValue() const;
    std::string footerText() const;
    bool canInsert() const { return chosenCount() > 0; }
    ReturnSourceChoice choice() const;

private:
    void resetQuantities();
    DataGateway& gateway_;
    std::vector<std::string> offered_;
    std::vector<std::string> kinds_;  // the selected kind first
    std::optional<std::int64_t> partnerId_;
    std::unique_ptr<ReturnSourcePicker> picker_;
    std::vector<double> quantities_;
};

}  // namespace tesvar
