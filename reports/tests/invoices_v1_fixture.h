#pragma once
// Invoices V1: the trading documents of a first quarter in a real company file, saved through the trading
// documents' save. Items A and B are in stock from a purchase of 2024-12-20. 2025: S1 a sale of 01-15 to a
// walk-in buyer known by phone only (2 × A at 100, 15 %; 1 × B at 50, 0 %: 250 + 30 = 280); S2 a draft sale
// of 02-10 (1 × A at 200, 15 %); R1 the return of one A of S1 on 03-01 (100 + 15); P1 a purchase of 01-20
// from the vendor paid by bank transfer (10 × A at 40 less a line discount of 20, 15 %: 380 + 57); P2 the
// return of one A of P1 on 02-15 (40 + 6); S3 a sale of 04-01, outside the quarter, to nobody (1 × A at
// 1,000, 15 %). The report tests of this area share it.

#include <cstdint>

#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {

class InvoicesV1 {
public:
    InvoicesV1();

    TradeBook& book() { return book_; }
    LocalDatabase& db() { return book_.db(); }

    std::int64_t itemA = 0, itemB = 0;
    std::int64_t s1 = 0, s2 = 0, r1 = 0, p1 = 0, p2 = 0, s3 = 0;

private:
    TradeBook book_;
};

}  // namespace tesvar::testing
