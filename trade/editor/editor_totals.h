#pragma once
// EditorTotalsSection: the totals section of the document editor: the figures of the document as it stands
// (with what the user typed as paid), the tiles of the totals bar, the note under them and the rounding of
// the net total. It belongs to one DocumentEditor and reads the editor's document, texts and session; of its
// own it keeps only the exact sums of the lines (EditorLineSums), so a reading after one changed line costs
// that line's share and a comparison of the others, never a sum of every line in exact arithmetic.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trade/documents/return_source.h"
#include "trade/editor/editor_figures.h"
#include "trade/editor/editor_line_sums.h"

namespace tesvar {

class DocumentEditor;
struct EditorTotals;

class EditorTotalsSection {
public:
    explicit EditorTotalsSection(DocumentEditor& editor) : editor_(editor) {}
    EditorTotalsSection(const EditorTotalsSection&) = delete;
    EditorTotalsSection& operator=(const EditorTotalsSection&) = delete;

    EditorTotals totals() const;
    std::vector<TotalsTile> totalsBarTiles() const;
    // The tiles of totals the caller has already taken (one sum of the lines for both).
    std::vector<TotalsTile> totalsBarTiles(const EditorTotals& totals) const;
    bool paymentApplies() const;
    std::string infoNote() const;
    // Rounds the net total through the extras or the discount; tells the user when it is already whole.
    void roundDocumentTotal();

    // What the document takes as paid (or gives back as refunded) for the amount typed: the typed amount,
    // except that a document paid at once (not on credit) with nothing typed is paid its whole amount due and
    // a refund is never above it. The footer shows it and the save stores it.
    double takenPaid(double typed, double net) const;

private:
    DocumentEditor& editor_;
    // Brought up to the document's lines by every reading of the totals.
    mutable EditorLineSums lineSums_;
    // A return's source as read for the totals (none read yet; read, none when it cannot be), and for which
    // source and return.
    mutable std::optional<std::optional<ReturnAllowances>> allowances_;
    // The source's stored figures and what its saved returns took of them, read with the allowances.
    mutable std::optional<SourceFiguresTaken> taken_;
    mutable std::pair<std::int64_t, std::int64_t> allowancesOf_{0, 0};
};

}  // namespace tesvar
