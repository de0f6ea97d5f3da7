#pragma once
// The kitchen ticket as it is printed: a white view 300 logical pixels wide, the order number in a box, the
// title, the time and the order note, then per line its quantity, item, section, unit, note and serial
// numbers, then the pieces and the user. Laid out off screen only while a ticket is being printed.

#include <QWidget>

#include "restaurant/kitchen/kitchen_tickets.h"

namespace tesvar {

class KitchenTicketView : public QWidget {
    Q_OBJECT
public:
    explicit KitchenTicketView(const KitchenTicket& ticket, QWidget* parent = nullptr);
    // Every text of the view top to bottom, as shown (tests and the bench read it).
    QStringList shownTexts() const;
};

// "قسم المشروبات"; a name that already starts with the word is kept as it is.
std::string kitchenSectionCaption(const std::string& section);
// The quantities of the entries added up.
double kitchenTicketPieces(const KitchenTicket& ticket);

}  // namespace tesvar
