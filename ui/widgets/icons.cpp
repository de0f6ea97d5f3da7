/*
 * Turns icon names into QIcons whose drawing is coloured at paint time. A name becomes a resource
 * path, the file's text goes into a mutex-guarded cache, and an engine holding that text swaps a
 * colour in for currentColor at each drawing. The cached text itself stays uncoloured, so one
 * entry serves both themes and any given colour. A separate fixed table maps Arabic action labels
 * to icon names that can be passed on to kitIcon.
 */
#include "ui/widgets/icons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

std::mutex gCacheMutex;  // guards gSvgCache
// std::less<> lets find() take a string_view without building a std::string for each lookup.
std::map<std::string, QByteArray, std::less<>> gSvgCache;

// The lock is held across the file read too, so two threads asking for the same new name cannot
// both load it. The result is a QByteArray by value, which stays valid after the lock is released.
QByteArray svgText(std::string_view name) {
    std::lock_guard lock(gCacheMutex);
    if (auto it = gSvgCache.find(name); it != gSvgCache.end()) return it->second;
    QFile file(kitIconPath(name));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) text = file.readAll();
    // A file that could not be opened is stored as empty text, so an unknown name costs one
    // attempt and later calls answer from the cache.
    gSvgCache.emplace(std::string(name), text);
    return text;
}

// Draws the outline drawing in the colour of the moment: the given one, or the theme's text colour, and the
// theme's disabled colour for a disabled control.
class KitIconEngine : public QIconEngine {
public:
    KitIconEngine(QByteArray svg, std::optional<QColor> color) : svg_(std::move(svg)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const ThemeColors& c = themeColors(darkThemeDefault());
        QColor color = color_.value_or(c.text);
        // Disabled wins even over a colour given by the caller.
        if (mode == QIcon::Disabled) color = c.disabledText;
        // The replacement works on a copy, since svg_ must keep its currentColor marks for the
        // next paint. Pure red, for example, goes in as #ff0000; HexRgb leaves out any alpha.
        QByteArray text = svg_;
        text.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(text);
        renderer.render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new QPixmap has undefined content, so it is cleared before the outline is drawn over
        // it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new KitIconEngine(svg_, color_); }
    QString key() const override { return QStringLiteral("tesvar-kit-icon"); }

private:
    QByteArray svg_;
    std::optional<QColor> color_;
};

struct ActionIcon {
    std::string_view label;
    std::string_view icon;
};

// The common actions of the screens' toolbars and their icons.
constexpr ActionIcon kActionIcons[] = {
    {"حفظ", "device-floppy"},
    {"حفظ السند", "device-floppy"},
    {"حفظ الأسعار", "device-floppy"},
    {"حفظ السعر", "device-floppy"},
    {"جديد", "file-plus"},
    {"معدل جديد", "plus"},
    {"فرع جديد", "plus"},
    {"عملة جديدة", "plus"},
    {"حساب رئيسي", "folder-plus"},
    {"حساب فرعي", "file-plus"},
    {"مركز رئيسي", "folder-plus"},
    {"مركز فرعي", "file-plus"},
    {"تحديث", "refresh"},
    {"حذف", "trash"},
    {"طباعة", "printer"},
    {"فتح", "folder-open"},
    {"السابق", "chevron-right"},  // as a right-to-left page reads; toolbars turn them round left to right
    {"التالي", "chevron-left"},
    {"إضافة صف", "row-insert-bottom"},
    {"إضافة سطر", "row-insert-bottom"},
    {"تصدير إلى إكسل", "file-spreadsheet"},
    {"تصدير Excel", "file-spreadsheet"},
    {"عرض التقرير", "report-analytics"},
    {"بطاقة الحساب", "id"},
    {"إعادة تقييم الأرصدة", "arrows-exchange"},
    {"موازنة (Ctrl+=)", "scale"},
    {"بحث", "search"},
    {"إغلاق", "x"},
    {"إلغاء", "x"},
    {"إلغاء الأمر", "x"},
    {"إزالة", "trash"},
    {"إيقاف", "player-stop"},
    {"اعتماد", "check"},
};

}  // namespace

QString kitIconPath(std::string_view name) {
    // The size is passed explicitly because a string_view need not end in a null character.
    return QStringLiteral(":/icons/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(".svg");
}

bool hasKitIcon(std::string_view name) { return !name.empty() && !svgText(name).isEmpty(); }

QIcon kitIcon(std::string_view name, std::optional<QColor> color) {
    QByteArray svg = svgText(name);
    if (svg.isEmpty()) return {};
    // QIcon takes ownership of the engine.
    return QIcon(new KitIconEngine(std::move(svg), color));
}

// The label must match a row exactly, which is why longer forms of the same action have rows of
// their own. The returned view points at a string literal and stays valid for the program's life.
std::optional<std::string_view> actionIconName(std::string_view arabicLabel) {
    for (const ActionIcon& a : kActionIcons)
        if (a.label == arabicLabel) return a.icon;
    return std::nullopt;
}

std::vector<std::string_view> knownActionLabels() {
    std::vector<std::string_view> out;
    for (const ActionIcon& a : kActionIcons) out.push_back(a.label);
    return out;
}

}  // namespace tesvar
