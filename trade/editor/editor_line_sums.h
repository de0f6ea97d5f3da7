#pragma once
// EditorLineSums: the exact sums of a document's lines (documentLineShare), kept between two readings of the
// editor's totals. The screen reads the totals after every scan and every edit, and summing every line again
// in exact arithmetic made a scan into a long document cost more the longer it grew. Each reading compares
// the lines with what was kept of them, field by field, and takes the share of a changed, added or removed
// line out of the sums and its new share in; the other lines cost a comparison. The sums are the very exact
// values a sum in full gives (an exact sum does not depend on the order of its terms), and once one of them
// leaves the exact range every line is summed again in order, as documentTotals does.
//
// Each line's lineNet is kept beside its share, for the profit of the lines.

#include <cstddef>
#include <optional>
#include <vector>

#include "accounting/posting/exact_document_figures.h"

namespace tesvar {

class EditorLineSums {
public:
    // The sums of these lines as they stand now.
    const DocumentLineSums& sumsOf(const std::vector<DocumentLine>& lines);
    // lineNet of each line, as of the last sumsOf.
    const std::vector<double>& lineNets() const { return nets_; }
    // documentLineShare of each line, as of the last sumsOf.
    const std::vector<DocumentLineSums>& lineShares() const { return shares_; }

private:
    // Every field a line's share and its net are made of.
    struct Inputs {
        bool item = false;
        double qty = 0, price = 0, discountRate = 0, discountValue = 0, taxRate = 0, tax2Rate = 0;
        std::optional<double> declaredVat;
    };
    static Inputs inputsOf(const DocumentLine& line);
    static bool same(const Inputs& a, const Inputs& b);
    void take(const DocumentLineSums& share);
    void put(const DocumentLineSums& share);
    bool valid() const;
    const DocumentLineSums& sumAll(const std::vector<DocumentLine>& lines);

    std::vector<Inputs> inputs_;
    std::vector<DocumentLineSums> shares_;
    std::vector<double> nets_;
    DocumentLineSums sums_;
};

}  // namespace tesvar
