#include "platform/ClientSocket.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/PostBox.h"

// Error numbers and texts are this platform's own: errno values (ECONNREFUSED = 111,
// ETIMEDOUT = 110, ...) with strerror() texts for connect and send failures, and getaddrinfo codes
// (EAI_NONAME = -2, ...) with gai_strerror() texts for failed lookups. Messages that carry a text
// read "Socket error: <text> (<number>), on API '<api>'".

namespace {

// The kernel alone would let a connect to a silent host hang for about two minutes.
constexpr int kDefaultConnectTimeoutMs = 10000;

// Received data not yet taken is held up to this much; beyond it nothing more is read until the
// handler takes it, and TCP flow control holds the peer back, however fast it sends.
constexpr qint64 kMaxUnreadBytes = 256 << 10;

// The protocol has no separator, and a controller takes what one read gives it as one command:
// a text goes to the system only once the controller has answered every text before it, or once
// this long has passed since the last one without an answer. 500 ms is the longest RFC 1122 lets a
// receiver delay its acknowledgement (lwIP waits 250 ms, Linux 40-200 ms, Windows 200 ms): by then
// a controller that answers nothing has acknowledged the text before, so the next one leaves in a
// segment of its own.
constexpr int kDefaultAnswerGapMs = 500;
// Answers owed to texts whose answers name nothing are forgotten once the controller has sent
// nothing for this long: one that gave no answer to some command must not hold the texts after it
// to the gap's pace for good. Answers that come later than this may be taken for a text sent after
// the gap.
constexpr int kAnswerLimitMs = 2000;
// The system tells no one when it has sent all it was given: how often to look again.
constexpr int kRecheckMs = 10;

// Set while a Qt socket signal is being dispatched; a socket must not be deleted from inside its
// own signal.
thread_local int gSignalDepth = 0;
struct SignalScope {
    SignalScope() { ++gSignalDepth; }
    ~SignalScope() { --gSignalDepth; }
};

// First in, first out: texts leave in the order given.
class TFifoQueue : public TSendQueue {
public:
    void Add(const QByteArray& text) override {
        texts_.push_back(text);
        bytes_ += text.size();
    }
    bool Empty() const override { return texts_.empty(); }
    QByteArray TakeFront() override {
        QByteArray text = std::move(texts_.front());
        texts_.pop_front();
        bytes_ -= text.size();
        return text;
    }
    qint64 Bytes() const override { return bytes_; }
    void Clear() override {
        texts_.clear();
        bytes_ = 0;
    }
    bool AnswerNamed(const QByteArray&) const override { return false; }

private:
    std::deque<QByteArray> texts_;
    qint64 bytes_ = 0;
};

int ErrnoFor(const QTcpSocket& sock) {
    switch (sock.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return ECONNREFUSED;
        case QAbstractSocket::RemoteHostClosedError:
            return ECONNRESET;
        case QAbstractSocket::SocketTimeoutError:
            return ETIMEDOUT;
        case QAbstractSocket::SocketAccessError:
            return EACCES;
        case QAbstractSocket::SocketResourceError:
            return EMFILE;
        case QAbstractSocket::AddressInUseError:
            return EADDRINUSE;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return EADDRNOTAVAIL;
        case QAbstractSocket::UnsupportedSocketOperationError:
            return EAFNOSUPPORT;
        case QAbstractSocket::NetworkError:
            // Qt folds both unreachable cases into one code; its text still tells them apart.
            return sock.errorString().contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive)
                       ? ENETUNREACH
                       : EHOSTUNREACH;
        default:
            return EIO;
    }
}

// A name lookup on a thread of its own that nothing ever waits for. getaddrinfo cannot be cancelled,
// and a name server that never answers holds it for the resolver's own time-outs (several seconds
// for each server named): a socket that gives up, or a program that ends, abandons the lookup
// instead, and its answer is then dropped.
class NameLookup {
public:
    using Done = std::function<void(const QList<QHostAddress>& addresses, int gaiError)>;

