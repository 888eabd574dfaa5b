// SPDX-License-Identifier: MIT
// The interface language: the translation table's own soundness, every Chinese text of the
// program finding its English, localized() and fillIn(), and the language held in memory and
// written only when it changes, also where it cannot be written.
#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Localization.hpp"
#include "ModelTestSupport.hpp"
#include "TranslationTable.hpp"

using namespace harkwell;

namespace {

// Han characters, CJK punctuation and full-width forms: none may be left in English.
const QRegularExpression& cjk() {
    static const QRegularExpression pattern(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return pattern;
}

// The places ("%1" … "%9") that a text leaves for values, in order of appearance.
QStringList placesIn(const QString& text) {
    static const QRegularExpression place(QStringLiteral("%[1-9]"));
    QStringList found;
    for (const auto& match : place.globalMatch(text)) found << match.captured();
    found.sort();
    return found;
}

void storeLanguage(const char* value) {
    QSettings settings;
    if (value) {
        settings.setValue(QString::fromLatin1(languageSettingsKey), QString::fromLatin1(value));
    } else {
        settings.remove(QString::fromLatin1(languageSettingsKey));
    }
    settings.sync();
    // As if the program started anew with these settings.
    Localization::instance()->reload();
}

// The settings of this process at `folder` while it lives.
class SettingsFolder {
public:
    explicit SettingsFolder(const QString& folder) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    ~SettingsFolder() {
        const QString usual = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, usual);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, usual);
        Localization::instance()->reload();
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;
};

// The two ways a home keeps the settings from being written.
enum class SettingsBlocked { byReadOnlyFolder, byFileInTheWay };

// The top of the source tree: Qt's test support names the folder of the test's CMake target,
// Harkwell/model.
QDir treeRoot() {
    QDir model(QStringLiteral(QT_TESTCASE_SOURCEDIR));
    model.cd(QStringLiteral("../.."));
    return model;
}

// The string literals of one line ("…" and '…', which QML also uses), comments left out.
QStringList literalsOf(const QString& line) {
    QStringList found;
    QString current;
    QChar quote;  // null outside a literal
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quote.isNull()) {
            if (c == u'/' && i + 1 < line.size() && line.at(i + 1) == u'/') break;
            if (c == u'"' || c == u'\'') {
                quote = c;
                current.clear();
            }
        } else if (c == u'\\' && i + 1 < line.size()) {
            current += line.at(++i);
        } else if (c == quote) {
            quote = QChar();
            found << current;
        } else {
            current += c;
        }
    }
    return found;
}

}  // namespace

class LocalizationTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::useTestSettings("LocalizationTests"); }
    void init() { storeLanguage(nullptr); }
    void cleanupTestCase() { storeLanguage(nullptr); }

    // ---- The table itself ----

    void tableIsSound() {
        const auto table = translationTable();
        const auto fragments = fragmentPairs();
        QVERIFY(!fragments.empty());
        QCOMPARE(fragments.data() + fragments.size(), table.data() + table.size());

        QStringList problems;
        QHash<QString, qsizetype> seen;
        for (qsizetype i = 0; i < qsizetype(table.size()); ++i) {
            const auto& pair = table[size_t(i)];
            const QString shown = QStringLiteral("\"%1\" → \"%2\"").arg(pair.chinese, pair.english);
            if (seen.contains(pair.chinese)) problems << shown + QStringLiteral(": the key is there twice");
            seen.insert(pair.chinese, i);
            if (pair.english.trimmed().isEmpty()) problems << shown + QStringLiteral(": no English");
            if (pair.english.contains(cjk())) problems << shown + QStringLiteral(": Chinese in the English");
            if (!pair.chinese.contains(cjk())) problems << shown + QStringLiteral(": nothing to translate");
            // A value must keep every place its key leaves for a number or a name.
            if (placesIn(pair.chinese) != placesIn(pair.english)) {
                problems << shown + QStringLiteral(": the places for values differ");
            }
        }
        // Fragments are replaced in order, so a later one that contains an earlier one could
        // never match; and a blank at either end belongs to the words the fragment joins
        // ("根音 " → "Root "), in both languages.
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            const auto& pair = fragments[i];
            if (pair.chinese.startsWith(u' ') != pair.english.startsWith(u' ') ||
                pair.chinese.endsWith(u' ') != pair.english.endsWith(u' ')) {
                problems << QStringLiteral("fragment \"%1\" → \"%2\": the outer blanks differ")
                                .arg(pair.chinese, pair.english);
            }
            for (std::size_t j = i + 1; j < fragments.size(); ++j) {
                if (fragments[j].chinese.contains(fragments[i].chinese)) {
                    problems << QStringLiteral("fragment \"%1\" comes after \"%2\", which it contains")
                                    .arg(fragments[j].chinese, fragments[i].chinese);
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void everyChineseTextOfTheProgramHasAnEnglishForm() {
        // Every literal with Chinese in the model, the views and the core's status texts: what
        // the screen or a screen reader can show. Bank texts come from the catalog and are
        // checked against it in CatalogEnglishTests.
        const QDir root = treeRoot();
        const QStringList folders = {QStringLiteral("Harkwell/model"), QStringLiteral("Harkwell/ui"),
                                     QStringLiteral("EarTrainingCore/src")};
        // Shown alike in both languages: the sound's placeholder, the language's own name in
        // the picker, and the end-of-round caption, which stays as the round was built.
        const QStringList sameInBoth = {QStringLiteral("？"), QStringLiteral("简体中文"),
                                        QStringLiteral("本轮练习完成 · ")};
        QStringList problems;
        int literals = 0;
        for (const QString& folder : folders) {
            QVERIFY2(root.exists(folder), qPrintable(root.filePath(folder)));
            QDirIterator files(root.filePath(folder),
                               {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.hpp")},
                               QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                const QString relative = root.relativeFilePath(path);
                // The table itself, and tests that show Chinese on purpose.
                if (relative.contains(QLatin1String("/tests/")) ||
                    relative.contains(QLatin1String("/testing/")) ||
                    relative.endsWith(QLatin1String("TranslationTable.cpp"))) {
                    continue;
                }
                QFile file(path);
                QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
                const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
                for (qsizetype n = 0; n < lines.size(); ++n) {
                    for (const QString& literal : literalsOf(lines[n])) {
                        if (!literal.contains(cjk()) || sameInBoth.contains(literal)) continue;
                        ++literals;
                        const QString english = translateToEnglish(literal);
                        if (english.contains(cjk())) {
                            problems << QStringLiteral("%1:%2: \"%3\" reads \"%4\" in English")
                                            .arg(relative)
                                            .arg(n + 1)
                                            .arg(literal, english);
                        }
                    }
                }
            }
        }
        // The walk found the texts it is meant to check.
        QVERIFY2(literals > 50, qPrintable(QString::number(literals)));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void everyKeyGivesItsValueOnlyInEnglish_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("fr reads as Chinese") << QStringLiteral("fr");
        QTest::newRow("nothing stored reads as Chinese") << QString();
    }
    void everyKeyGivesItsValueOnlyInEnglish() {
        QFETCH(QString, stored);
        storeLanguage(stored.isEmpty() ? nullptr : stored.toLatin1().constData());
        const bool english = stored == QLatin1String("en");
        for (const auto& pair : translationTable()) {
            const QString expected = english ? pair.english : pair.chinese;
            QCOMPARE(localized(pair.chinese), expected);
            QCOMPARE(Localization::instance()->localized(pair.chinese), expected);
        }
    }

    // ---- localized() on texts that are not whole keys ----

    void longerTextsInEnglish_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::newRow("key fragment") << "C 大调"
                                      << "C Major";
        QTest::newRow("two fragments") << "根音 C · 大三和弦"
                                       << "Root C · Major Triad";
        QTest::newRow("longer fragment first") << "G7 · 第三转位（七和弦）"
                                               << "G7 · Third Inversion (Seventh Chords)";
        QTest::newRow("short inversion") << "Cmaj9 · 第三转位"
                                         << "Cmaj9 · Third Inversion";
        QTest::newRow("every occurrence") << "低频 提升 / 低频 削减"
                                          << "Low Boost / Low Cut";
        QTest::newRow("natural minor") << "主音 A 自然小调"
                                       << "Tonic A Natural Minor";
        QTest::newRow("blank belongs to the fragment") << "根音C"
                                                       << "根音C";
        QTest::newRow("degree with blanks") << "第 5 级"
                                            << "Degree 5";
        QTest::newRow("degree without blanks") << "第12级"
                                               << "Degree 12";
        QTest::newRow("degree after a fragment") << "属九和弦 · 第 2 级"
                                                 << "Dominant 9th · Degree 2";
        QTest::newRow("degree with ideographic space") << "第\u30003\u3000级"
                                                       << "Degree 3";
        QTest::newRow("two degrees") << "第1级 → 第 7 级"
                                     << "Degree 1 → Degree 7";
        QTest::newRow("no digits") << "第级"
                                   << "第级";
        QTest::newRow("not a number") << "第 x 级"
                                      << "第 x 级";
        QTest::newRow("whole key wins over fragments") << "9 / 11 / 13 · 原位至第三转位"
                                                       << "9 / 11 / 13 · Root to Third Inversion";
        QTest::newRow("unknown text") << "未知的文字"
                                      << "未知的文字";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("latin text") << "C7"
                                    << "C7";
    }
    void longerTextsInEnglish() {
        QFETCH(QString, text);
        QFETCH(QString, english);
        storeLanguage("en");
        QCOMPARE(localized(text), english);
        QCOMPARE(translateToEnglish(text), english);
        storeLanguage("zh");
        QCOMPARE(localized(text), text);
    }

    void wholeKeyIsNotRewrittenFurther() {
        // A degree pattern or a fragment inside a whole key stays as the table gives it.
        storeLanguage("en");
        QCOMPARE(localized(QStringLiteral("第三转位（七和弦）")),
                 QStringLiteral("Third Inversion (Seventh Chords)"));
        QCOMPARE(localized(QStringLiteral("← 返回类别")), QStringLiteral("← All Exercises"));
        QCOMPARE(localized(QStringLiteral("返回类别")), QStringLiteral("All Exercises"));
    }

    // ---- Texts with places for values ----

    void fillingInValues() {
        struct Case {
            const char* name;
            QString pattern;
            QStringList values;
            QString expected;
        };
        const Case cases[] = {
            {"one number", "%1 s left", {"7"}, "7 s left"},
            {"places out of order", "%2 / %1", {"a", "b"}, "b / a"},
            {"a place used twice", "%1 + %1", {"x"}, "x + x"},
            {"a value holding a marker stays as it is", "%1, %2", {"%2", "B"}, "%2, B"},
            {"a place without a value stays", "%1 and %3", {"one"}, "one and %3"},
            {"a percent sign that is no place", "100% · %0 · %", {"x"}, "100% · %0 · %"},
            {"one digit makes the place", "%12", {"x"}, "x2"},
            {"nothing to fill", "还剩", {}, "还剩"},
        };
        for (const Case& c : cases) {
            QVERIFY2(fillIn(c.pattern, c.values) == c.expected,
                     qPrintable(QStringLiteral("%1: got \"%2\"")
                                    .arg(QLatin1String(c.name), fillIn(c.pattern, c.values))));
        }
    }

    void patternsTranslateWholeThenFill() {
        storeLanguage("en");
        const QString countdown = QStringLiteral("还剩 %1 秒");
        QCOMPARE(fillIn(localized(countdown), {QStringLiteral("10")}), QStringLiteral("10 s left"));
        const QString row = QStringLiteral("第 %1 题，%2，%3，%4");
        const QString answer =
            fillIn(localized(QStringLiteral("你的答案 %1")), {localized(QStringLiteral("大三和弦"))});
        QCOMPARE(fillIn(localized(row), {QStringLiteral("3"), localized(QStringLiteral("小三和弦")), answer,
                                         localized(QStringLiteral("答错"))}),
                 QStringLiteral("Question 3, Minor Triad, your answer Major Triad, wrong"));
        storeLanguage("zh");
        QCOMPARE(fillIn(localized(countdown), {QStringLiteral("10")}), QStringLiteral("还剩 10 秒"));
    }

    // ---- The language on screen and in the settings ----

    void languagePreference() {
        auto* shared = Localization::instance();
        QSignalSpy changed(shared, &Localization::languageChanged);
        QCOMPARE(shared->language(), QStringLiteral("zh"));
        QVERIFY(!shared->english());
        QVERIFY(!englishSelected());

        // Choosing the default stores nothing.
        shared->setLanguage(QStringLiteral("zh"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QSettings().contains(QString::fromLatin1(languageSettingsKey)));

        // English takes effect at once, for every reader, and is stored.
        shared->setLanguage(QStringLiteral("en"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(shared->english());
        QCOMPARE(QSettings().value(QString::fromLatin1(languageSettingsKey)).toString(),
                 QStringLiteral("en"));
        QCOMPARE(localized(QStringLiteral("闻澜")), QStringLiteral("Harkwell"));
        QCOMPARE(localized(QStringLiteral("音乐听力训练")), QStringLiteral("Ear Training"));
        QVERIFY(!shared->saveFailed());

        shared->setLanguage(QStringLiteral("zh"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(QSettings().value(QString::fromLatin1(languageSettingsKey)).toString(),
                 QStringLiteral("zh"));
        QCOMPARE(localized(QStringLiteral("闻澜")), QStringLiteral("闻澜"));

        // An unknown stored value reads as Chinese.
        storeLanguage("fr");
        QCOMPARE(changed.count(), 3);
        QCOMPARE(shared->language(), QStringLiteral("fr"));
        QVERIFY(!shared->english());
        QCOMPARE(localized(QStringLiteral("设置")), QStringLiteral("设置"));
    }

    void languageIsReadOnceAndHeld() {
        auto* shared = Localization::instance();
        shared->setLanguage(QStringLiteral("en"));
        // Another writer changes the settings file: the screen keeps the language it shows
        // until the program starts again.
        {
            QSettings other;
            other.setValue(QString::fromLatin1(languageSettingsKey), QStringLiteral("zh"));
            other.sync();
        }
        QCOMPARE(localized(QStringLiteral("设置")), QStringLiteral("Settings"));
        QVERIFY(shared->english());
        shared->reload();
        QCOMPARE(localized(QStringLiteral("设置")), QStringLiteral("设置"));
    }

    void languageThatCannotBeSaved_data() {
        QTest::addColumn<SettingsBlocked>("blocked");
        QTest::newRow("read-only settings folder and file") << SettingsBlocked::byReadOnlyFolder;
        QTest::newRow("a file where the settings folder should be") << SettingsBlocked::byFileInTheWay;
    }
    void languageThatCannotBeSaved() {
        QFETCH(SettingsBlocked, blocked);
        const bool readOnlyFolder = blocked == SettingsBlocked::byReadOnlyFolder;
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString folder = temporary.filePath(QStringLiteral("config"));
        const QString application = QStringLiteral("HarkwellTests/LocalizationTests.conf");
        const QFile::Permissions readOnly =
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser;
        if (readOnlyFolder) {
            // Chinese was stored before the home became read-only.
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/HarkwellTests")));
            {
                QSettings earlier(folder + QLatin1Char('/') + application, QSettings::IniFormat);
                earlier.setValue(QString::fromLatin1(languageSettingsKey), QStringLiteral("zh"));
            }
            QVERIFY(QFile::setPermissions(folder + QLatin1Char('/') + application,
                                          readOnly & ~(QFile::ExeOwner | QFile::ExeUser)));
            QVERIFY(QFile::setPermissions(folder + QStringLiteral("/HarkwellTests"), readOnly));
            QVERIFY(QFile::setPermissions(folder, readOnly));
        } else {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const auto writable = [&] {
            const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            QFile::setPermissions(folder, all);
            QFile::setPermissions(folder + QStringLiteral("/HarkwellTests"), all);
            QFile::setPermissions(folder + QLatin1Char('/') + application, all);
        };
        if (readOnlyFolder && QFileInfo(folder).isWritable()) {
            writable();
            QSKIP("this user writes into read-only folders (root); the other row covers it");
        }

        {
            const SettingsFolder settings(folder);
            auto* shared = Localization::instance();
            shared->reload();
            QCOMPARE(shared->language(), QStringLiteral("zh"));
            QSignalSpy changed(shared, &Localization::languageChanged);
            QSignalSpy failed(shared, &Localization::saveFailedChanged);

            // The screen switches, and the failure is told once: one warning on stderr, one
            // change of saveFailed for the settings panel to show.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("could not save the interface language")));
            shared->setLanguage(QStringLiteral("en"));
            QCOMPARE(changed.count(), 1);
            QVERIFY(shared->english());
            QCOMPARE(localized(QStringLiteral("设置")), QStringLiteral("Settings"));
            QVERIFY(shared->saveFailed());
            QCOMPARE(failed.count(), 1);
            // Texts keep coming in English without touching the settings again.
            for (int i = 0; i < 3; ++i) QCOMPARE(localized(QStringLiteral("完成")), QStringLiteral("Done"));
            QCOMPARE(failed.count(), 1);

            // Back to what the settings hold: nothing to write, and nothing left unsaved.
            shared->setLanguage(QStringLiteral("zh"));
            QCOMPARE(changed.count(), 2);
            QVERIFY(!shared->saveFailed());
            QCOMPARE(failed.count(), 2);
        }
        writable();
        if (readOnlyFolder) {
            QSettings after(folder + QLatin1Char('/') + application, QSettings::IniFormat);
            QCOMPARE(after.value(QString::fromLatin1(languageSettingsKey)).toString(), QStringLiteral("zh"));
        } else {
            QVERIFY(QFileInfo(folder).isFile());
        }
        // The usual settings again.
        QVERIFY(!Localization::instance()->saveFailed());
        QCOMPARE(Localization::instance()->language(), QStringLiteral("zh"));
    }
};

QTEST_GUILESS_MAIN(LocalizationTests)
#include "LocalizationTests.moc"
