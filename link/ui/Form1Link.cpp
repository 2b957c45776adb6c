// Controller link and relay panel handlers of the main window: the LAN connection and its status,
// the reply decoding applied to the panel, the poll, the cloud commands, the channel buttons,
// ALL ON / ALL OFF, the channel count and the deferred start-up step.
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <functional>

#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "link/Cloud.h"
#include "link/Protocol.h"
#include "mainwindow/Form1.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/ExePath.h"
#include "platform/HttpGet.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Sound.h"

namespace {

qint64 NowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void SetLinkStatus(TForm1& form, const QString& text) { form.StatusBar1->SetPanelText(1, text); }

// The connection's status texts.
const QString kConnecting = QStringLiteral("Connecting... ");
const QString kConnected = QStringLiteral("Connect OK! ");
const QString kDisconnected = QStringLiteral("DisConnected!");
const QString kConnectFailed = QStringLiteral("Connect to Server failed!");

// Channel c's ON or OFF picture, by the icon path rule.
void ShowChannelIcon(TForm1& form, int channel, bool on) {
    const QString& entry = IconPath[std::size_t(on ? channel - 1 : 31 + channel)];
    form.ChannelImage[std::size_t(channel - 1)]->LoadFromFile(ResolveBesideExe(entry));
}

// Redraws the channels of a decoded state in ascending order; mask leaves out channels that a
// later reply of the same read redraws.
void DrawState(TForm1& form, const Link::TRelayDraw& draw, const std::bitset<Link::kChannelCount>& mask) {
    for (int c = 1; c <= draw.count; ++c)
        if (mask[std::size_t(c - 1)]) ShowChannelIcon(form, c, draw.on[std::size_t(c - 1)]);
}

void RaiseAlarm(TForm1& form, const QString& alarmPath) {
    if (form.AlarmVoice1->Checked()) PlaySound(alarmPath);
    form.RestoreAndShow();
}

void ApplyInputs(TForm1& form, const std::bitset<Link::kInputCount>& normal, bool earlierAlarm,
                 const QString& alarmPath) {
    for (int k = 0; k < Link::kInputCount; ++k)
        form.InputShape[std::size_t(k)]->SetBrushColor(QColor(normal[std::size_t(k)] ? Qt::green : Qt::red));
    // One alarm for the reply however many inputs are in alarm: each further start would only
    // restart the same sound. An alarm in an input reply that this one followed within the same
    // read still rings.
    if (earlierAlarm || !normal.all()) RaiseAlarm(form, alarmPath);
}

// Applies the replies of one text of whole replies; the first failure is raised once all are done.
void ApplyReplies(TForm1& form, const QString& text) {
    if (text.isEmpty()) return;
    const QString alarmPath = ResolveBesideExe(QStringLiteral("alarm.wav"));
    const Link::TReadDecode read = Link::DecodeRead(text);
    std::exception_ptr firstError;
    bool sendInitialise = false;
    for (const Link::TReadPiece& piece : read.pieces) {
        // The text it answers may let the next one go, whether the reply decodes or not.
        if (!piece.answers.isEmpty()) form.ClientSocket1->Answered(piece.answers.toLatin1());
        if (piece.failed) {
            if (!firstError) firstError = std::make_exception_ptr(EConvertError(piece.error));
            continue;
        }
        const Link::TReplyResult& r = piece.result;
        try {
            if (r.kind == Link::TReplyKind::State) DrawState(form, r.draw, piece.drawMask);
            if (r.hasInputs && !piece.superseded)
                ApplyInputs(form, r.inputNormal, read.supersededAlarm, alarmPath);
            if (r.setsStatus) SetLinkStatus(form, r.status);
            sendInitialise = sendInitialise || r.sendInitialise;
        } catch (const Exception&) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (sendInitialise) form.ClientSocket1->SendText(Link::kInitialise);
    if (firstError) std::rethrow_exception(firstError);
}

}  // namespace

// The replies of ClientSocket1 put back together across reads, and the timer that takes an
// unfinished one as it stands when the rest does not come.
class TLanReplies : public QObject {
public:
    explicit TLanReplies(TForm1* form) : QObject(form) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this, form] {
            Guarded([this, form] { ApplyReplies(*form, assembler_.Flush()); });
        });
    }

    static TLanReplies& Of(TForm1& form) {
        if (!form.LanReplies) form.LanReplies = new TLanReplies(&form);
        return *form.LanReplies;
    }

    // The whole replies that the bytes complete.
    QString Add(const QString& bytes) {
        const QString whole = assembler_.Add(bytes, NowMs());
        Arm();
        return whole;
    }
    // Everything held and the bytes, whole or not.
    QString TakeAll(const QString& bytes) {
        const QString whole = assembler_.Add(bytes, NowMs());
        const QString rest = assembler_.Flush();
        Arm();
        return whole + rest;
    }
    void Clear() {
        assembler_.Clear();
        Arm();
    }

