// SPDX-License-Identifier: MIT
#include "StartupCheck.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>

#include "AppModel.hpp"
#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/MusicDSP.hpp"
#include "EarTrainingCore/ResourceBundle.hpp"

namespace harkwell {

namespace {

// The model the root view made for itself, or null when the window did not come up.
QObject* windowModel(QQmlApplicationEngine& engine) {
    // The window's model is found by walking from the first root object to its child named
    // "root-view" and reading that child's "model" property; a missing root, child or property
    // each yield null.
    if (engine.rootObjects().isEmpty()) return nullptr;
    QObject* rootView = engine.rootObjects().constFirst()->findChild<QObject*>(QStringLiteral("root-view"));
    return rootView ? rootView->property("model").value<QObject*>() : nullptr;
}

// The home screen's cards once the model has read the bank folders: how many, each bank with
// the file it came from, and the files left out (named on standard error).
std::string homeCards(QObject* windowModel, bool& ok) {
    auto* model = qobject_cast<AppModel*>(windowModel);
    if (!model) return {};
    // The banks are read off the main thread, so this loop keeps running events until the model
    // reports them loaded, giving up after 10 s and then checking the flag one last time.
    const QDeadlineTimer deadline(10000);
    while (!model->banksLoaded() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (!model->banksLoaded()) {
        std::fputs("startup check: the question banks were not read within 10 s\n", stderr);
        ok = false;
        return {};
    }
    // For example, three categories and one bank give " home 3 cards; bank x from /path/x.json; 0
    // banks not loaded;", which is appended to the summary line.
    std::string line = " home " + std::to_string(model->categories().size()) + " cards;";
    for (const LoadedBank& loaded : model->banks()) {
        line += " bank " + loaded.bank.id + " from " + loaded.file.string() + ";";
    }
    line += " " + std::to_string(model->bankFailureCount()) + " banks not loaded;";
    // Each failure is a map with "path" and "text" entries, printed as "path: text".
    for (const QVariant& failure : model->bankFailures()) {
        std::fprintf(
            stderr, "startup check: bank left out: %s\n",
            qPrintable(failure.toMap().value(QStringLiteral("path")).toString() + QStringLiteral(": ") +
                       failure.toMap().value(QStringLiteral("text")).toString()));
    }
    return line;
}

}  // namespace

int runStartupCheck(QQmlApplicationEngine& engine) {
    // Lets bindings and completion handlers that were queued while loading run.
    QCoreApplication::processEvents();
    // Failed checks clear ok instead of returning, so a single run reports every fault it finds.
    // The exception is the missing resource directory below.
    bool ok = true;
    std::string line = "startup check:";

    // The window-side checks only go on when a model exists and shows no loading error, because
    // homeCards reads that model.
    QObject* model = windowModel(engine);
    if (!model) {
        std::fputs("startup check: the window or its model was not created\n", stderr);
        ok = false;
    } else if (const QString error = model->property("loadingError").toString(); !error.isEmpty()) {
        std::fprintf(stderr, "startup check: the window shows the loading error %s\n", qPrintable(error));
        ok = false;
    } else {
        line += " window with the question bank;";
        line += homeCards(model, ok);
    }
    // The window icon is linked into the program; without it desktops show a generic one.
    const auto iconSizes = QGuiApplication::windowIcon().availableSizes().size();
    line += " window icon in " + std::to_string(iconSizes) + " sizes;";
    if (iconSizes == 0) {
        std::fputs("startup check: no window icon\n", stderr);
        ok = false;
    }

    const auto& bundle = ear::resourceBundle();
    // Returning here skips the remaining checks and never prints the summary line, so standard
    // output stays empty.
    if (!bundle) {
        std::fputs("startup check: no resource directory found\n", stderr);
        return 1;
    }
    line += " resources " + bundle->string() + ";";

    try {
        // A catalog that fails to load throws and is reported on standard error. A catalog that
        // loads with no questions also fails the check, but prints nothing there.
        const ear::Catalog catalog = ear::Catalog::load();
        line += " catalog " + std::to_string(catalog.categories.size()) + " categories, " +
                std::to_string(catalog.allQuestions().size()) + " questions;";
        if (catalog.allQuestions().empty()) ok = false;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup check: catalog.json: %s\n", error.what());
        ok = false;
    }

    const ear::PianoBank& bank = ear::MusicDSP::pianoSamples();
    std::size_t samples = 0;
    // Each entry holds one note's recording, so two recordings of 44 100 samples each give 88 200
    // samples.
    for (const auto& [note, recording] : bank) samples += recording.size();
    line += " piano " + std::to_string(bank.size()) + " of " +
            std::to_string(ear::MusicDSP::pianoSampleNotes.size()) + " recordings, " +
            std::to_string(samples) + " samples";
    // Only the number of recordings is compared; a recording that decodes to zero samples still
    // counts as present.
    if (bank.size() != ear::MusicDSP::pianoSampleNotes.size()) {
        std::fputs("startup check: piano recordings missing or unreadable\n", stderr);
        ok = false;
    }

    // Printed only after every check has run; the status is 1 when any check cleared ok.
    std::printf("%s\n", line.c_str());
    return ok ? 0 : 1;
}

}  // namespace harkwell
