#pragma once
// A button that shows a name the user typed shows it as typed: an '&' in a button's text marks the letter
// after it as the button's keyboard mnemonic, which Qt draws underlined and drops from the text ("مبيت & إفطار"
// would lose its '&'). Doubled, it is drawn as one '&'.

#include <QString>

namespace tesvar {

inline QString literalButtonText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace tesvar
