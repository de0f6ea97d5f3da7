#pragma once
// «طلبات البوابة»: the patient portal's booking requests, filtered by status, with confirm and reject on
// the new ones. Thin view over PortalRequestStore; every text of a request is shown as plain text.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/reception/portal_request_store.h"
#include "health/reception/portal_requests_state.h"

class QVBoxLayout;
class QButtonGroup;

namespace tesvar {

class PortalRequestsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PortalRequestsScreen(HealthContext context, QWidget* parent = nullptr);
    const std::vector<PortalRequest>& requests() const { return state_.requests(); }
    const std::string& filter() const { return state_.filter(); }
    int running() const { return running_; }
    bool mayHandle() const { return state_.mayHandle(); }
    void setFilter(const std::string& status);
    void reload();
    void confirm(std::size_t index);
    void reject(std::size_t index);
    QWidget* listArea() const { return list_; }
    // The question before a confirmation; replaced in tests.
    std::function<bool(const std::string& title, const std::string& text)> ask;

private:
    void draw();
    HealthContext context_;
    PortalRequestsState state_;
    int running_ = 0;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace tesvar
