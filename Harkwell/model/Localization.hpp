// SPDX-License-Identifier: MIT
// The interface language: held in memory, read from the settings once and written back only
// when the user picks another one; and the one route from a Chinese text to the shown text.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace harkwell {

// The preference key and its values; anything but "en" reads as Chinese.
inline constexpr auto languageSettingsKey = "trainingLanguage";

// True exactly when the language on screen is "en".
bool englishSelected();

// The text as it should be shown in the language on screen.
QString localized(const QString& text);

// `pattern` with each "%1" … "%9" replaced by the value at that place (1-based), in one pass:
// a value that itself holds "%2" stays as it is. A marker without a value stays too.
QString fillIn(const QString& pattern, const QStringList& values);

// One process-wide instance, so every view, the window title and localized() see a change at
// once.
class Localization : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool english READ english NOTIFY languageChanged)
    Q_PROPERTY(bool saveFailed READ saveFailed NOTIFY saveFailedChanged)

public:
    static Localization* instance();
    static Localization* create(QQmlEngine*, QJSEngine*);

    // The language string on screen: the stored one, "zh" when nothing is stored. Read from
    // the settings on first use and kept from then on.
    QString language() const;
    // Shows `language` at once, and writes it to the settings unless they already give it.
    void setLanguage(const QString& language);
    bool english() const;
    // True while the language on screen differs from the settings because writing them
    // failed (a read-only home or settings file); it then lasts only until the program quits.
    bool saveFailed() const;

    // Takes the language from the settings again, as at start: for tests and tools that
    // write the settings themselves.
    void reload();

    Q_INVOKABLE QString localized(const QString& text) const;
    // The English text whatever the language: for bindings that read `english` themselves
    // and so follow its changes.
    Q_INVOKABLE QString inEnglish(const QString& text) const;
    Q_INVOKABLE QString fillIn(const QString& pattern, const QStringList& values) const;

signals:
    void languageChanged();
    void saveFailedChanged();

private:
    explicit Localization(QObject* parent = nullptr);
    void load() const;
    void setSaveFailed(bool failed);

    // What the settings hold ("" for nothing) and what the screen shows; read lazily, since
    // the instance may exist before the application has its settings names.
    mutable std::optional<QString> stored_;
    mutable QString language_;
    bool saveFailed_ = false;
};

}  // namespace harkwell
