#pragma once
// The cashier screen's runner of the follow-ups that call outside services after a sale (the BNPL capture):
// the work runs on a worker, and its failure becomes an error toast on the screen while it is still shown.

#include <functional>
#include <string>

class QWidget;

namespace tesvar {

std::function<void(std::function<void()> work, std::function<std::string(const std::string& error)> warningOf)>
afterSaleWorkerRunner(QWidget* screen);

}  // namespace tesvar
