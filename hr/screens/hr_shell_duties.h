#pragma once
// The slots of the shell's duties this area fills (ui/shell/shell_duty_slots.h), for each new shell.

namespace tesvar {

class CompanySession;
struct ShellDuties;
struct ShellDutyHost;

// The shell's HR duties: the attendance devices' pulls and the daily HR notice.
void addHrShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host);

}  // namespace tesvar
