#pragma once
// The slots of the shell's duties this area fills (ui/shell/shell_duty_slots.h), for each new shell.

namespace tesvar {

class CompanySession;
struct ShellDuties;
struct ShellDutyHost;

// The shell's CRM duties: the quiet web-leads import and the daily leads alert.
void addCrmShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host);

}  // namespace tesvar
