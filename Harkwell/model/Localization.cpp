// SPDX-License-Identifier: MIT
#include "Localization.hpp"

#include <QJSEngine>
#include <QSettings>
#include <QtDebug>

#include <utility>

#include "TranslationTable.hpp"

namespace harkwell {
namespace {

// The language reported when settings hold no value.
const QString defaultLanguage = QStringLiteral("zh");

QString settingsKey() { return QString::fromLatin1(languageSettingsKey); }

}  // namespace

// Goes through the process-wide instance, so C++ text follows the same language as the QML views.
bool englishSelected() { return Localization::instance()->english(); }

QString localized(const QString& text) {
    // The table is only built once somebody actually reads English.
    return englishSelected() ? translateToEnglish(text) : text;
}

// Only %1 to %9 are recognised, one digit each. %0, an out-of-range place, or a trailing % is
// copied as is. Inserted values are not scanned again, so "%1；%2" with {"a%2","b"} gives "a%2；b".
QString fillIn(const QString& pattern, const QStringList& values) {
    QString result;
    result.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int place = pattern.at(i + 1).digitValue();
            if (place >= 1 && place <= values.size()) {
                result += values.at(place - 1);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

Localization::Localization(QObject* parent) : QObject(parent) {}

Localization* Localization::instance() {
    // Lives for the whole process; QML engines only borrow it.
    static Localization* const shared = new Localization;
    return shared;
}

Localization* Localization::create(QQmlEngine*, QJSEngine*) {
    auto* shared = instance();
    // CppOwnership keeps any JS engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

// Loads lazily from const getters. An unset optional means not yet loaded, and an empty string
// means nothing was stored.
void Localization::load() const {
    if (stored_) return;
    const QVariant value = QSettings().value(settingsKey());
    stored_ = value.isValid() ? value.toString() : QString();
    language_ = value.isValid() ? *stored_ : defaultLanguage;
}

QString Localization::language() const {
    load();
    return language_;
}

bool Localization::english() const { return language() == QLatin1String("en"); }

bool Localization::saveFailed() const { return saveFailed_; }

void Localization::setLanguage(const QString& language) {
    load();
    if (language == language_) return;
    language_ = language;
    emit languageChanged();

    // Nothing stored already reads as the default, so choosing it needs no write.
    const QString onDisk = stored_->isEmpty() ? defaultLanguage : *stored_;
    if (language == onDisk) {
        setSaveFailed(false);
        return;
    }
    QSettings settings;
    settings.setValue(settingsKey(), language);
    settings.sync();
    const bool written = settings.status() == QSettings::NoError;
    if (written) {
        stored_ = language;
    } else if (!saveFailed_) {
        qWarning("harkwell: could not save the interface language to %s", qPrintable(settings.fileName()));
    }
    setSaveFailed(!written);
}

void Localization::reload() {
    // Drops the cache and reads the settings again, clearing any earlier save failure.
    // languageChanged fires only if the reloaded language differs.
    const QString before = language();
    stored_.reset();
    load();
    setSaveFailed(false);
    if (language_ != before) emit languageChanged();
}

void Localization::setSaveFailed(bool failed) {
    // exchange returns the old flag, so the signal fires only when the flag flips.
    if (std::exchange(saveFailed_, failed) != failed) emit saveFailedChanged();
}

QString Localization::localized(const QString& text) const { return harkwell::localized(text); }

QString Localization::inEnglish(const QString& text) const { return translateToEnglish(text); }

QString Localization::fillIn(const QString& pattern, const QStringList& values) const {
    return harkwell::fillIn(pattern, values);
}

}  // namespace harkwell
