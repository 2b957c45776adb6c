#include "platform/ui/AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>

namespace {

// The sizes Qt ships the horizontal extension arrows in.
constexpr int kExtensionSizes[] = {8, 16, 32};

QIcon ExtensionIcon(bool rightToLeft) {
    const QString name =
        rightToLeft ? QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-rtl-%1.png")
                    : QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1.png");
    QIcon icon;
    for (int size : kExtensionSizes) {
        QImageReader reader(name.arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull()) return QIcon();  // not where this Qt keeps them: let the style make the icon
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace

TAppStyle::TAppStyle(QStyle* base) : QProxyStyle(base) {}

QIcon TAppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // Only Qt's own styles draw these arrows, and with an icon theme they may take them from the
    // theme: any other case is left to the style.
    const QString base = baseStyle()->name();
    if (icon == SP_ToolBarHorizontalExtensionButton &&
        (base == QLatin1String("fusion") || base == QLatin1String("windows")) &&
        !(QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty())) {
        const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        const QIcon arrows = ExtensionIcon(rtl);
        if (!arrows.isNull()) return arrows;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void InstallAppStyle() { QApplication::setStyle(new TAppStyle(QApplication::style())); }
