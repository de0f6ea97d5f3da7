/*
 * Fills one LayoutBlocks value with builder functions keyed by block name, plus hooks for the
 * free-design page, the pre-printed pages and the two QR decisions.
 */
#include "printing/blocks/standard_blocks.h"

#include "printing/blocks/closing_blocks.h"
#include "printing/blocks/header_block.h"
#include "printing/blocks/line_table.h"
#include "printing/blocks/meta_block.h"
#include "printing/blocks/totals_block.h"
#include "printing/freeform/page_spec.h"
#include "printing/overlay/overlay_page.h"

namespace tesvar {

LayoutBlocks makeStandardLayoutBlocks() {
    LayoutBlocks b;
    b.builders["header"] = buildHeaderBlock;
    b.builders["meta"] = buildMetaBlock;
    b.builders["table"] = buildLineTable;
    b.builders["totals"] = buildTotalsBlock;
    // The words builder needs an amount besides the context, so this wrapper passes the due figure
    // that the totals block prints, converted from halalas.
    b.builders["words"] = [](const BlockContext& c) {
        return buildAmountInWordsBlock(c, fromHalalas(printedTotals(c.layout.data).due));
    };
    b.builders["notes"] = buildNotesBlock;
    b.builders["warranty"] = buildWarrantyBlock;
    b.builders["terms"] = buildTermsBlock;
    b.builders["bank"] = buildBankBlock;
    // Passes false, where buildTotalsBlock passes true for the QR it places beside the totals
    // itself.
    b.builders["qr"] = [](const BlockContext& c) { return buildQrBlock(c, false); };
    b.builders["signatures"] = buildSignaturesRow;
    b.builders["footer"] = buildFooterBlock;
    b.freeDesignPage = freeDesignPage;
    b.prePrintedPages = buildOverlayPages;
    b.showsQrCode = showsQrCode;
    b.qrBesideTotals = qrBesideTotals;
    return b;
}

}  // namespace tesvar
