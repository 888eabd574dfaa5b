// SPDX-License-Identifier: MIT
#include "Localization.hpp"

#include <QJSEngine>
#include <QSettings>

#include "TranslationTable.hpp"

namespace harkwell {

QString storedLanguage() {
    const QVariant stored = QSettings().value(QString::fromLatin1(languageSettingsKey));
    return stored.isValid() ? stored.toString() : QStringLiteral("zh");
}

bool englishSelected() { return storedLanguage() == QLatin1String("en"); }

QString localized(const QString& text) {
    // The table is only built once somebody actually reads English.
    return englishSelected() ? translateToEnglish(text) : text;
}

Localization::Localization(QObject* parent) : QObject(parent) {}

Localization* Localization::instance() {
    // Lives for the whole process; QML engines only borrow it.
    static Localization* const shared = new Localization;
    return shared;
}

Localization* Localization::create(QQmlEngine*, QJSEngine*) {
    auto* shared = instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

QString Localization::language() const { return storedLanguage(); }

void Localization::setLanguage(const QString& language) {
    if (language == storedLanguage()) return;
    QSettings().setValue(QString::fromLatin1(languageSettingsKey), language);
    emit languageChanged();
}

bool Localization::english() const { return englishSelected(); }

QString Localization::localized(const QString& text) const { return harkwell::localized(text); }

QString Localization::inEnglish(const QString& text) const { return translateToEnglish(text); }

}  // namespace harkwell
