#pragma once
#include <QProxyStyle>

// The application's style, unchanged except for how one icon is made: the overflow button that
// every menu bar creates gets Qt's own extension arrows decoded as the PNG pictures they are. The
// style would detect their format by asking every image-format plugin, which loads all of those
// plugins and their libraries while the main window is built. The icon is the same either way.
class TAppStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes ownership of base.
    explicit TAppStyle(QStyle* base);
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Puts TAppStyle over the style the application would use; call once, before any window exists.
void InstallAppStyle();
