// SPDX-License-Identifier: MIT
// Facts about this build that the settings panel shows or links to: the addresses are fixed
// when this module is built, the version is the one the program gave itself at start.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace harkwell {

class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString websiteAddress READ websiteAddress CONSTANT)
    Q_PROPERTY(QString sampleCreditsAddress READ sampleCreditsAddress CONSTANT)

public:
    explicit AppInfo(QObject* parent = nullptr);

    // The application's version, as --version prints it; "1.0" when the program set none.
    QString version() const;
    QString websiteAddress() const;
    QString sampleCreditsAddress() const;

    // A page of the website: `page` is "/" for the site itself or a file name such as
    // "support.html", appended as a path component; the query item "lang" is "en" when
    // `language` is "en" and "zh" for every other value.
    Q_INVOKABLE QString pageAddress(const QString& page, const QString& language) const;

    // The same for an explicit base address; kept apart so tests can check other bases.
    static QString pageAddress(const QString& base, const QString& page, const QString& language);
};

}  // namespace harkwell