private:
    void Arm() {
        if (assembler_.HasPending())
            timer_.start(
                int(std::clamp<qint64>(assembler_.DueAt() - NowMs(), 0, Link::TReplyAssembler::kMaxAgeMs)));
        else
            timer_.stop();
    }

    Link::TReplyAssembler assembler_;
    QTimer timer_;
};

namespace {

THttpClient& CloudClientOf(TForm1& form) {
    if (!form.CloudClient) form.CloudClient = new THttpClient(&form);
    return *form.CloudClient;
}

// A cloud request made off this thread. Its result comes back here: a failure says why in the
// link status and changes nothing else; a success takes away an earlier failure's text and runs
// `succeeded` with the answer's body. A request that a newer one replaced before it was made comes
// back not at all.
void RequestCloud(TForm1& form, const QString& query, THttpBody body, const THttpReplace& replace,
                  std::function<void(const QString& body)> succeeded) {
    TForm1* f = &form;
    Link::CloudRequest(CloudClientOf(form), query, body, replace,
                       [f, succeeded = std::move(succeeded)](const THttpResult& result) {
                           Guarded([&] {
                               if (!result.Ok()) {
                                   SetLinkStatus(*f, Link::CloudFailureText(result));
                                   return;
                               }
                               if (Link::IsCloudFailureText(f->StatusBar1->PanelText(1)))
                                   SetLinkStatus(*f, QString());
                               succeeded(result.body);
                           });
                       });
}

// One command through the cloud service, its sequence number advanced now, as the user acts;
// `succeeded` runs once the service has taken it. `sets` are the outputs it switches: a command
// for them still waiting is replaced by this one. Only the answer's status counts.
void SendCloud(TForm1& form, quint64 sets, const std::function<QString(int seq)>& command,
               std::function<void()> succeeded) {
    const int seq = Link::AdvanceCommandSeq(CommandSeq);
    RequestCloud(form, Link::CloudQuery(DeviceCode, command(seq)), THttpBody::StatusOnly,
                 Link::CloudReplace(DeviceCode, sets, command),
                 [succeeded = std::move(succeeded)](const QString&) { succeeded(); });
}

// Every channel's ON or OFF picture.
void ShowAllChannels(TForm1& form, bool on) {
    for (int c = 1; c <= Link::kChannelCount; ++c) ShowChannelIcon(form, c, on);
}

// Channel n's ON or OFF button: the command by the work mode, then the channel's picture (in WAN
// mode once the service has taken the command).
void SwitchChannel(TForm1& form, int channel, bool on) {
    if (form.LAN1->Checked()) {
        form.ClientSocket1->SendText(Link::RelaySetText(Link::kLanAddress, channel, on));
        ShowChannelIcon(form, channel, on);
        return;
    }
    TForm1* f = &form;
    SendCloud(
        form, Link::OutputKeys(channel, channel),
        [channel, on](int seq) { return Link::RelaySetText(seq, channel, on); },
        [f, channel, on] { ShowChannelIcon(*f, channel, on); });
}

}  // namespace

// --- Connection ---

void TForm1::N3Click() {
    ClientSocket1->SetActive(false);
    try {
        ClientSocket1->SetActive(true);
    } catch (const Exception& e) {
        ShowMessageLater(QStringLiteral("Connect Failed！") + e.Message);
        return;
    }
    N4->SetEnabled(true);
    N3->SetEnabled(false);
}

void TForm1::N4Click() {
    ClientSocket1->SetActive(false);
    N4->SetEnabled(false);
    N3->SetEnabled(true);
}

void TForm1::N18Click() { ClientSocket1->SendText(Link::kDeviceTypeQuery); }

void TForm1::N5Click() { ClientSocket1->SendText(Link::kInitialise); }

void TForm1::AutoConnect1Click() {
    TIniFile ini(SettingsPath());
    AutoConnect1->SetChecked(!AutoConnect1->Checked());
    ini.WriteString(Settings::kNetwork, Settings::kAutoConnectKey,
                    AutoConnect1->Checked() ? QStringLiteral("True") : QStringLiteral("False"));
}

QStringList TForm1::LinkStatusTexts() {
    return QStringList{kConnecting, kConnected, kDisconnected, kConnectFailed} + Link::StatusTexts() +
           Link::CloudFailureTexts();
}

void TForm1::ClientSocket1Connecting() { SetLinkStatus(*this, kConnecting); }

void TForm1::ClientSocket1Connect() {
    // Nothing of an earlier connection is joined to the replies of this one.
    if (LanReplies) LanReplies->Clear();
    SetLinkStatus(*this, kConnected);
}

void TForm1::ClientSocket1Disconnect() {
    // No more bytes can come: what the controller sent last is decoded as it stands, before the
    // connection's own status.
    try {
        ApplyReplies(*this, TLanReplies::Of(*this).TakeAll(ClientSocket1->ReceiveText()));
    } catch (...) {
        SetLinkStatus(*this, kDisconnected);
        throw;
    }
    SetLinkStatus(*this, kDisconnected);
}

