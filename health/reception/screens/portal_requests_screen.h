#pragma once
// «طلبات البوابة»: the patient portal's booking requests, filtered by status, with confirm and reject on
// the new ones. Thin view over PortalRequestStore; every text of a request is shown as plain text.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/reception/portal_request_store.h"

class QVBoxLayout;
class QButtonGroup;

namespace tesvar {

class PortalRequestsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PortalRequestsScreen(HealthContext context, QWidget* parent = nullptr);
    const std::vector<PortalRequest>& requests() const { return requests_; }
    const std::string& filter() const { return filter_; }
    int running() const { return running_; }
    bool mayHandle() const { return context_.allowed("clinic.appointments"); }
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
    std::string filter_ = "new";
    std::vector<PortalRequest> requests_;
    int running_ = 0;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace tesvar
