#pragma once
// A port on 127.0.0.1 whose listener's accept queue is full: further connects get no answer, so
// an attempt to connect there runs until its own limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QTcpSocket>

class UnansweringPort {
public:
    UnansweringPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 0) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        // Two connects fill the queue of a listener that never accepts.
        for (auto& f : fillers_) f.connectToHost(QHostAddress::LocalHost, quint16(port_));
    }
    ~UnansweringPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    UnansweringPort(const UnansweringPort&) = delete;
    UnansweringPort& operator=(const UnansweringPort&) = delete;

    bool Ok() const { return port_ != 0; }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    QTcpSocket fillers_[2];
};
