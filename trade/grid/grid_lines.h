#pragma once
// The lines of a document as the shared line grid edits them: the records themselves and, beside each, a key
// that names the line for as long as it exists. The selection, the focused line and the per-line discount
// modes hold keys, never positions, so a line added or removed elsewhere (a scan, a row's delete button, a
// gift line following its paid line) never moves them onto another line.
//
// The lines are either the grid's own (the cashier's cart) or a list the host keeps (the document editor's
// document), edited in place without a copy. A host that changes its list itself (a scan, an import, a
// save that empties the form) calls adoptHostChanges, which keeps the keys of the lines that are still
// where they were and gives the new ones keys of their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

using LineKey = std::uint64_t;

class GridLines {
public:
    GridLines() = default;
    // Edits the host's list in place; the list must outlive this object.
    explicit GridLines(std::vector<DocumentLine>& hostLines);

    const std::vector<DocumentLine>& lines() const { return list(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    DocumentLine& at(std::size_t index) { return list().at(index); }
    const DocumentLine& at(std::size_t index) const { return list().at(index); }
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

    // After the host changed the list itself: the lines that are still there in the same order keep their
    // keys (matched by item, unit and gift mark), the others get new ones; a list whose lines all match is
    // taken as edited in place. True when any key changed.
    bool adoptHostChanges();
    // A list the host replaced as a whole (another document opened): every line gets a new key.
    void resetKeys();

private:
    // What tells one line from another when the host moved lines about.
    struct Shape {
        std::optional<std::int64_t> itemId;
        std::string unitName;
        bool gift = false;
        bool operator==(const Shape&) const = default;
    };
    static Shape shapeOf(const DocumentLine& line);
    void reshape();
    std::vector<DocumentLine>& list() { return host_ ? *host_ : own_; }
    const std::vector<DocumentLine>& list() const { return host_ ? *host_ : own_; }
    LineKey nextKey() { return next_++; }
    std::vector<DocumentLine> own_;
    std::vector<DocumentLine>* host_ = nullptr;
    std::vector<LineKey> keys_;
    std::vector<Shape> shapes_;
    LineKey next_ = 1;
};

}  // namespace tesvar
