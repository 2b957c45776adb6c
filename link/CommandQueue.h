#pragma once
// The LAN texts waiting to go out to the controller. The newest command for each output wins.
#include <QByteArray>
#include <bitset>
#include <deque>

#include "link/Protocol.h"
#include "platform/ClientSocket.h"

namespace Link {

// A command replaces every waiting command whose outputs it all sets: "RELAY-SET-255,n,s" the
// waiting one for output n, ALL ON and ALL OFF every waiting command for the outputs they cover
// (ALL ON of 16 channels covers outputs 1-16). It takes the place of the first one it replaces, so
// commands go out in the order in which their outputs first waited, and one that is replaced again
// and again still goes out in its turn; one that replaces nothing goes to the back. Every other text
// (the queries, the menu's device-type query and initialisation) waits at most once: given again
// while it waits, it keeps its place. So what waits is bounded by construction: one command per
// output, two ALL commands, and one of each other text.
class TCommandQueue : public TSendQueue {
public:
    void Add(const QByteArray& text) override;
    bool Empty() const override { return waiting_.empty(); }
    QByteArray TakeFront() override;
    qint64 Bytes() const override { return bytes_; }
    void Clear() override;
    // Acknowledgements and state and input replies name their commands (AnsweredCommand).
    bool AnswerNamed(const QByteArray& text) const override;

    // What waits, front first.
    std::deque<QByteArray> Texts() const;

private:
    struct Entry {
        QByteArray text;
        std::bitset<kChannelCount> outputs;  // the outputs a command sets; none for other texts
    };
    std::deque<Entry> waiting_;
    qint64 bytes_ = 0;
};

}  // namespace Link
