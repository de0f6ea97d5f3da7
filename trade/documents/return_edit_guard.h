#pragma once
// An edit of a document that returns were written against may not take a line below what they took back of
// it: fewer units than came back, a value (net after every discount) below what they credited, or a discount
// below the part of it they carried. Any of those would credit the buyer (or the vendor) for goods or money
// the document no longer holds, and leave its rest as a negative document.
//
// The guard reads the document as stored before the edit is written, and checks it again inside the same
// transaction once the edit's lines are written and the returns name their new places; a refusal throws a
// PostingError naming the return and the transaction leaves the file as it was. A line is refused only in a
// figure the edit lowered, so re-saving a document as it stands is never refused.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/format/exact_amount.h"

namespace tesvar {

class DataGateway;

class ReturnEditGuard {
public:
    // What the document's lines and items came to before the edit; nothing when no return names it.
    ReturnEditGuard(DataGateway& gateway, std::int64_t documentId);

    // Throws PostingError when the document as now stored is below its returns in a figure the edit lowered.
    void check();

    // The figures the guard compares, of a line, an item or what returns took of either.
    struct Figures {
        ExactAmount qty;             // base units
        Halalas net = 0;             // after the line's and the document's discounts
        Halalas discount = 0;        // the line's discount and its share of the document's
    };

private:
    DataGateway& gateway_;
    std::int64_t id_;
    bool named_ = false;
    // Per return line id, the line of the document it named before the edit.
    std::map<std::int64_t, std::int64_t> namedBefore_;
    std::map<std::int64_t, Figures> linesBefore_, itemsBefore_;
};

// "لا يُحفظ التعديل: …": the sentence of a refused edit, naming the return, the item and both figures.
enum class ReturnEditFigure { units, value, discount };
std::string returnEditRefusal(ReturnEditFigure figure, std::string_view returnTitle, std::string_view itemName,
                              std::string_view taken, std::string_view now);

}  // namespace tesvar
