#pragma once
// A FIFO in a file's place, for tests of code that must never open one and wait: it counts the
// opens for reading and lets each reader go at once, so that code that does wait on it makes the
// test fail on what it read (nothing) in place of hanging it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

// A FIFO that counts the opens for reading. A reader is let go at once (its open returns and it
// reads an empty file), so that a control that opens it cannot hang the test.
class FifoTrap {
public:
    explicit FifoTrap(const QString& path) : path_(path), native_(path.toLocal8Bit()) {
        made_ = ::mkfifo(native_.constData(), 0600) == 0;
        if (made_) watcher_ = std::thread([this] { Watch(); });
    }
    ~FifoTrap() {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
        if (made_) ::unlink(native_.constData());
    }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    bool Made() const { return made_; }
    const QString& Path() const { return path_; }
    // How often something opened the FIFO for reading.
    int Opens() const { return opens_; }

private:
    void Watch() {
        while (!stop_) {
            // A writer's non-blocking open succeeds only while a reader has the FIFO open (or is
            // blocked opening it, which this open then releases).
            const int fd = ::open(native_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++opens_;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QString path_;
    QByteArray native_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> opens_{0};
    std::thread watcher_;
};
