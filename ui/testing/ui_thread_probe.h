#pragma once
// Whether the UI thread still answers: a call queued now runs within the limit. A screen that waits on its
// work on the UI thread would not let it run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>

namespace tesvar::testing {

inline bool uiThreadAnswers(int limitMs = 120000) {
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    QElapsedTimer t;
    t.start();
    while (!ran && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ran;
}

}  // namespace tesvar::testing
