// SPDX-License-Identifier: MIT
// The program, run offscreen, ends with status 0 when the desktop sends SIGTERM (or a terminal
// SIGINT or SIGHUP), whenever it comes: while the window loads, while the piano recordings
// are being decoded after the first frame, or later.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fstream>
#include <random>
#include <string>

namespace {

// Whether the process has a handler for `signal` (its SigCgt mask in /proc).
bool catches(qint64 pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal - 1)) & 1ULL;
        }
    }
    return false;
}

}  // namespace

class TerminationSignalTests : public QObject {
    Q_OBJECT

private slots:
    void endsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("afterMs");
        // The piano recordings load in the first few hundred ms after the window shows.
        std::mt19937 random(56);
        for (const auto& [name, signal] :
             {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
            for (int i = 0; i < 6; ++i) {
                const int afterMs = i == 0 ? 0 : static_cast<int>(random() % 1500);
                QTest::addRow("%s after %d ms", name, afterMs) << signal << afterMs;
            }
        }
    }
    void endsCleanlyOnSignal() {
        QFETCH(int, signal);
        QFETCH(int, afterMs);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess program;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(HARKWELL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return catches(program.processId(), signal); }, 30000),
                 "the program never set up its signal handling");
        QTest::qWait(afterMs);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(program.processId()), signal);
        QVERIFY(program.waitForFinished(30000));
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, errors.constData());
        QVERIFY2(program.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"), errors.constData());
    }
};

QTEST_GUILESS_MAIN(TerminationSignalTests)

#include "TerminationSignalTests.moc"
