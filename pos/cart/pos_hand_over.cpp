#include "pos/cart/pos_hand_over.h"

namespace tesvar {

PosHandOver& PosHandOver::instance() {
    static PosHandOver* handOver = new PosHandOver;  // lives as long as the process, as its listeners may
    return *handOver;
}

void PosHandOver::raiseHeldOrdersRequest() {
    ++heldOrdersRequest_;
    emit heldOrdersRequested();
}

void PosHandOver::setQuoteHandOver(std::optional<std::int64_t> id) {
    if (id == quoteHandOver_) return;
    quoteHandOver_ = id;
    emit quoteHandedOver();
}

}  // namespace tesvar
