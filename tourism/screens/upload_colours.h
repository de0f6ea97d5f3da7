#pragma once
// The colours of the upload's states, shared by the send result dialog and the uploaded-days screen, and the
// plain cell label their tables use.

#include <QColor>
#include <QLabel>
#include <QString>

#include "tourism/ntmp/ntmp_triggers.h"
#include "ui/widgets/state/colors.h"

namespace tesvar {

inline const QColor kUploadGrey(0x5B, 0x66, 0x72);
inline const QColor kUploadAccent(0x2E, 0x5E, 0x8C);

inline QColor uploadToneColour(NtmpTone tone) {
    switch (tone) {
    case NtmpTone::green: return kToastSuccessColor;
    case NtmpTone::amber: return kSerialOpenColor;
    case NtmpTone::red: return kToastErrorColor;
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
