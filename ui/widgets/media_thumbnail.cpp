/*
 * Shows a stored picture as a small rounded square, with a drawn icon in its place until one is
 * there. The constructor resolves the reference to a path in the background, and the result
 * handler passes a found path to showPath, which reads the image and picks the look. paintEvent
 * then draws from look_ and image_ alone.
 */
#include "ui/widgets/media_thumbnail.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "database/media/media_store.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {
constexpr qint64 kMaxPixels = 100'000'000;
constexpr int kDecodeLimitMb = 256;
const QColor kIconGrey(0x5B, 0x66, 0x72);
}  // namespace

// The declared size is checked before any pixel is decoded. 10,000 x 10,000 is exactly the limit
// and passes; 50,000 x 50,000 gives a null image, and needs the 64-bit product because
// 2,500,000,000 overflows an int. When no size is declared, the reader's allocation limit still
// applies.
QImage readBoundedImage(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAllocationLimit(kDecodeLimitMb);
    const QSize declared = reader.size();
    if (declared.isValid() && static_cast<qint64>(declared.width()) * declared.height() > kMaxPixels) return {};
    return reader.read();
}

MediaThumbnail::MediaThumbnail(std::string reference, std::shared_ptr<DataGateway> gateway, DatabaseLocation location,
                               double size, double radius, QWidget* parent)
    : QWidget(parent), size_(size), radius_(radius) {
    setObjectName(QStringLiteral("media-thumbnail"));
    setFixedSize(qRound(size), qRound(size));
    // The work captures copies and not this, so it does not touch the widget while running off the
    // interface thread.
    std::function<std::optional<std::string>()> work = [gateway, location, reference]() -> std::optional<std::string> {
        auto path = resolveMediaPath(gateway.get(), location, reference);
        return path ? std::optional<std::string>(path->string()) : std::nullopt;
    };
    runInBackground<std::optional<std::string>>(this, std::move(work), [this](ActionOutcome<std::optional<std::string>> outcome) {
        // Set before the result is examined, so a failed or empty lookup also counts as done.
        lookupDone_ = true;
        // Two layers are tested: whether the work gave a value, and whether that value holds a
        // path. If either is missing, the look stays as it was.
        if (outcome.ok() && outcome.value && *outcome.value) showPath(**outcome.value);
    });
}

void MediaThumbnail::showPath(const std::string& path) {
    image_ = readBoundedImage(path);
    look_ = image_.isNull() ? Look::broken : Look::picture;
    update();
}

void MediaThumbnail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a pixel in on each side, so that the 1 px border falls wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (look_ == Look::picture) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.setClipPath(clip);
        // Cover: scale so the shorter side fills the square, crop the rest around the centre.
        const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatioByExpanding);
        // A 200 x 100 image in a 50 px square scales to 100 x 50 and starts at x = -25, so 25 px
        // are clipped off at either side.
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        p.drawImage(target, image_);
        return;
    }
    const bool dark = isDarkTheme(this);
    p.setPen(QPen(dividerColor(dark), 1));
    p.setBrush(cardColor(dark));
    p.drawRoundedRect(box, radius_, radius_);
    // The outlined picture icon (a frame, a sun and a hill); the broken one has a torn edge.
    const double side = iconSide();
    const QRectF icon(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    // The line grows with the icon, 2 px at a side of 24, but never gets thinner than 1 px.
    p.setPen(QPen(kIconGrey, std::max(1.0, side / 12)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(icon, side / 8, side / 8);
    p.drawEllipse(QPointF(icon.left() + side * 0.32, icon.top() + side * 0.32), side * 0.09, side * 0.09);
    QPainterPath hill;
    hill.moveTo(icon.left() + side * 0.1, icon.bottom() - side * 0.15);
    hill.lineTo(icon.left() + side * 0.42, icon.top() + side * 0.5);
    hill.lineTo(icon.left() + side * 0.62, icon.top() + side * 0.68);
    hill.lineTo(icon.right() - side * 0.1, icon.bottom() - side * 0.15);
    p.drawPath(hill);
    if (look_ == Look::broken) {
        // The tear is drawn in the card's own colour, so it looks like a gap through the icon. It
        // must come after the frame and hill to cover them, and it runs 1 px past the frame at top
        // and bottom to cut both edges.
        p.setPen(QPen(cardColor(dark), std::max(2.0, side / 8)));
        QPainterPath tear;
        tear.moveTo(icon.left() + side * 0.55, icon.top() - 1);
        tear.lineTo(icon.left() + side * 0.45, icon.top() + side * 0.35);
        tear.lineTo(icon.left() + side * 0.6, icon.top() + side * 0.6);
        tear.lineTo(icon.left() + side * 0.48, icon.bottom() + 1);
        p.drawPath(tear);
    }
}

}  // namespace tesvar
