#pragma once
// The two process-wide notifiers through which other screens reach an open cashier screen: a counter that
// asks it to resume a held order, and a quotation id that asks it to load that quotation. Each tells its
// listeners only when its value changes; setting the value it already holds tells nobody. UI thread only.

#include <QObject>

#include <cstdint>
#include <optional>

namespace tesvar {

class PosHandOver : public QObject {
    Q_OBJECT
public:
    static PosHandOver& instance();

    int heldOrdersRequest() const { return heldOrdersRequest_; }
    void raiseHeldOrdersRequest();
    std::optional<std::int64_t> quoteHandOver() const { return quoteHandOver_; }
    void setQuoteHandOver(std::optional<std::int64_t> id);

signals:
    void heldOrdersRequested();
    void quoteHandedOver();

private:
    PosHandOver() = default;
    int heldOrdersRequest_ = 0;
    std::optional<std::int64_t> quoteHandOver_;
};

}  // namespace tesvar
