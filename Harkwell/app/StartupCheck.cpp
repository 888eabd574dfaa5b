// SPDX-License-Identifier: MIT
#include "StartupCheck.hpp"

#include <QCoreApplication>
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

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/MusicDSP.hpp"
#include "EarTrainingCore/ResourceBundle.hpp"

namespace harkwell {

namespace {

// The model the root view made for itself, or null when the window did not come up.
QObject* windowModel(QQmlApplicationEngine& engine) {
    if (engine.rootObjects().isEmpty()) return nullptr;
    QObject* rootView = engine.rootObjects().constFirst()->findChild<QObject*>(QStringLiteral("root-view"));
    return rootView ? rootView->property("model").value<QObject*>() : nullptr;
}

}  // namespace

int runStartupCheck(QQmlApplicationEngine& engine) {
    // Lets bindings and completion handlers that were queued while loading run.
    QCoreApplication::processEvents();
    bool ok = true;
    std::string line = "startup check:";

    QObject* model = windowModel(engine);
    if (!model) {
        std::fputs("startup check: the window or its model was not created\n", stderr);
        ok = false;
    } else if (const QString error = model->property("loadingError").toString(); !error.isEmpty()) {
        std::fprintf(stderr, "startup check: the window shows the loading error %s\n", qPrintable(error));
        ok = false;
    } else {
        line += " window with the question bank;";
    }
    // The window icon is linked into the program; without it desktops show a generic one.
    const auto iconSizes = QGuiApplication::windowIcon().availableSizes().size();
    line += " window icon in " + std::to_string(iconSizes) + " sizes;";
    if (iconSizes == 0) {
        std::fputs("startup check: no window icon\n", stderr);
        ok = false;
    }

    const auto& bundle = ear::resourceBundle();
    if (!bundle) {
        std::fputs("startup check: no resource directory found\n", stderr);
        return 1;
    }
    line += " resources " + bundle->string() + ";";

    try {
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
    for (const auto& [note, recording] : bank) samples += recording.size();
    line += " piano " + std::to_string(bank.size()) + " of " +
            std::to_string(ear::MusicDSP::pianoSampleNotes.size()) + " recordings, " +
            std::to_string(samples) + " samples";
    if (bank.size() != ear::MusicDSP::pianoSampleNotes.size()) {
        std::fputs("startup check: piano recordings missing or unreadable\n", stderr);
        ok = false;
    }

    std::printf("%s\n", line.c_str());
    return ok ? 0 : 1;
}

}  // namespace harkwell
