#pragma once
// What the system holds of this process's own TCP connections, read from the kernel: how much a
// sender has handed over and how much of it has not left yet, to check a sender against.
#include <QtGlobal>

namespace TcpQueues {

// The descriptor of this process's connection to the given port on the loopback interface, or -1.
int ConnectionTo(int port);
// Every byte that the sender has handed to the system on this connection, acknowledged or still
// queued (the connection's opening counts as one); -1 on failure.
qint64 Taken(int fd);
// Bytes handed to the system that it has not sent yet; -1 on failure.
qint64 NotSent(int fd);

}  // namespace TcpQueues
