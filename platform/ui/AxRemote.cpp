/*
 * Simulates a camera control by storing what it is given, without opening any connection or
 * showing video. Each call or property write first updates its field and then passes through
 * Record, which logs it and requests a repaint. paintEvent draws the lines that StatusLines builds
 * from the current fields. A device has to be added before ConnectAll can report a connection.
 */
#include "platform/ui/AxRemote.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Control characters would draw as boxes or break the line, and format characters (direction
// overrides and isolates, joiners) would reorder or hide what follows: one visible mark each.
QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Goes by code point, not UTF-16 unit, so a format character stored as a surrogate pair is
    // recognised and gives one mark, not two.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            out += QChar(0xFFFD);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QLatin1String OnOff(int option) { return option ? QLatin1String("on") : QLatin1String("off"); }

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

TAxRemote::TAxRemote(QWidget* parent) : QWidget(parent) {}

// update() only schedules a repaint, so a run of writes can be drawn once. The log grows until
// ClearCallLog() empties it.
void TAxRemote::Record(const QString& entry) {
    log_.append(entry);
    update();
}

// Only the connected state is dropped; the device stays, so a later ConnectAll() can connect
// again.
void TAxRemote::DisConnectAll() {
    connected_ = false;
    Record(QStringLiteral("DisConnectAll"));
}

// Connected means here that a device was added and its identifier is more than blanks. The call is
// logged even when that leaves the control not connected.
void TAxRemote::ConnectAll() {
    // A camera without an identifier cannot be reached.
    connected_ = hasDevice_ && !deviceId_.trimmed().isEmpty();
    Record(QStringLiteral("ConnectAll"));
}

void TAxRemote::SwitchLayout(const QString& szNewLayout) {
    layout_ = szNewLayout;
    Record(QStringLiteral("SwitchLayout(%1)").arg(Quoted(szNewLayout)));
}

// Holds one device: a second call overwrites the first. The connected state is left as it was
// until ConnectAll() or DisConnectAll().
int TAxRemote::AddDev4(int nDevType, int bLan, const QString& szID, int nTCPPort, const QString& szDevName,
                       const QString& szAcc, const QString& szPwd, int nChannelID) {
    hasDevice_ = true;
    deviceId_ = szID;
    deviceName_ = szDevName;
    account_ = szAcc;
    password_ = szPwd;
    // The password's place is a fixed *** in the format, so its text never reaches the log.
    Record(QStringLiteral("AddDev4(%1, %2, %3, %4, %5, %6, ***, %7)")
               .arg(nDevType)
               .arg(bLan)
               .arg(Quoted(szID))
               .arg(nTCPPort)
               .arg(Quoted(szDevName), Quoted(szAcc))
               .arg(nChannelID));
    return 0;
}

// Shared by the integer properties: option is the member to change, name its label in the log,
// giving entries such as "ShowFPS=1". Writing an unchanged value is logged too.
void TAxRemote::SetOption(int& option, int value, const char* name) {
    option = value;
    Record(QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value));
}

void TAxRemote::SetSelected(int value) { SetOption(selected_, value, "Selected"); }
void TAxRemote::SetShowOSDName(int value) { SetOption(showOSDName_, value, "ShowOSDName"); }
void TAxRemote::SetShowToolBar(int value) { SetOption(showToolBar_, value, "ShowToolBar"); }
void TAxRemote::SetShowOSDTime(int value) { SetOption(showOSDTime_, value, "ShowOSDTime"); }
void TAxRemote::SetShowFPS(int value) { SetOption(showFPS_, value, "ShowFPS"); }
void TAxRemote::SetShowRate(int value) { SetOption(showRate_, value, "ShowRate"); }
void TAxRemote::SetTurnImg(int value) { SetOption(turnImg_, value, "TurnImg"); }
void TAxRemote::SetListen(int value) { SetOption(listen_, value, "Listen"); }
void TAxRemote::SetTCPMode(int value) { SetOption(tcpMode_, value, "TCPMode"); }

void TAxRemote::SetLan(const QString& value) {
    lan_ = value;
    Record(QStringLiteral("Lan=%1").arg(Quoted(value)));
}

void TAxRemote::SetVideoRate(double value) {
    videoRate_ = value;
    Record(QStringLiteral("VideoRate=%1").arg(value, 0, 'f', 1));
}

// Built afresh from the fields on each call. Text that came from the caller goes through
// Printable() here, while the log keeps it raw.
QStringList TAxRemote::StatusLines() const {
    QStringList lines;
    if (hasDevice_) {
        lines << QStringLiteral("Device: %1").arg(Printable(deviceName_))
              << QStringLiteral("ID: %1").arg(Printable(deviceId_));
    } else {
        lines << QStringLiteral("No camera");
    }
    lines << (connected_ ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    lines << QStringLiteral("Tool bar %1, time %2, frame rate %3")
                 .arg(OnOff(showToolBar_), OnOff(showOSDTime_), OnOff(showFPS_))
          << QStringLiteral("Data rate %1, name %2, turned %3")
                 .arg(OnOff(showRate_), OnOff(showOSDName_),
                      turnImg_ ? QLatin1String("yes") : QLatin1String("no"));
    // Left out until SwitchLayout() has given a layout name that is not empty.
    if (!layout_.isEmpty())
        lines << QStringLiteral("Layout %1, TCP mode %2, listen %3, video rate %4")
                     .arg(Printable(layout_))
                     .arg(tcpMode_)
                     .arg(listen_)
                     .arg(videoRate_, 0, 'f', 1);
    lines << QStringLiteral("(no video on this platform)");
    return lines;
}

void TAxRemote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    painter.setPen(connected_ ? QColor(0x70, 0xe0, 0x70) : QColor(0xc0, 0xc0, 0xc0));
    const QFontMetrics fm(font());
    const int margin = 8;
    const int width = std::max(0, this->width() - 2 * margin);
    // drawText() takes y as the baseline, so the first line starts one ascent below the margin.
    int y = margin + fm.ascent();
    for (const QString& line : StatusLines()) {
        painter.drawText(margin, y, fm.elidedText(line, Qt::ElideRight, width));
        y += fm.lineSpacing();
    }
}
