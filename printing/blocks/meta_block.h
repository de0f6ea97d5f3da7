#pragma once
// The block "meta": the rows that identify the document (number, date, time, source of a return,
// warehouse, salesman, payment, sale and order type, validity) and the parties (the buyer or vendor and, in
// the strip arrangement, the seller box of the company itself).

#include <string>
#include <vector>

#include "printing/layout/document_layout.h"

namespace tesvar {

struct LabelValuePair {
    std::string label;
    std::string value;
};

std::vector<LabelValuePair> metaRows(const DocumentLayout& layout);
std::vector<LabelValuePair> partnerRows(const DocumentLayout& layout, bool plainNameLabel = false);
std::vector<LabelValuePair> sellerRows(const DocumentLayout& layout);
bool showsPartnerBlock(const DocumentLayout& layout);
bool isStripMetaStyle(const PrintTemplate& t);
bool showsSellerBox(const DocumentLayout& layout);
std::pair<std::string, std::string> partyBoxTitles(const DocumentLayout& layout);
std::string documentNumberLabel(std::string_view kind);
std::string documentTimeText(const TradeDocument& document);
// zatca.plot, else zatca.extra_no (trimmed).
std::string sellerSubNumber(const DocumentPrintData& data);
// The company address: building number, street, district, city, postal code (empty parts left out).
std::string sellerAddressLine(const DocumentPrintData& data);
// (strip lines, cells per line) for n document rows: ceil(n / 5) lines of ceil(n / lines) cells.
std::pair<int, int> metaStripShape(int rows);

Element buildLabelValueTable(const BlockContext& context, const std::vector<LabelValuePair>& rows, double width,
                             std::string name);
std::optional<Element> buildMetaBlock(const BlockContext& context);

}  // namespace tesvar
