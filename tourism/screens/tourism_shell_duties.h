#pragma once
// The slots of the shell's duties this area fills (ui/shell/shell_duty_slots.h), for each new shell.

namespace tesvar {

class CompanySession;
struct ShellDuties;
struct ShellDutyHost;

// The shell's tourism duties: the hotel guests' government reporting queue in the 15-minute automation, the
// hourly ministry upload and the daily upload check.
void addTourismShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost& host);

}  // namespace tesvar