    // Starts the lookup; `done` runs on `receiver`'s thread, unless abandoned first.
    static std::shared_ptr<NameLookup> Start(const QString& host, QObject* receiver, Done done) {
        auto lookup = std::shared_ptr<NameLookup>(new NameLookup(receiver, std::move(done)));
        // A name the resolver cannot take (not expressible in its ASCII form) finds no address.
        const QByteArray name = QUrl::toAce(host);
        if (name.isEmpty() || name.contains('\0')) {
            lookup->Deliver({}, EAI_NONAME);
            return lookup;
        }
        try {
            std::thread([lookup, name] { lookup->Run(name); }).detach();
        } catch (const std::system_error&) {
            lookup->Deliver({}, EAI_AGAIN);  // no thread to be had: as a resolver that is busy
        }
        return lookup;
    }

    // After this, `done` never runs. Call it from the receiver's thread.
    void Abandon() { box_.Abandon(); }

private:
    NameLookup(QObject* receiver, Done done) : box_(receiver), done_(std::move(done)) {}

    void Run(const QByteArray& name) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
        QList<QHostAddress> addresses;
        if (rc == 0) {
            for (const addrinfo* a = list; a; a = a->ai_next) {
                const QHostAddress address(a->ai_addr);
                if (!address.isNull() && !addresses.contains(address)) addresses << address;
            }
            ::freeaddrinfo(list);
        }
        Deliver(addresses, rc);
    }

    // Posts the answer to the receiver's thread while the receiver still wants it.
    void Deliver(const QList<QHostAddress>& addresses, int gaiError) {
        box_.Post([done = done_, addresses, gaiError] { done(addresses, gaiError); });
    }

    TPostBox box_;
    const Done done_;
};

QString SocketErrorText(const QString& systemText, int code, const char* api) {
    return QStringLiteral("Socket error: %1 (%2), on API '%3'")
        .arg(systemText)
        .arg(code)
        .arg(QLatin1String(api));
}

}  // namespace

struct TClientSocket::Impl {
    TClientSocket* q;
    TSocketState state = TSocketState::Closed;
    QTcpSocket* sock = nullptr;
    std::shared_ptr<NameLookup> lookup;  // the attempt's lookup while it runs
    quint64 attempt = 0;
    int attemptPort = 0;  // an attempt connects to the port it started with
    QTimer connectTimer;
    QByteArray leftover;  // received on a connection the peer has since closed
    // Pacing: the texts given but not yet handed to the system.
    std::unique_ptr<TSendQueue> queue = std::make_unique<TFifoQueue>();
    // The texts handed whose answer has not come, oldest first. A text whose answers name it is
    // answered by Answered() alone; any other by one read of the controller's bytes, which answers
    // the oldest: a controller that answers late answers a text sent after the gap as well, and
    // its late answer must not count for that one.
    struct Owed {
        qint64 handedAt;  // on `clock`
        QByteArray text;
        bool named;
    };
    std::deque<Owed> owed;
    // The controller answers the texts whose answers name them: the next text waits for the
    // answer (up to kAnswerWaitMs) rather than the gap. Taken for granted on a new connection, as
    // a controller busy with its first text may read nothing until it has answered; dropped when
    // one such answer does not come in time, taken again with the next that does.
    bool answering = true;
    int answerGapMs = kDefaultAnswerGapMs;
    int answerWaitMs = kAnswerWaitMs;
    qint64 lastArrival = 0;  // when bytes last arrived, on `clock`
    QElapsedTimer clock;
    QTimer paceTimer;

    explicit Impl(TClientSocket* owner) : q(owner) {
        connectTimer.setSingleShot(true);
        connectTimer.setInterval(kDefaultConnectTimeoutMs);
        paceTimer.setSingleShot(true);
        clock.start();
    }

    // Runs one event handler through the guard. False when the handler destroyed the socket.
    bool Fire(const std::function<void()>& handler) {
        if (!handler) return true;
        QPointer<TClientSocket> alive(q);
        const std::function<void()> copy = handler;  // the handler may replace or destroy its owner
        Guarded(copy);
        return !alive.isNull();
    }

    bool FireError(TErrorEvent event, int& code) {
        if (!q->OnError) return true;
        QPointer<TClientSocket> alive(q);
        const auto handler = q->OnError;
        Guarded([&] { handler(event, code); });
        return !alive.isNull();
    }

