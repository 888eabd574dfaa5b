// SPDX-License-Identifier: MIT
// The interface language preference and the translation of displayed texts.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace harkwell {

// The preference key and its values; anything but "en" reads as Chinese.
inline constexpr auto languageSettingsKey = "trainingLanguage";

// The stored language string, "zh" when nothing is stored. Read from the settings on each call.
QString storedLanguage();

// True exactly when the stored language is "en".
bool englishSelected();

// The text as it should be shown in the stored language (read on each call).
QString localized(const QString& text);

// QML face of the preference: one process-wide instance, so every view and the window
// title see a change at once.
class Localization : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool english READ english NOTIFY languageChanged)

public:
    static Localization* instance();
    static Localization* create(QQmlEngine*, QJSEngine*);

    QString language() const;
    void setLanguage(const QString& language);
    bool english() const;

    Q_INVOKABLE QString localized(const QString& text) const;
    // The English text whatever the stored language: for bindings that read `english`
    // themselves and so follow its changes.
    Q_INVOKABLE QString inEnglish(const QString& text) const;

signals:
    void languageChanged();

private:
    explicit Localization(QObject* parent = nullptr);
};

}  // namespace harkwell
