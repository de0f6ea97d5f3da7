#pragma once
// The screens of the company's data link, registered under the names the menu uses.

#include "company/linking/company_link.h"

class QWidget;

namespace tesvar {

class CompanySession;
class ScreenRegistry;

void registerCompanyScreens(ScreenRegistry& registry, CompanySession& session);

// What linking needs of the running program, for a link started from `view`: it asks and speaks there, and
// stops when the view is no longer shown.
LinkContext linkContextFor(CompanySession& session, QWidget* view);

}  // namespace tesvar