void TForm1::ClientSocket1Error(TErrorEvent, int&) {
    // The code stays as given: the socket then reports the error itself.
    SetLinkStatus(*this, kConnectFailed);
}

// --- Replies ---

void TForm1::ClientSocket1Read() {
    // A reply cut by the network waits for its rest; the replies that are whole are handled now.
    ApplyReplies(*this, TLanReplies::Of(*this).Add(ClientSocket1->ReceiveText()));
}

// --- State query and poll ---

void TForm1::Refresh1Click() {
    if (LAN1->Checked()) ClientSocket1->SendText(Link::StateQueryText(Link::kLanAddress));
    if (WAN1->Checked()) {
        // The answer is read against the sequence number and device code it was asked with.
        const int seq = Link::AdvanceCommandSeq(CommandSeq);
        const QString device = DeviceCode;
        // A state query still waiting asks the same: it keeps its place and this one is dropped.
        RequestCloud(*this, Link::CloudQuery(device, Link::StateQueryText(seq)), THttpBody::Read,
                     Link::CloudReplace(device, Link::kStateReadKey, Link::StateQueryText),
                     [this, seq, device](const QString& body) {
                         const Link::TCloudState state = Link::DecodeCloudState(body, seq, device);
                         DrawState(*this, state.draw, std::bitset<Link::kChannelCount>().set());
                     });
    }
}

void TForm1::Timer2Timer() {
    if (!LAN1->Checked()) return;
    // A query that still waits from an earlier tick keeps its place (Link::TCommandQueue): a
    // controller that is slow or has stopped reading gets at most one of each.
    ClientSocket1->SendText(Link::kInputQuery);
    Refresh1->Click();
}

// --- Relay panel ---

void TForm1::ChannelOnClick(int channel) { SwitchChannel(*this, channel, true); }

void TForm1::ChannelOffClick(int channel) { SwitchChannel(*this, channel, false); }

void TForm1::Button65Click() {
    const bool all32 = Channel32->Checked();
    const bool all16 = Channel16->Checked();
    // Without a channel count there is no command to send: nothing goes out and the pictures
    // keep showing what the controller last reported.
    if (!all32 && !all16) return;
    const auto command = [all32](int address) {
        return all32 ? Link::SetAllOn32Text(address) : Link::SetAllOn16Text(address);
    };
    if (LAN1->Checked()) {
        ClientSocket1->SendText(command(Link::kLanAddress));
        ShowAllChannels(*this, true);
    } else {
        SendCloud(*this, Link::OutputKeys(1, all32 ? 32 : 16), command,
                  [this] { ShowAllChannels(*this, true); });
    }
}

void TForm1::Button66Click() {
    if (LAN1->Checked()) {
        ClientSocket1->SendText(Link::SetAllOffText(Link::kLanAddress));
        ShowAllChannels(*this, false);
    } else {
        SendCloud(*this, Link::OutputKeys(1, Link::kChannelCount), Link::SetAllOffText,
                  [this] { ShowAllChannels(*this, false); });
    }
}

// --- Channel count ---

namespace {

// Rows 3 and 4 of the panel against inputs 7 and 8 and the timer window's outputs 17-32.
void ApplyChannelCount(TForm1& form, bool all32) {
    form.Channel32->SetChecked(all32);
    form.Channel16->SetChecked(!all32);
    for (int c = 17; c <= Link::kChannelCount; ++c) form.ChannelLabel[std::size_t(c - 1)]->setVisible(all32);
    for (int c = 17; c <= Link::kChannelCount; ++c) form.ChannelImage[std::size_t(c - 1)]->setVisible(all32);
    for (int b = 33; b <= 64; ++b) form.Buttons[std::size_t(b)]->setVisible(all32);
    form.InputLabel[6]->setVisible(!all32);
    form.InputLabel[7]->setVisible(!all32);
    form.InputShape[6]->setVisible(!all32);
    form.InputShape[7]->setVisible(!all32);
    ShowTimerOutputs17To32(all32);
}

}  // namespace

void TForm1::Channel32Click() {
    TIniFile ini(SettingsPath());
    ApplyChannelCount(*this, true);
    ini.WriteString(Settings::kNetwork, Settings::kChannelCountKey, QStringLiteral("Channel32"));
}

void TForm1::Channel16Click() {
    TIniFile ini(SettingsPath());
    ApplyChannelCount(*this, false);
    ini.WriteString(Settings::kNetwork, Settings::kChannelCountKey, QStringLiteral("Channel16"));
}

// --- Deferred start-up step ---

void TForm1::Timer1Timer() {
    TIniFile ini(SettingsPath());
    if (AutoConnect1->Checked() && LAN1->Checked()) N3->Click();
    Refresh1->Click();
    const QString count =
        ini.ReadString(Settings::kNetwork, Settings::kChannelCountKey, QStringLiteral("Channel32"));
    if (count == QLatin1String("Channel32"))
        Channel32->Click();
    else if (count == QLatin1String("Channel16"))
        Channel16->Click();
    // Last: an error above leaves the timer running, so the whole step runs again.
    Timer1->SetEnabled(false);
}
