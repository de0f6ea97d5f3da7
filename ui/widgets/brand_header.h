#pragma once
// The brand: the logo mark and the header that the login screen and the first-run wizard show — the mark,
// the brand title with "Tesvar Systems" beside it, and a subtitle under them.

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace tesvar {

// The logo in a square of `size`: the packaged picture on a dark rounded square (no square on a dark
// background). Without the picture a drawn mark of the same size stands in.
class LogoMark : public QWidget {
    Q_OBJECT
public:
    LogoMark(int size, bool onDark, QWidget* parent = nullptr);
    bool drawnFallback() const { return fallback_; }
    QSize sizeHint() const override { return QSize(size_, size_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    bool onDark_;
    bool fallback_;
};

// Laid out in the reading direction. `brandTitle` is the edition's brand title ("تسفار" without an
// edition); the subtitle defaults to "المحاسبة · المستودعات · التصنيع". Every text passes through tr.
class BrandHeader : public QWidget {
    Q_OBJECT
public:
    BrandHeader(bool onDark, std::optional<std::string> subtitle, const std::string& brandTitle = "تسفار",
                QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    LogoMark* logo() const { return logo_; }

private:
    LogoMark* logo_;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace tesvar
