#pragma once
// Calls posted from another thread to an object on its own thread, until that object gives them up.
#include <QMetaObject>
#include <QObject>
#include <mutex>

// Held by the poster (often through a shared pointer that outlives the receiver): the receiver
// abandons it before it is destroyed, so it is alive while the lock is held, and a posted call still
// waiting when it is destroyed is dropped with it. Nothing ever waits for the poster.
class TPostBox {
public:
    explicit TPostBox(QObject* receiver) : receiver_(receiver) {}
    TPostBox(const TPostBox&) = delete;
    TPostBox& operator=(const TPostBox&) = delete;

    // After this, no call is posted. Call it from the receiver's thread.
    void Abandon() {
        const std::lock_guard<std::mutex> lock(mutex_);
        receiver_ = nullptr;
    }
    // Whether the receiver still wants calls.
    bool Open() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return receiver_ != nullptr;
    }
    // Runs `call` on the receiver's thread, unless abandoned first.
    template <class F>
    void Post(F call) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (receiver_) QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
    }

private:
    mutable std::mutex mutex_;
    QObject* receiver_;
};
