/*
 * Finds one of this process's sockets by its peer address and reads the kernel's counters for it.
 * ConnectionTo hands out the descriptor the connection's owner uses, not a duplicate, so callers
 * must not close it.
 */
#include "TcpQueues.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QDir>
#include <QStringList>

namespace TcpQueues {

int ConnectionTo(int port) {
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        struct stat st {};
        // A descriptor listed a moment ago may be closed by now, and files and pipes have no peer.
        if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET &&
            peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

qint64 Taken(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    int queued = 0;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
        return -1;
    // SIOCOUTQ counts bytes not yet acknowledged, sent or not, so an acknowledgement moves bytes
    // between the two terms: 1001 + 500 becomes 1501 + 0.
    return qint64(info.tcpi_bytes_acked) + queued;
}

qint64 NotSent(int fd) {
    int n = 0;
    return ::ioctl(fd, SIOCOUTQNSD, &n) == 0 ? n : -1;
}

}  // namespace TcpQueues
