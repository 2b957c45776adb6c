#include "link/CommandQueue.h"

#include <QHash>
#include <algorithm>

namespace Link {

namespace {

// The outputs each command text sets.
const QHash<QByteArray, std::bitset<kChannelCount>>& CommandOutputs() {
    static const QHash<QByteArray, std::bitset<kChannelCount>> outputs = [] {
        QHash<QByteArray, std::bitset<kChannelCount>> map;
        for (int n = 1; n <= kChannelCount; ++n)
            for (bool on : {true, false}) {
                std::bitset<kChannelCount> one;
                one.set(std::size_t(n - 1));
                map.insert(RelaySetText(kLanAddress, n, on).toLatin1(), one);
            }
        for (int groups : {2, 4})
            for (bool on : {true, false}) {
                std::bitset<kChannelCount> covered;
                for (int c = 0; c < 8 * groups; ++c) covered.set(std::size_t(c));
                map.insert(SetAllText(kLanAddress, groups, on).toLatin1(), covered);
            }
        return map;
    }();
    return outputs;
}

}  // namespace

void TCommandQueue::Add(const QByteArray& text) {
    const std::bitset<kChannelCount> outputs = CommandOutputs().value(text);
    if (outputs.none()) {
        const bool waits =
            std::any_of(waiting_.begin(), waiting_.end(), [&](const Entry& e) { return e.text == text; });
        if (!waits) {
            waiting_.push_back({text, outputs});
            bytes_ += text.size();
        }
        return;
    }
    // Replaced: the waiting commands whose outputs this one all sets; it takes the place of the
    // first of them. A waiting command that sets some of its outputs and not all is an ALL command
    // of more outputs, given before that first one: had it come later, it would have replaced it.
    std::deque<Entry> kept;
    qsizetype place = -1;
    for (Entry& e : waiting_) {
        if ((e.outputs & outputs).any() && (e.outputs & ~outputs).none()) {
            if (place < 0) place = qsizetype(kept.size());
            bytes_ -= e.text.size();
            continue;
        }
        kept.push_back(std::move(e));
    }
    kept.insert(place < 0 ? kept.end() : kept.begin() + place, {text, outputs});
    bytes_ += text.size();
    waiting_ = std::move(kept);
}

QByteArray TCommandQueue::TakeFront() {
    QByteArray text = std::move(waiting_.front().text);
    waiting_.pop_front();
    bytes_ -= text.size();
    return text;
}

void TCommandQueue::Clear() {
    waiting_.clear();
    bytes_ = 0;
}

bool TCommandQueue::AnswerNamed(const QByteArray& text) const {
    // Asked for every text handed: the query texts are made once.
    static const QByteArray input = kInputQuery.toLatin1();
    static const QByteArray state = StateQueryText(kLanAddress).toLatin1();
    return text == input || text == state || CommandOutputs().value(text).count() == 1;
}

std::deque<QByteArray> TCommandQueue::Texts() const {
    std::deque<QByteArray> texts;
    for (const Entry& e : waiting_) texts.push_back(e.text);
    return texts;
}

}  // namespace Link