    // The attempt's lookup, if one runs, answers no one from now on.
    void AbandonLookup() {
        if (!lookup) return;
        lookup->Abandon();
        lookup.reset();
    }

    // Drops the Qt socket, the texts waiting for it, and the lookup of an attempt under way,
    // without any event.
    void DropSocket() {
        connectTimer.stop();
        AbandonLookup();
        paceTimer.stop();
        queue->Clear();
        owed.clear();
        answering = true;
        if (!sock) return;
        QTcpSocket* s = sock;
        sock = nullptr;
        s->disconnect();
        s->abort();
        if (gSignalDepth > 0)
            s->deleteLater();
        else
            delete s;
    }

    void StartAttempt() {
        leftover.clear();
        state = TSocketState::Connecting;
        const quint64 id = ++attempt;
        attemptPort = q->Port;
        // The limit counts from here, the lookup included: a name server that never answers must
        // not keep the attempt going for as long as the resolver likes.
        connectTimer.start();
        // An address written as numbers is used as it is: a lookup would only ask the name
        // servers for its name, and a silent one would hold the connect up for many seconds.
        // The connect still starts from the event loop, as after a lookup.
        QHostAddress numeric;
        if (numeric.setAddress(q->Host)) {
            QTimer::singleShot(0, q, [this, id, numeric] {
                if (id == attempt && state == TSocketState::Connecting && !sock) ConnectTo(numeric);
            });
            return;
        }
        lookup =
            NameLookup::Start(q->Host, q, [this, id](const QList<QHostAddress>& addresses, int gaiError) {
                LookupDone(id, addresses, gaiError);
            });
    }

    void LookupDone(quint64 id, const QList<QHostAddress>& addresses, int gaiError) {
        if (id != attempt || state != TSocketState::Connecting || sock) return;
        lookup.reset();

        QHostAddress address;
        for (const QHostAddress& a : addresses) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
        }
        if (address.isNull() && !addresses.isEmpty()) address = addresses.first();

