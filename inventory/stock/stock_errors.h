#pragma once
// The document service's refusal with one message for the user. The stock engine throws it for a save it
// will not make (not enough stock, a serial problem, not enough cloth); the writer undoes the whole save.

#include <string>

#include "core/errors/errors.h"

namespace tesvar {

class DocumentRuleError : public BusinessRuleError {
public:
    explicit DocumentRuleError(const std::string& message) : UserError(message), BusinessRuleError(message) {}
};

}  // namespace tesvar
