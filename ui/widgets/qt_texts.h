#pragma once
// Qt's own texts (the print dialog, the standard buttons of message boxes and button boxes) in Arabic as the
// rest of the program words them. Qt's Arabic catalogue marks mnemonics with "&" inside words, which breaks
// the joining of the letters («ا&طبع» shows as «ا طبع» with a mark under it), and words its buttons as
// commands («ألغِ», «اطبع») where every screen of ours says «إلغاء», «طباعة». This translator reads Qt's
// catalogue and hands its Arabic texts back without mnemonics and with the button words of our own screens;
// English texts pass through unchanged.

#include <QTranslator>

namespace tesvar {

class QtTextsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};

// An Arabic text of Qt's catalogue as shown here: single "&" mnemonics dropped ("&&" is one "&"), and a
// button's command word given as our screens say it. Texts without Arabic letters come back as they are.
QString arabicQtText(const QString& text);

// The Arabic of a Qt text the catalogue has none for (the file dialog's "Folder" kind), by its context and
// English source; empty for any other.
QString missingArabicQtText(const char* context, const char* sourceText);

}  // namespace tesvar
