/*
 * Cleans number text as it is edited and tests whether the result can still grow into a number.
 * The filter judges characters one by one, so it lets "1.2.3" through; isNumberInProgress then
 * checks their order.
 */
#include "ui/widgets/state/numeric_filter.h"

namespace tesvar {

void filterNumericInput(QString& text, int& cursor) {
    QString out;
    out.reserve(text.size());
    int newCursor = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char16_t kept = 0;
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-') kept = c;
        else if (c >= 0x0660 && c <= 0x0669) kept = static_cast<char16_t>(u'0' + (c - 0x0660));
        else if (c >= 0x06F0 && c <= 0x06F9) kept = static_cast<char16_t>(u'0' + (c - 0x06F0));
        else if (c == 0x066B) kept = u'.';
        if (kept) {
            out.append(QChar(kept));
            // The new cursor is the count of kept characters before the old one: "1a2" with the
            // cursor at 2 gives "12" with it at 1.
            if (i < cursor) ++newCursor;
        }
    }
    text = out;
    cursor = newCursor;
}

bool isNumberInProgress(const QString& text) {
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'-' && i == 0) continue;
        // A second point fails this test and falls through to the digit check, which refuses it.
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

}  // namespace tesvar
