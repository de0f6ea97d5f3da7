#pragma once
// EditorPartner: the partner of the document the editor holds, as the header shows it: the name, the ledger
// balance and its account, whether a sale to it is a standard tax invoice, the picker's kind and captions,
// and the partner service the screen picks and edits partners with. It belongs to one DocumentEditor and
// writes the partner into the editor's document; the editor tells it the name a loaded, imported or
// returned document brings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tesvar {

class DocumentEditor;
class PartnerService;
struct Partner;

class EditorPartner {
public:
    explicit EditorPartner(DocumentEditor& editor);
    ~EditorPartner();
    EditorPartner(const EditorPartner&) = delete;
    EditorPartner& operator=(const EditorPartner&) = delete;

    // A partner picked from the list (fromPick: its discount rate reaches the discount text) or just created.
    void applyPartner(const Partner& partner, bool fromPick);
    void loadPartnerBalance();
    PartnerService& partners();
    std::string partnerSearchKind() const;
    std::string partnerPickerTitle() const;
    std::string partnerNewCaption() const;

    std::string partyNameText() const;
    std::string partnerBalanceText() const;
    double partnerBalance() const { return partnerBalance_; }
    std::optional<std::int64_t> partnerAccountId() const { return partnerAccountId_; }
    std::string taxKindText() const;
    bool canOpenPartnerCard() const;

    // The name a document brings with it (a stored one, an import's source, a return's invoice).
    void showName(std::string name) { partnerName_ = std::move(name); }
    // After a save: no partner shown.
    void clearForNextDocument() {
        partnerName_.clear();
        partnerBalance_ = 0;
        partnerAccountId_.reset();
        standardInvoice_.reset();
    }

private:
    DocumentEditor& editor_;
    std::string partnerName_;
    std::optional<std::int64_t> partnerAccountId_;
    double partnerBalance_ = 0;
    std::optional<bool> standardInvoice_;
    std::unique_ptr<PartnerService> partners_;
};

}  // namespace tesvar
