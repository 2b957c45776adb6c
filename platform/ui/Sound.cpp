#include "platform/ui/Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace {

QString lastRequested;

// One player for the process, owned by the application object so it goes before Qt does.
QSoundEffect* Player()
{
    static QSoundEffect* player = nullptr;
    if (!player)
        player = new QSoundEffect(QCoreApplication::instance());
    return player;
}

}  // namespace

void PlaySound(const QString& fileName)
{
    lastRequested = fileName;
    QSoundEffect* player = Player();
    player->stop();
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        return;
    const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
    if (player->source() != source)
        player->setSource(source);
    // Starts once loaded; a file the player cannot decode only sets its error status.
    player->play();
}

QString LastSoundRequested()
{
    return lastRequested;
}