        if (gaiError != 0 || address.isNull()) {
            FailLookup(id, gaiError != 0 ? gaiError : EAI_NONAME);
            return;
        }
        ConnectTo(address);
    }

    // The lookup error event, then the attempt closes (the disconnect event) and the lookup's
    // error is raised.
    void FailLookup(quint64 id, int gai) {
        connectTimer.stop();
        AbandonLookup();
        const QString message =
            SocketErrorText(QString::fromLocal8Bit(gai_strerror(gai)), gai, "ASync Lookup");
        int code = gai;
        if (!FireError(TErrorEvent::eeLookup, code)) return;
        if (id == attempt && state == TSocketState::Connecting && !sock) {
            state = TSocketState::Closed;
            if (!Fire(q->OnDisconnect)) return;
        }
        if (code != 0) Guarded([&] { throw ESocketError(message); });
    }

    void ConnectTo(const QHostAddress& address) {
        sock = new QTcpSocket;
        sock->setReadBufferSize(kMaxUnreadBytes);
        QTcpSocket* s = sock;
        QObject::connect(s, &QTcpSocket::connected, q, [this, s] {
            SignalScope scope;
            if (s != sock || state != TSocketState::Connecting) return;
            connectTimer.stop();
            // Nagle's algorithm stays on, as the system sets it; the pacing below keeps texts
            // apart whatever it does.
            state = TSocketState::Connected;
            Fire(q->OnConnect);
        });
        QObject::connect(s, &QTcpSocket::readyRead, q, [this, s] {
            SignalScope scope;
            if (s != sock || state != TSocketState::Connected) return;
            // The bytes answer the oldest text owed an answer, when its answers name nothing, but
            // never the last one handed while it has not all left.
            ForgetUnanswered();
            if (!owed.empty() && !owed.front().named && (owed.size() > 1 || AllLeft())) owed.pop_front();
            lastArrival = clock.elapsed();
            if (!Fire(q->OnRead) || s != sock || state != TSocketState::Connected) return;
            Guarded([this] { Pace(); });
        });
        QObject::connect(s, &QTcpSocket::disconnected, q, [this, s] {
            SignalScope scope;
            if (s != sock || state != TSocketState::Connected) return;
            leftover += s->readAll();
            DropSocket();
            state = TSocketState::Closed;
            Fire(q->OnDisconnect);
        });
        QObject::connect(s, &QTcpSocket::errorOccurred, q, [this, s](QAbstractSocket::SocketError err) {
            SignalScope scope;
            if (s != sock) return;
            if (state == TSocketState::Connected) {
                // A closing by the peer is reported by the disconnect event alone.
                if (err == QAbstractSocket::RemoteHostClosedError) return;
                int code = ErrnoFor(*s);
                if (FireError(TErrorEvent::eeReceive, code) && code != 0)
                    Guarded([&] {
                        throw ESocketError(QStringLiteral("Asynchronous socket error %1").arg(code));
                    });
                return;
            }
            FailConnect(ErrnoFor(*s));
        });

        if (!Fire(q->OnConnecting)) return;
        if (s != sock) return;
        s->connectToHost(address, static_cast<quint16>(attemptPort));
    }

    void FailConnect(int errorNumber) {
        DropSocket();
        state = TSocketState::Closed;
        int code = errorNumber;
        if (FireError(TErrorEvent::eeConnect, code) && code != 0)
            Guarded([&] { throw ESocketError(QStringLiteral("Asynchronous socket error %1").arg(code)); });
    }

    // Bytes the system holds on the connection that it has not sent yet.
    qint64 SystemUnsent() const {
        int queued = 0;
        if (::ioctl(static_cast<int>(sock->socketDescriptor()), SIOCOUTQNSD, &queued) == 0 && queued > 0)
            return queued;
        return 0;
    }
    // Everything handed to the system has been sent.
    bool AllLeft() const { return sock->bytesToWrite() == 0 && SystemUnsent() == 0; }

    // Takes a text to send, behind those waiting, or drops it whole when everything held here
    // would exceed the bound: a peer that stops reading must not make the program's memory grow.
    void Give(const QByteArray& bytes) {
        if (bytes.isEmpty()) return;
        const qint64 held = queue->Bytes() + sock->bytesToWrite();
        if (held > 0 && held + bytes.size() > kMaxHeldBytes) return;
        queue->Add(bytes);
        Pace();
    }

    // A text awaited from a controller that answers: until the answer, up to answerWaitMs.
    bool Awaited(const Owed& o) const { return answering && o.named; }

    // Gives up the answers that will not come: an awaited one at its limit (the controller no
    // longer counts as answering), any other once the controller has been quiet for a while.
    void ForgetUnanswered() {
        const qint64 now = clock.elapsed();
        for (auto it = owed.begin(); it != owed.end();) {
            const bool awaited = Awaited(*it);
            const bool late = awaited ? now - it->handedAt >= answerWaitMs
                                      : now - std::max(it->handedAt, lastArrival) >= kAnswerLimitMs;
            if (!late) {
                ++it;
                continue;
            }
            if (awaited) answering = false;
            it = owed.erase(it);
        }
    }

    // How long the next text must still wait for the texts owed an answer: an awaited answer up
    // to its limit, any other the gap after the last text handed.
    qint64 OwedWait() const {
        const qint64 now = clock.elapsed();
        qint64 rest = 0;
        for (const Owed& o : owed)
            rest = std::max(rest, (Awaited(o) ? answerWaitMs : answerGapMs) - (now - o.handedAt));
        return rest;
    }

    // Hands waiting texts to the system, one at a time: the next only once the one before has all
    // left (never two in one segment) and the texts handed are answered, or given up (OwedWait).
    // Otherwise the timer comes back when one of them may have changed.
    void Pace() {
        paceTimer.stop();
        while (!queue->Empty() && state == TSocketState::Connected && sock) {
            ForgetUnanswered();
            if (const qint64 rest = OwedWait(); rest > 0) {
                paceTimer.start(int(rest));
                return;
            }
            if (!AllLeft()) {
                paceTimer.start(kRecheckMs);
                return;
            }
            const QByteArray text = queue->TakeFront();
            owed.push_back({clock.elapsed(), text, queue->AnswerNamed(text)});
            Hand(text);
        }
    }

    void Answered(const QByteArray& text) {
        const auto it =
            std::find_if(owed.begin(), owed.end(), [&](const Owed& o) { return o.named && o.text == text; });
        if (it == owed.end()) return;
        owed.erase(owed.begin(), it + 1);
        answering = true;
        // After the handler that took the answer has returned, as after a read.
        paceTimer.start(0);
    }

    // One non-blocking send of a whole text.
    void Hand(const QByteArray& bytes) {
        ssize_t n;
        do {
            n = ::send(static_cast<int>(sock->socketDescriptor()), bytes.constData(),
                       static_cast<size_t>(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n == bytes.size()) return;
        if (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            // A full send buffer: Qt writes the rest when the socket can take it, rather than
            // cutting a command in half.
            sock->write(bytes.constData() + (n > 0 ? n : 0), bytes.size() - (n > 0 ? n : 0));
            return;
        }
        const int err = errno;
        const QString message = SocketErrorText(QString::fromLocal8Bit(std::strerror(err)), err, "send");
        int code = err;
        if (!FireError(TErrorEvent::eeSend, code)) throw ESocketError(message);
        if (state == TSocketState::Connected) {
            DropSocket();
            state = TSocketState::Closed;
            if (!Fire(q->OnDisconnect)) throw ESocketError(message);
        }
        if (code != 0) throw ESocketError(message);
    }
};

TClientSocket::TClientSocket(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>(this)) {
    QObject::connect(&d_->connectTimer, &QTimer::timeout, this, [this] {
        if (d_->state != TSocketState::Connecting) return;
        // Ended during the lookup, the attempt fails as a lookup does, with the code the resolver
        // itself gives when its name servers do not answer.
        if (d_->lookup)
            d_->FailLookup(d_->attempt, EAI_AGAIN);
        else
            d_->FailConnect(ETIMEDOUT);
    });
    QObject::connect(&d_->paceTimer, &QTimer::timeout, this, [this] { Guarded([this] { d_->Pace(); }); });
}

TClientSocket::~TClientSocket() { d_->DropSocket(); }

TSocketState TClientSocket::State() const { return d_->state; }

bool TClientSocket::Active() const { return d_->state == TSocketState::Connected; }

void TClientSocket::SetActive(bool on) {
    if (on) {
        // While Connecting the attempt under way goes on; a second request is ignored.
        if (d_->state != TSocketState::Closed) return;
        if (Host.isEmpty()) {
            QPointer<TClientSocket> alive(this);
            int code = EDESTADDRREQ;
            if (d_->FireError(TErrorEvent::eeConnect, code) && alive) d_->Fire(OnDisconnect);
            throw ESocketError(QStringLiteral("No address specified"));
        }
        // A port outside the TCP range would be cut to 16 bits and reach some other service.
        if (Port < 1 || Port > 65535)
            throw ESocketError(QStringLiteral("Port %1 is outside 1..65535").arg(Port));
        d_->StartAttempt();
        return;
    }
    if (d_->state != TSocketState::Connected) return;
    d_->DropSocket();
    d_->state = TSocketState::Closed;
    d_->Fire(OnDisconnect);
}

void TClientSocket::SendText(const QString& text) {
    if (d_->state != TSocketState::Connected || !d_->sock) return;
    d_->Give(text.toLatin1());
}

qint64 TClientSocket::UnsentBytes() const {
    if (d_->state != TSocketState::Connected || !d_->sock) return 0;
    // Sent but unacknowledged bytes do not count: they have left.
    return d_->queue->Bytes() + d_->sock->bytesToWrite() + d_->SystemUnsent();
}

void TClientSocket::SetQueue(std::unique_ptr<TSendQueue> queue) {
    if (queue) d_->queue = std::move(queue);
}

void TClientSocket::Answered(const QByteArray& text) { d_->Answered(text); }

void TClientSocket::SetAnswerTimes(int gapMs, int waitMs) {
    d_->answerGapMs = gapMs;
    d_->answerWaitMs = waitMs;
}

void TClientSocket::SetConnectTimeout(int ms) { d_->connectTimer.setInterval(ms); }

QString TClientSocket::ReceiveText() {
    QByteArray bytes;
    bytes.swap(d_->leftover);
    if (d_->sock) bytes += d_->sock->readAll();
    return QString::fromLatin1(bytes);
}
