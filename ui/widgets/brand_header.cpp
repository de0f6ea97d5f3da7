#include "ui/widgets/brand_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/media/brand_mark.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

const QColor kMarkSquare{0x14, 0x14, 0x14};  // #141414

// Loaded at the first call and shared by every mark. A function static is used because a QPixmap
// needs the application object, which does not exist yet when globals are initialised.
QPixmap& packagedLogo() {
    static QPixmap logo(QStringLiteral(":/brand/logo.png"));
    return logo;
}


// Builds a style with the size multiplied by 0.75 and the opacity as the colour's alpha: 11.44 at
// opacity 0.54 in white gives "font-size:8.58pt;color:rgba(255,255,255,0.54);…".
QString textStyle(double pointSize, bool bold, const QColor& colour, double opacity) {
    QColor c = colour;
    c.setAlphaF(opacity);
    return QStringLiteral("font-size:%1pt;%2color:rgba(%3,%4,%5,%6);background:transparent;")
        .arg(pointSize * 0.75, 0, 'f', 2)
        .arg(bold ? QStringLiteral("font-weight:bold;") : QString())
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 2);
}

}  // namespace

LogoMark::LogoMark(int size, bool onDark, QWidget* parent)
    : QWidget(parent), size_(size), onDark_(onDark), fallback_(packagedLogo().isNull()) {
    setObjectName("logoMark");
    setFixedSize(size, size);
}

void LogoMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, size_, size_);
    // Radius and margin are shares of the size, so the mark keeps its proportions. For 44 the
    // radius is 7.92 and the margin 3.52, which leaves an inner square of 36.96.
    const double radius = size_ * 0.18;
    if (!onDark_) {
        QPainterPath path;
        path.addRoundedRect(square, radius, radius);
        p.fillPath(path, kMarkSquare);
    }
    const double margin = size_ * 0.08;
    const QRectF inner = square.adjusted(margin, margin, -margin, -margin);
    if (!fallback_) {
        const QPixmap scaled = packagedLogo().scaled(inner.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The aspect ratio is kept, so a picture that is not square is smaller than the inner
        // square in one direction and is centred there.
        p.drawPixmap(QPointF(inner.center().x() - scaled.width() / 2.0, inner.center().y() - scaled.height() / 2.0), scaled);
        return;
    }
    // The drawn mark, the same one every other place draws.
    p.translate(inner.topLeft());
    // The painter's origin was moved to the inner square's corner, so the mark is drawn from (0,
    // 0).
    BrandMarkPainter{onDark_}.paint(p, inner.width(), inner.height());
}

BrandHeader::BrandHeader(bool onDark, std::optional<std::string> subtitle, const std::string& brandTitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName("brandHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    logo_ = new LogoMark(44, onDark, this);
    row->addWidget(logo_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    const QColor light = Qt::white;
    title_ = new QLabel(trq(brandTitle), this);
    title_->setObjectName("brandTitle");
    // On a page of the theme the texts take the theme's body and muted tones, so a theme switch recolours them.
    if (onDark) {
        title_->setStyleSheet(textStyle(18.48, true, light, 1.0));
    } else {
        title_->setStyleSheet(QStringLiteral("font-size:%1pt; font-weight:bold; background:transparent;").arg(18.48 * 0.75, 0, 'f', 2));
    }
    auto* systems = new QLabel(trq("Tesvar Systems"), this);
    systems->setObjectName("brandSystems");
    if (onDark) {
        systems->setStyleSheet(textStyle(11.44, false, light, 0.54));
    } else {
        systems->setStyleSheet(QStringLiteral("font-size:%1pt; background:transparent;").arg(11.44 * 0.75, 0, 'f', 2));
        setTextTone(systems, Tone::muted);
    }
    titleRow->addWidget(title_);
    titleRow->addWidget(systems, 0, Qt::AlignBottom);
    // The stretch keeps the title and the company line together at the reading start.
    titleRow->addStretch();
    column->addLayout(titleRow);
    // The default replaces a missing subtitle, not an empty one: an empty string given by the
    // caller is kept.
    subtitle_ = new QLabel(trq(subtitle.value_or("المحاسبة · المستودعات · التصنيع")), this);
    subtitle_->setObjectName("brandSubtitle");
    if (onDark) {
        subtitle_->setStyleSheet(textStyle(11.88, false, light, 0.70));
    } else {
        subtitle_->setStyleSheet(QStringLiteral("font-size:%1pt; background:transparent;").arg(11.88 * 0.75, 0, 'f', 2));
        setTextTone(subtitle_, Tone::muted);
    }
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
}

}  // namespace tesvar
