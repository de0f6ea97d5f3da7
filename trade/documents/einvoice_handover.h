#pragma once
// The hand-over of a saved sales document to the e-invoice queue. The queue itself (generation, signing,
// submission) belongs to e-invoicing; the trading documents only decide which documents are handed over.

#include <cstdint>
#include <mutex>
#include <vector>

namespace tesvar {

class EInvoiceQueue {
public:
    virtual ~EInvoiceQueue() = default;
    virtual void queueZatcaSubmission(std::int64_t invoiceId) = 0;
};

// Until e-invoicing fills the interface in: keeps the ids it was handed, in order.
class RecordingEInvoiceQueue : public EInvoiceQueue {
public:
    void queueZatcaSubmission(std::int64_t invoiceId) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(invoiceId);
    }
    std::vector<std::int64_t> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::int64_t> calls_;
};

}  // namespace tesvar
