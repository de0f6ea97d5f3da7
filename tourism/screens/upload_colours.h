#pragma once
// The colours of the upload's states, shared by the send result dialog and the uploaded-days screen, and the
// plain cell label their tables use.

#include <QColor>
#include <QLabel>
#include <QString>

#include "tourism/ntmp/ntmp_triggers.h"

namespace tesvar {

inline const QColor kUploadGreen(0x1B, 0x6E, 0x4B);
inline const QColor kUploadAmber(0x8A, 0x6A, 0x1F);
inline const QColor kUploadRed(0x9A, 0x3B, 0x2E);
inline const QColor kUploadGrey(0x5B, 0x66, 0x72);
inline const QColor kUploadAccent(0x2E, 0x5E, 0x8C);

inline QColor uploadToneColour(NtmpTone tone) {
    switch (tone) {
    case NtmpTone::green: return kUploadGreen;
    case NtmpTone::amber: return kUploadAmber;
    case NtmpTone::red: return kUploadRed;
    case NtmpTone::grey: return kUploadGrey;
    }
    return kUploadGrey;
}

inline QLabel* uploadCell(const QString& text, const QString& style = {}) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("padding:0 6px;") + style);
    return l;
}

}  // namespace tesvar
