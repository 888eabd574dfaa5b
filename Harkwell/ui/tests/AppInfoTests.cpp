// SPDX-License-Identifier: MIT
// The settings panel's web addresses and version, as built from the build settings.
#include <QtTest>

#include "AppInfo.hpp"

class AppInfoTests : public QObject {
    Q_OBJECT
private slots:
    void pageAddress_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("site root, Chinese") << "https://harkwell.app"
                                            << "/"
                                            << "zh"
                                            << "https://harkwell.app/?lang=zh";
        QTest::newRow("site root, English") << "https://harkwell.app"
                                            << "/"
                                            << "en"
                                            << "https://harkwell.app/?lang=en";
        QTest::newRow("support page") << "https://harkwell.app"
                                      << "support.html"
                                      << "en"
                                      << "https://harkwell.app/support.html?lang=en";
        QTest::newRow("base ending in a slash") << "https://harkwell.app/"
                                                << "contact.html"
                                                << "zh"
                                                << "https://harkwell.app/contact.html?lang=zh";
        // Any path already in the base is kept, and the page is appended after it rather than
        // replacing it.
        QTest::newRow("base with a path") << "https://example.org/apps/harkwell"
                                          << "support.html"
                                          << "en"
                                          << "https://example.org/apps/harkwell/support.html?lang=en";
        // Any language other than "en" falls back to "zh", so "fr" yields "?lang=zh".
        QTest::newRow("unknown language reads as Chinese") << "https://harkwell.app"
                                                           << "contact.html"
                                                           << "fr"
                                                           << "https://harkwell.app/contact.html?lang=zh";
        // An empty stored language takes the same fallback, giving "?lang=zh".
        QTest::newRow("no language stored") << "https://harkwell.app"
                                            << "/"
                                            << ""
                                            << "https://harkwell.app/?lang=zh";
    }

    void pageAddress() {
        QFETCH(QString, base);
        QFETCH(QString, page);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // This calls the static three-argument form, which takes the base explicitly so each row
        // can supply its own.
        QCOMPARE(harkwell::AppInfo::pageAddress(base, page, language), expected);
    }

    void buildSettingsAreFilledIn() {
        const harkwell::AppInfo info;
        // The build settings must give an absolute address with a host, not just a URL that
        // parses.
        QVERIFY(QUrl(info.websiteAddress()).isValid());
        QVERIFY(!QUrl(info.websiteAddress()).host().isEmpty());
        QVERIFY(!QUrl(info.sampleCreditsAddress()).host().isEmpty());
        // The two-argument instance form builds on the configured website address, so its result
        // must begin with that address.
        QVERIFY(info.pageAddress(QStringLiteral("support.html"), QStringLiteral("en"))
                    .startsWith(info.websiteAddress()));
    }

    void versionIsTheApplicationsOwn() {
        // The one the program names itself with, which --version prints too.
        const harkwell::AppInfo info;
        // The version is set after `info` is built and still shows up, so version() reads the
        // application version on each call.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4"));
        QCOMPARE(info.version(), QStringLiteral("2.3.4"));
        QCoreApplication::setApplicationVersion(QString());
        // With the application version cleared, version() falls back to "1.0".
        QCOMPARE(info.version(), QStringLiteral("1.0"));
    }
};

QTEST_GUILESS_MAIN(AppInfoTests)

#include "AppInfoTests.moc"
