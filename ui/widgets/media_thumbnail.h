#pragma once
// A square picture of a stored media reference (item pictures in lists, the point of sale, the restaurant):
// the picture cropped to cover the square with rounded, smoothed corners; while its path is looked up, or
// when the reference does not resolve, a bordered box with a picture icon; a file that cannot be read or
// decoded shows a broken-picture icon instead. No message is shown.

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

#include "core/files/app_folders.h"

namespace tesvar {

class DataGateway;

class MediaThumbnail : public QWidget {
    Q_OBJECT
public:
    enum class Look { placeholder, picture, broken };

    // Looks the reference up on a worker thread when made (`gateway` may be null: no database open).
    MediaThumbnail(std::string reference, std::shared_ptr<DataGateway> gateway, DatabaseLocation location, double size,
                   double radius, QWidget* parent = nullptr);

    Look look() const { return look_; }
    bool lookupDone() const { return lookupDone_; }
    // The side of the placeholder icons: 0.45 × size.
    double iconSide() const { return size_ * 0.45; }
    // Shows what a found path holds (also called by the lookup).
    void showPath(const std::string& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    double radius_;
    Look look_ = Look::placeholder;
    bool lookupDone_ = false;
    QImage image_;
};

// Reads a picture with the limits outside files get: the header's size first (at most 100 megapixels) and a
// bounded decoder allocation. A null image when it cannot be read, is too large or does not decode.
QImage readBoundedImage(const std::string& path);

}  // namespace tesvar
