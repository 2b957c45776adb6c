/*
 * Finds style sheets in the resource folder and applies one application-wide, matching the name
 * against a fresh listing.
 */
#include "platform/ui/Style.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/Exceptions.h"

namespace {
const QString kStyleFolder = QStringLiteral(":/styles");
}

QStringList TStyleManager::StyleNames() {
    QStringList names;
    // Only the last suffix goes: "A.b.qss" gives "A.b", from which SetStyle rebuilds the path.
    for (const QFileInfo& file : QDir(kStyleFolder).entryInfoList({QStringLiteral("*.qss")}, QDir::Files))
        names << file.completeBaseName();
    return names;
}

void TStyleManager::SetStyle(const QString& name) {
    for (const QString& style : StyleNames()) {
        if (style.compare(name, Qt::CaseInsensitive) != 0) continue;
        // Uses the stored spelling, since resource paths are case-sensitive.
        QFile file(kStyleFolder + QLatin1Char('/') + style + QStringLiteral(".qss"));
        // An unreadable file raises the same EStyleError as an unknown name.
        if (!file.open(QIODevice::ReadOnly)) break;
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        return;
    }
    throw EStyleError(QStringLiteral("Style '%1' not found").arg(name));
}
