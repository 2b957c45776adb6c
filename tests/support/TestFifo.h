#pragma once
// A named pipe in a file's place, for tests of code that must never wait on one. Should the code
// wait all the same, the test still ends: from a while after the pipe is made, a writer opens
// and closes it again and again, so that an open that waits returns and a read that waits sees
// the end. The test then fails on what the code made of that, in place of hanging.
#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

class TestFifo {
public:
    // Makes the pipe at `path` (nothing may be there yet).
    explicit TestFifo(const QString& path, int releaseAfterMs = 3000);
    ~TestFifo();  // stops the writer and removes the pipe
    TestFifo(const TestFifo&) = delete;
    TestFifo& operator=(const TestFifo&) = delete;

    bool Ok() const { return ok_; }

private:
    QByteArray name_;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread writer_;
};
