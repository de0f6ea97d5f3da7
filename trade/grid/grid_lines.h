#pragma once
// The lines of a document as the shared line grid edits them: the records themselves and, beside each, a key
// that names the line for as long as it exists. The selection, the focused line and the per-line discount
// modes hold keys, never positions, so a line added or removed elsewhere (a scan, a row's delete button, a
// gift line following its paid line) never moves them onto another line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

using LineKey = std::uint64_t;

class GridLines {
public:
    const std::vector<DocumentLine>& lines() const { return lines_; }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    DocumentLine& at(std::size_t index) { return lines_.at(index); }
    const DocumentLine& at(std::size_t index) const { return lines_.at(index); }
    LineKey keyAt(std::size_t index) const { return keys_.at(index); }
    std::optional<std::size_t> indexOf(LineKey key) const;

    LineKey append(DocumentLine line);
    LineKey insert(std::size_t index, DocumentLine line);
    // Nothing for an index outside the list.
    void remove(std::size_t index);
    void replaceAll(std::vector<DocumentLine> lines);
    void clear();

    // The gift line of the paid line at `index` kept in step (inserted after it, updated or removed), with
    // the keys following the records.
    void syncGiftLine(std::size_t index, const std::optional<Item>& item);
    // Removes the gift line of the line at `index`; true when there was one.
    bool removeGiftLineOf(std::size_t index);

private:
    LineKey nextKey() { return next_++; }
    std::vector<DocumentLine> lines_;
    std::vector<LineKey> keys_;
    LineKey next_ = 1;
};

}  // namespace tesvar
