#include "platform/ui/AxRemote.h"

#include <QPainter>

TAxRemote::TAxRemote(QWidget* parent) : QWidget(parent) {}

void TAxRemote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    painter.setPen(QColor(0xc0, 0xc0, 0xc0));
    painter.drawText(rect(), Qt::AlignCenter, tr("No camera"));
}
