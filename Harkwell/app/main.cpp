// SPDX-License-Identifier: MIT
// Harkwell: reads its command line, then starts the Qt application and opens its one window.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

#include "AppSetup.hpp"
#include "BankCheckCommand.hpp"
#include "RenderPool.hpp"
#include "ScreenReader.hpp"
#include "SignalQuit.hpp"
#include "StartupCheck.hpp"
#include "Warmup.hpp"

Q_IMPORT_QML_PLUGIN(Harkwell_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Harkwell_UIPlugin)

namespace {

enum class Launch { window, startupCheck, done };

struct CommandLine {
    Launch launch = Launch::window;
    int exitCode = 0;
};

// Options of every Qt GUI program that QGuiApplication itself reads (and removes) later on.
// They are accepted here so that "-platform wayland" and the like keep working.
const char* const qtValueOptions[] = {"platform",
                                      "platformpluginpath",
                                      "platformtheme",
                                      "plugin",
                                      "qwindowgeometry",
                                      "qwindowicon",
                                      "qwindowtitle",
                                      "display",
                                      "geometry",
                                      "session",
                                      "name",
                                      "title",
                                      "style",
                                      "qmljsdebugger"};
const char* const qtFlagOptions[] = {"reverse", "nograb", "dograb", "sync"};

// Printed after the options by --help; the manual page lists the same keys. --check-bank is
// handled before the parser sees the line (it needs no Qt at all), so it is listed here.
const char* const keysHelp =
    "  --check-bank FILE...    Check question bank files without opening a window: print one\n"
    "                          line per fault and exit with 1, or exit with 0 when all are good.\n"
    "\n"
    "Keys in the window:\n"
    "  1-9                     Answer with the option of that number.\n"
    "  R                       Hear the question again (after a failed playback, play it again).\n"
    "  Enter                   Go on to the next question once the answer is shown; elsewhere,\n"
    "                          press the focused button.\n"
    "  Esc                     Leave the round or the exercise for the list of exercises.\n"
    "  Ctrl+,                  Open the settings: the interface language (Chinese or English).\n"
    "  Page Up, Page Down, Home, End\n"
    "                          Scroll the screen.\n"
    "  Ctrl+Q, Ctrl+W          Quit.\n";

// Runs before any window system is touched, so that --help and --version work without a
// display and an unknown option never opens a window. No application object exists while it
// parses: the window's QGuiApplication must be the process's first, or Qt's accessibility bridge
// never registers the window with screen readers. Only the options that print and exit make one.
CommandLine readCommandLine(int& argc, char** argv) {
    harkwell::nameApplication();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Ear training for musicians and audio engineers: scale degrees, chords,\n"
                       "progressions, the frequency of a tone and the band an equaliser changed."));
    // Qt's own options are single-dash words ("-platform xcb").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption startupCheck(
        QStringLiteral("startup-check"),
        QStringLiteral("Load the window without running it, check it, the question bank and the "
                       "piano recordings, print what was loaded and exit."));
    startupCheck.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(startupCheck);
    for (const char* name : qtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : qtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "harkwell: %s\nTry 'harkwell --help' for more information.\n",
                     qPrintable(parser.errorText()));
        return {Launch::done, 2};
    }
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (helpAll || parser.isSet(help) || parser.isSet(version)) {
        // The help text names the program through the application object.
        QCoreApplication reader(argc, argv);
        if (helpAll) {
            // Only process() can list Qt's own options; the line already parsed, so it prints
            // and exits with status 0.
            parser.process(QCoreApplication::arguments());
        }
        if (parser.isSet(help)) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            std::fputs(keysHelp, stdout);
            return {Launch::done, 0};
        }
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return {Launch::done, 0};
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr,
                     "harkwell: unexpected argument '%s'\nTry 'harkwell --help' for more information.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return {Launch::done, 2};
    }
    return {parser.isSet(startupCheck) ? Launch::startupCheck : Launch::window, 0};
}

}  // namespace

int main(int argc, char* argv[]) {
    // Checking banks needs neither a display nor Qt's command line.
    if (const auto status = harkwell::runBankCheckIfAsked(argc, argv)) return *status;
    const CommandLine commandLine = readCommandLine(argc, argv);
    if (commandLine.launch == Launch::done) return commandLine.exitCode;

    harkwell::catchTerminationSignals();
    harkwell::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    harkwell::configureApplication();
    harkwell::quitOnTerminationSignals();

    QQmlApplicationEngine engine;
    harkwell::prepareEngine(engine);
    // Before any control exists: an item keeps the accessibility interface it gets first.
    harkwell::ScreenReader::installInterfaces();
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Harkwell/UI/Main.qml")));
    if (commandLine.launch == Launch::startupCheck) {
        const int status = harkwell::runStartupCheck(engine);
        // The report is out before anything is torn down, and the teardown follows the
        // window's: work still running ends while the engine and the application exist.
        std::fflush(stdout);
        harkwell::waitForBackgroundWork();
        QThreadPool::globalInstance()->waitForDone();
        return status;
    }
    if (engine.rootObjects().isEmpty()) return 1;
    harkwell::warmUpAfterFirstFrame(engine);
    const int status = QGuiApplication::exec();
    // Renders still running must end before main() returns and the statics they read go.
    harkwell::waitForBackgroundWork();
    return status;
}
