/*
 * Makes the pipe and runs one thread that sleeps through the grace period, then opens and closes
 * the pipe about every 50 ms until the destructor stops it.
 */
#include "TestFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <chrono>

TestFifo::TestFifo(const QString& path, int releaseAfterMs) : name_(QFile::encodeName(path)) {
    const QByteArray name = name_;
    ok_ = ::mkfifo(name.constData(), 0644) == 0;
    if (!ok_) return;
    writer_ = std::thread([this, name, releaseAfterMs] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(releaseAfterMs), [this] { return stop_; })) return;
        while (!stop_) {
            // Read and write: never waits, and counts as a writer for a reader that waits.
            const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
        }
    });
}

TestFifo::~TestFifo() {
    // Without a pipe no thread was started, and whatever is at the path is not ours to remove.
    if (!ok_) return;
    {
        // Set under the mutex, so the writer cannot miss the wake-up between testing stop_ and
        // falling asleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    ::unlink(name_.constData());
}
