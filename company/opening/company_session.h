#pragma once
// The running session with its open company: what the screens of the company and of the areas above it
// see (the company's profile, and the host a company link reopens the company through). The application
// state implements it.

#include "access/auth/session_view.h"
#include "company/opening/company_open.h"

namespace tesvar {

class CompanySession : public SessionView, public CompanyHost {
public:
    // The one store both views share.
    SettingsStore& settingsStore() override = 0;

protected:
    ~CompanySession() = default;
};

}  // namespace tesvar
