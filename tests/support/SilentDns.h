#pragma once
// Runs a test function where name lookups never get an answer: the test program is started again,
// for that one function, under `unshare -n -m` (a network of its own with only loopback, and
// private mounts). There /etc/resolv.conf names a server on 127.0.0.1 that takes queries and
// answers none (the resolver waits 30 s for an answer), /etc/hosts is empty (a controller's
// address is never in it) and hosts are looked up in files, then DNS. A test may have the server
// answer late, or take it away.
#include <QString>
#include <QtTest>

namespace SilentDns {

// True in the run that RunIsolated started, once the silent name server is in place.
bool Inside();

struct Outcome {
    enum Kind { Passed, Failed, Unavailable } kind = Unavailable;
    QString detail;  // the run's output when it failed; why not, when no namespace could be made
};
// Runs the named test function (with ":tag" for one row) in the namespace and waits for it.
Outcome RunIsolated(const QString& testFunction);

QString CurrentTest();

// Inside: whether a query has reached the name server.
bool QueryArrived();

// Inside, before the first lookup: from now on the name server answers each query after `delayMs`,
// every name standing for 127.0.0.1 (an A query gets that address, any other query an answer with
// no record).
void AnswerAfter(int delayMs);
// Inside: answers the name server has sent (AnswerAfter).
int Answered();
// Inside, instead of AnswerAfter: takes the name server away; the system then refuses each query
// at once, as for a name server that cannot be reached.
void Remove();

}  // namespace SilentDns

// Put first in a test function: outside the namespace it runs the function again inside one and
// passes, fails or skips by that run; inside, the test goes on.
#define SILENT_DNS_OR_RERUN()                                                              \
    do {                                                                                   \
        if (!SilentDns::Inside()) {                                                        \
            const SilentDns::Outcome o = SilentDns::RunIsolated(SilentDns::CurrentTest()); \
            if (o.kind == SilentDns::Outcome::Unavailable) QSKIP(qPrintable(o.detail));    \
            QVERIFY2(o.kind == SilentDns::Outcome::Passed, qPrintable(o.detail));          \
            return;                                                                        \
        }                                                                                  \
    } while (false)
