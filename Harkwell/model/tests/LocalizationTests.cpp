// SPDX-License-Identifier: MIT
// The interface language: the stored preference, the translation table and localized().
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <string_view>

#include "Localization.hpp"
#include "ModelTestSupport.hpp"
#include "TranslationTable.hpp"

using namespace harkwell;

namespace {

struct Expected {
    std::u16string_view chinese;
    std::u16string_view english;
};

// The table as the interface needs it, in order: 81 whole texts, the two playback failure
// texts, then the 29 fragments.
constexpr Expected expectedTable[] = {
    {u"闻澜", u"Harkwell"},
    {u"音乐听力训练", u"Ear Training"},
    {u"闻澜 · 音乐听力训练", u"Harkwell · Ear Training"},
    {u"设置", u"Settings"},
    {u"← 返回类别", u"← All Exercises"},
    {u"返回类别", u"All Exercises"},
    {u"选择训练", u"Choose an Exercise"},
    {u"先聆听，再选择。每轮最多 10 题。", u"Listen, then choose. Up to 10 questions per round."},
    {u"单音听辨", u"Single Notes"},
    {u"三和弦听辨", u"Triads"},
    {u"七和弦听辨", u"Seventh Chords"},
    {u"扩展和弦与转位", u"Extensions & Inversions"},
    {u"和弦进行", u"Chord Progressions"},
    {u"频率 / EQ", u"Frequency / EQ"},
    {u"从主音出发，找到每个音的位置。", u"Hear each note in relation to the tonic."},
    {u"感受明亮、柔和、紧张与悬念。", u"Distinguish major, minor, augmented, and diminished triads."},
    {u"多一个音，多一层声音的色彩。", u"Recognize the sound of common seventh chords."},
    {u"聆听丰富和声，辨认低音的位置。", u"Recognize chord extensions and identify the bass note."},
    {u"跟随和声的方向，听懂流动与归属。", u"Follow the motion of a chord progression."},
    {u"从低频的重量，到高频的空气感。", u"Practice recognizing low, middle, and high frequencies."},
    {u"音名 / 级数", u"Note Names / Scale Degrees"},
    {u"大三 / 小三 / 增三 / 减三", u"Major / Minor / Augmented / Diminished"},
    {u"9 / 11 / 13 · 原位至第三转位", u"9 / 11 / 13 · Root to Third Inversion"},
    {u"频率识别 · EQ 频段识别", u"Frequency Recognition · EQ Bands"},
    {u"从哪个频段开始？", u"Choose a Frequency Exercise"},
    {u"每道题先听参照，再听目标。揭晓后可以反复对照。",
     u"Listen to the reference, then the target. Compare them again after the answer is revealed."},
    {u"EQ 频段识别", u"EQ Band Recognition"},
    {u"频率识别", u"Frequency Recognition"},
    {u"同一段乐器素材，听出哪个频段被改变。", u"Identify the band changed in the same instrument excerpt."},
    {u"从 100 Hz 到 12 kHz，建立频段的听觉记忆。", u"Learn to recognize frequencies from 100 Hz to 12 kHz."},
    {u"开始聆听", u"Start Listening"},
    {u"训练内容", u"Exercise Content"},
    {u"练习方式", u"Practice Mode"},
    {u"普通答题模式", u"Timed Quiz"},
    {u"训练模式 · 不限时重听", u"Practice · Unlimited Replay"},
    {u"可反复重听。作答后手动进入下一题。",
     u"Replay as often as you like. Advance manually after answering."},
    {u"题目播完后有 10 秒作答，揭晓后有 8 秒重听。随后自动播放下一题。",
     u"Answer within 10 seconds. After the reveal, you have 8 seconds to replay before the next question "
     u"starts."},
    {u"让耳朵休息一下。", u"Round Complete"},
    {u"每一次专注聆听，都会留下印象。", u"Your practice round is complete."},
    {u"再听一轮 ↗", u"Start Another Round ↗"},
    {u"训练", u"Practice"},
    {u"普通", u"Timed"},
    {u"不限时 · 可反复聆听", u"Untimed · Unlimited Replay"},
    {u"听完后选择答案", u"Listen, then choose an answer"},
    {u"答案已揭晓 · 重听后继续", u"Answer revealed · Replay before continuing"},
    {u"继续播放", u"Resume Playback"},
    {u"↻ 重听原始 / EQ 对照", u"↻ Replay Original / EQ"},
    {u"↻ 重听参照与答案", u"↻ Replay Reference & Answer"},
    {u"↻ 再听一次题目", u"↻ Replay Question"},
    {u"结束练习", u"Finish Round"},
    {u"下一题 →", u"Next Question →"},
    {u"可不限次数重听；作答后，手动点击下一题。", u"Replay freely and advance manually after answering."},
    {u"揭晓后留八秒再自动继续；重听时会等声音播放完。",
     u"The next question starts after 8 seconds or when your replay finishes."},
    {u"正在准备声音", u"Preparing Audio"},
    {u"正在播放原始素材", u"Playing Original Audio"},
    {u"正在播放参照", u"Playing Reference"},
    {u"正在播放 EQ 处理", u"Playing EQ Version"},
    {u"正在播放题目", u"Playing Question"},
    {u"哪个频段发生了变化？", u"Which EQ band changed?"},
    {u"你听到了什么？", u"What did you hear?"},
    {u"闻澜答案，再记住它", u"Listen to the Answer"},
    {u"正在重听参照与答案", u"Replaying Reference & Answer"},
    {u"再听一次，慢慢辨认", u"Listen Again"},
    {u"声音暂时没有播放成功", u"Audio Could Not Play"},
    {u"专注每一次聆听", u"Listen Closely"},
    {u"正确答案", u"Correct Answer"},
    {u"聆听后选择答案", u"Listen, Then Choose"},
    {u"时间到了", u"Time’s Up"},
    {u"听对了", u"Correct"},
    {u"再听一次，感受区别", u"Listen again and compare"},
    {u"完成", u"Done"},
    {u"界面语言", u"Language"},
    {u"版本", u"Version"},
    {u"离线题库读取失败，请重新安装此版本。",
     u"Could not load the question bank. Please reinstall Harkwell."},
    {u"随机混合", u"Mixed"},
    {u"全部大调", u"All Major Keys"},
    {u"全部自然小调", u"All Natural Minor Keys"},
    {u"扩展和弦 · 随机", u"Extensions · Mixed"},
    {u"转位 · 随机", u"Inversions · Mixed"},
    {u"你的答案：", u"Your answer: "},
    {u"练习答错的题", u"Practise the Missed Questions"},
    {u"播放未完成，请再次点按播放；也可返回类别重试。",
     u"Playback did not finish. Press Resume to try again, or go back to All Exercises."},
    {u"播放已暂停。返回后点按继续，将从本题参照重新开始。",
     u"Playback paused. Press Resume to hear this question again from its reference."},
    {u"第三转位（七和弦）", u"Third Inversion (Seventh Chords)"},
    {u"先听根音，再听完整和弦", u"Listen to the root, then the full chord"},
    {u"先听主音，再听整个和弦进行", u"Listen to the tonic, then the progression"},
    {u"先听原始乐器纹理，再听 EQ 处理；判断改变的频段",
     u"Listen to the original and EQ versions, then identify the changed band"},
    {u"先听 1 kHz 基准，再判断目标音的频率", u"Listen to the 1 kHz reference, then identify the target"},
    {u"根音 ", u"Root "},
    {u"最低音 ", u"Bass "},
    {u"主音 ", u"Tonic "},
    {u"目标单音", u"Target Note"},
    {u"对照基准", u"Reference"},
    {u"原始素材", u"Original Audio"},
    {u"属十三和弦", u"Dominant 13th"},
    {u"属十一和弦", u"Dominant 11th"},
    {u"属九和弦", u"Dominant 9th"},
    {u"大三和弦", u"Major Triad"},
    {u"小三和弦", u"Minor Triad"},
    {u"增三和弦", u"Augmented Triad"},
    {u"减三和弦", u"Diminished Triad"},
    {u"原位", u"Root Position"},
    {u"第一转位", u"First Inversion"},
    {u"第二转位", u"Second Inversion"},
    {u"第三转位", u"Third Inversion"},
    {u" 大调", u" Major"},
    {u" 自然小调", u" Natural Minor"},
    {u"提升", u"Boost"},
    {u"削减", u"Cut"},
    {u"低频", u"Low"},
    {u"中频", u"Mid"},
    {u"高频", u"High"},
};
constexpr std::size_t fragmentCount = 29;

QString q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void storeLanguage(const char* value) {
    QSettings settings;
    if (value) {
        settings.setValue(QString::fromLatin1(languageSettingsKey), QString::fromLatin1(value));
    } else {
        settings.remove(QString::fromLatin1(languageSettingsKey));
    }
}

}  // namespace

class LocalizationTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::useTestSettings("LocalizationTests"); }
    void init() { storeLanguage(nullptr); }
    void cleanupTestCase() { storeLanguage(nullptr); }

    void tableHoldsEveryPairInOrder() {
        const auto table = translationTable();
        QCOMPARE(table.size(), std::size(expectedTable));
        for (std::size_t i = 0; i < table.size(); ++i) {
            QCOMPARE(table[i].chinese, q(expectedTable[i].chinese));
            QCOMPARE(table[i].english, q(expectedTable[i].english));
        }
        const auto fragments = fragmentPairs();
        QCOMPARE(fragments.size(), fragmentCount);
        QCOMPARE(fragments.front().chinese, QStringLiteral("第三转位（七和弦）"));
        QCOMPARE(fragments.back().chinese, QStringLiteral("高频"));
    }

    void everyPairByLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("fr reads as Chinese") << QStringLiteral("fr");
        QTest::newRow("nothing stored reads as Chinese") << QString();
    }
    void everyPairByLanguage() {
        QFETCH(QString, stored);
        storeLanguage(stored.isEmpty() ? nullptr : stored.toLatin1().constData());
        const bool english = stored == QLatin1String("en");
        for (const auto& pair : expectedTable) {
            const QString chinese = q(pair.chinese);
            const QString expected = english ? q(pair.english) : chinese;
            const QString shown = localized(chinese);
            QVERIFY2(shown == expected,
                     qPrintable(QStringLiteral("%1 gave %2, expected %3").arg(chinese, shown, expected)));
            QCOMPARE(Localization::instance()->localized(chinese), expected);
        }
    }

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

        // English takes effect at once, for every reader.
        shared->setLanguage(QStringLiteral("en"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(shared->english());
        QCOMPARE(QSettings().value(QString::fromLatin1(languageSettingsKey)).toString(),
                 QStringLiteral("en"));
        QCOMPARE(localized(QStringLiteral("闻澜")), QStringLiteral("Harkwell"));
        QCOMPARE(localized(QStringLiteral("音乐听力训练")), QStringLiteral("Ear Training"));

        shared->setLanguage(QStringLiteral("zh"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(localized(QStringLiteral("闻澜")), QStringLiteral("闻澜"));

        // An unknown stored value reads as Chinese.
        storeLanguage("fr");
        QCOMPARE(shared->language(), QStringLiteral("fr"));
        QVERIFY(!shared->english());
        QCOMPARE(localized(QStringLiteral("设置")), QStringLiteral("设置"));
    }
};

QTEST_GUILESS_MAIN(LocalizationTests)
#include "LocalizationTests.moc"
