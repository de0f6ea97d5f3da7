#pragma once
// The slots of the shell's duties this area fills (ui/shell/shell_duty_slots.h), for each new shell.

namespace tesvar {

class CompanySession;
struct ShellDuties;
struct ShellDutyHost;

// The shell's property duty: the property step of the 15-minute automation.
void addPropertyShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host);

}  // namespace tesvar
