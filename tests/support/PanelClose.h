#pragma once
// The built panel, running on an X display of the test's own, closed as a user closes it.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "support/XDisplay.h"

// Closes the main window that the running panel `p` shows on `display`, as a window manager's close
// button does, and waits for the process to end normally; `elapsed` is the time from the close to
// the end, in ms. A failed check fails the test.
inline void ClosePanelAndTime(QProcess& p, const QByteArray& display, qint64& elapsed) {
    QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
    const XDisplay x(display);
    QVERIFY(x.Ok());
    quint32 window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = x.ShownWindowOf(p.processId())) != 0, 10000);
    QVERIFY(x.Close(window));
    QElapsedTimer t;
    t.start();
    QVERIFY(p.waitForFinished(60000));
    elapsed = t.elapsed();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}
