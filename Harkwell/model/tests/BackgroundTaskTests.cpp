// SPDX-License-Identifier: MIT
// Work on the shared pool whose outcome comes back to its receiver's thread, and to nobody once
// the receiver is gone, however the two cross.
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <semaphore>
#include <string>

#include "BackgroundTask.hpp"

namespace harkwell {

class BackgroundTaskTests : public QObject {
    Q_OBJECT

private slots:
    void outcomeArrivesOnTheReceiversThread() {
        QObject receiver;
        QThread* ranOn = nullptr;
        QThread* doneOn = nullptr;
        std::string outcome;
        runInBackground<std::string>(
            &receiver,
            [&ranOn] {
                ranOn = QThread::currentThread();
                return std::string(100'000, 'x');
            },
            [&](std::string value) {
                doneOn = QThread::currentThread();
                outcome = std::move(value);
            });
        QTRY_COMPARE(outcome.size(), std::size_t(100'000));
        QCOMPARE(doneOn, receiver.thread());
        QVERIFY(ranOn != receiver.thread());
        // The inbox goes once it has delivered.
        QTRY_VERIFY(receiver.children().isEmpty());
    }

    // Each way the receiver and the work may cross: gone before the work ends, and gone after
    // the outcome was posted but before it ran. Neither delivers, neither crashes.
    void aReceiverGoneFirstReceivesNothing_data() {
        QTest::addColumn<bool>("goneBeforeWorkEnds");
        QTest::newRow("before the work ends") << true;
        QTest::newRow("after the outcome was posted") << false;
    }

    void aReceiverGoneFirstReceivesNothing() {
        QFETCH(bool, goneBeforeWorkEnds);
        for (int round = 0; round < 50; ++round) {
            auto receiver = std::make_unique<QObject>();
            auto release = std::make_shared<std::binary_semaphore>(0);
            auto finished = std::make_shared<std::atomic<bool>>(false);
            bool delivered = false;
            runInBackground<int>(
                receiver.get(),
                [release, finished] {
                    release->acquire();
                    finished->store(true);
                    return 7;
                },
                [&delivered](int) { delivered = true; });
            if (goneBeforeWorkEnds) {
                receiver.reset();
                release->release();
            } else {
                release->release();
                // The pool thread posts right after the work; give it time without running
                // this thread's events, so the outcome waits for a receiver that then goes.
                while (!finished->load()) QThread::yieldCurrentThread();
                QThread::msleep(5);
                receiver.reset();
            }
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            QVERIFY(!delivered);
        }
    }
};

}  // namespace harkwell

QTEST_GUILESS_MAIN(harkwell::BackgroundTaskTests)
#include "BackgroundTaskTests.moc"
