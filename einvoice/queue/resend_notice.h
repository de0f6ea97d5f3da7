#pragma once
// What the shell says after its periodic resend handed invoices that waited for the network to the tax
// authority.

#include <string>

namespace tesvar {

// "عادت الشبكة: جُهِّزت وأُرسلت " n " فاتورة — يمكن إعادة طباعتها بالمرحلة الثانية".
inline std::string einvoiceResentNotice(int sent) {
    return "عادت الشبكة: جُهِّزت وأُرسلت " + std::to_string(sent) + " فاتورة — يمكن إعادة طباعتها بالمرحلة الثانية";
}

}  // namespace tesvar
