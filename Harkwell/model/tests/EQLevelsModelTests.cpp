// SPDX-License-Identifier: MIT
// The EQ levels bank in the application model: its levels with what each asks, the words for
// how far off an answer was and for the options a reader speaks, a round's partial credit, and
// the material the questions play on, the user's music among it.
#include <QDataStream>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

#include "EQMaterialChoice.hpp"
#include "EQWords.hpp"
#include "Localization.hpp"
#include "TranslationTable.hpp"
#include "ModelTestSupport.hpp"
#include "EarTrainingCore/EQMaterial.hpp"
#include "EarTrainingCore/EQQuestion.hpp"

using namespace harkwell;
using namespace harkwell::testsupport;
using ear::EQGrid::Band;
using ear::EQGrid::BandSpacing;
using ear::EQScoring::Direction;

namespace {

// The card id joins the bank id and the exercise id.
const QString levelsCard = QStringLiteral("harkwell.eq-levels/eq-levels");

// A mono 16-bit WAV file of a sine, written by hand so the test needs no sound library.
bool writeWav(const QString& path, double seconds, int rate = 22050) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Frames are truncated to whole samples: 14 s at 22050 Hz gives 308700 frames.
    const auto frames = static_cast<quint32>(seconds * rate);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts the 36 header bytes after this field plus 2 bytes per frame of mono
    // 16-bit sound.
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    // fmt chunk: size 16, PCM (1), one channel, the rate, byte rate rate × 2, block align 2, 16
    // bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    for (quint32 n = 0; n < frames; ++n)
        out << qint16(8000.0 * std::sin(2.0 * std::numbers::pi * 330.0 * n / rate));
    // The status check catches any write error in the stream; the file closes when it goes out of
    // scope.
    return out.status() == QDataStream::Ok;
}

ear::Question bandQuestion() {
    ear::Question q;
    q.id = "q";
    q.category = ear::TrainingCategory::eq;
    q.seed = 5;
    q.spacing = "thirdOctave";
    // Two changes, +6 dB at 125 Hz and −3 dB at 2000 Hz, match the answer id "125+/2000-".
    q.bands = std::vector<ear::BandChange>{{125.0, 6.0}, {2000.0, -3.0}};
    q.answer = "125+/2000-";
    return q;
}

}  // namespace

class EQLevelsModelTests : public QObject {
    Q_OBJECT

    QTemporaryDir banks;

    std::unique_ptr<Harness> harness() {
        const std::filesystem::path folder = banks.path().toStdString();
        // Only the temporary folder is loaded, so the EQ levels bank is the only bank the model
        // sees.
        auto h = std::make_unique<Harness>(testCatalog, [folder] { return BankLibrary::load({folder}); });
        if (!h->waitForBanks()) return nullptr;
        return h;
    }

private slots:
    void initTestCase() {
        QVERIFY(banks.isValid());
        QVERIFY(QFile::copy(QStringLiteral(HARKWELL_EQ_LEVELS_BANK),
                            banks.filePath(QStringLiteral("eq-levels.json"))));
    }

    // Runs after each test, since several switch to English and the following one expects Chinese.
    void cleanup() { Localization::instance()->setLanguage(QStringLiteral("zh")); }

    void theLevelsAreListedInOrderWithWhatEachAsks() {
        auto h = harness();
        QVERIFY(h);
        QCOMPARE(h->model->bankFailureCount(), 0);
        h->model->openCategory(levelsCard);
        const QVariantList filters = h->model->contentFilters();
        // 21 levels, each with a description.
        QCOMPARE(filters.size(), 21);
        for (const QVariant& filter : filters)
            QVERIFY(!filter.toMap().value(QStringLiteral("description")).toString().isEmpty());
        QCOMPARE(filters.first().toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("第 1 级 · 倍频程 · +12 dB"));
        // Opening the card selects the first level.
        QCOMPARE(h->model->filterID(), QStringLiteral("level-01"));
        QVERIFY(h->model->offersMaterial());
        // The English of a level reaches the screen through the translation table.
        QCOMPARE(translateToEnglish(filters.first().toMap().value(QStringLiteral("description")).toString()),
                 QStringLiteral("5 octave bands, 31.5 Hz to 500 Hz (low half); boosts of 12 dB only; name "
                                "the band and the direction."));
        h->model->goHome();
        h->model->openCategory(QStringLiteral("triad"));
        // A card of another kind offers no choice of material.
        QVERIFY(!h->model->offersMaterial());
    }

    void howFarOffIsSaidInBothLanguages() {
        // Band numbers count third-octave steps even when the spacing is octave: Band 3 is 2 kHz
        // and Band −9 is 125 Hz, twelve steps apart, i.e. four octaves; octave Band 3 against Band
        // 6 is three steps, said as one octave.
        const struct {
            ear::EQGrid::Change change;
            std::vector<ear::EQScoring::Answer> answers;
            const char* zh;
            const char* en;
        } cases[] = {
            {{BandSpacing::thirdOctave, {{Band{3}, 6}}},
             {{Band{4}, Direction::boost}},
             "高了三分之一倍频程",
             "one third-octave high"},
            {{BandSpacing::thirdOctave, {{Band{3}, 6}}},
             {{Band{1}, Direction::boost}},
             "低了三分之二倍频程",
             "two third-octaves low"},
            {{BandSpacing::octave, {{Band{3}, -6}}},
             {{Band{6}, Direction::cut}},
             "高了一个倍频程",
             "one octave high"},
            {{BandSpacing::thirdOctave, {{Band{3}, 6}}},
             {{Band{-1}, Direction::boost}},
             "低了一个倍频程又三分之一",
             "one octave and a third low"},
            {{BandSpacing::thirdOctave, {{Band{-9}, 6}}},
             {{Band{-1}, Direction::boost}},
             "高了2个倍频程又三分之二",
             "2 octaves and two thirds high"},
            {{BandSpacing::octave, {{Band{-9}, 6}}},
             {{Band{0}, Direction::boost}},
             "高了3个倍频程",
             "3 octaves high"},
            {{BandSpacing::thirdOctave, {{Band{3}, 6}}},
             {{Band{3}, Direction::cut}},
             "频段对了，方向反了",
             "right band, wrong direction"},
            {{BandSpacing::thirdOctave, {{Band{3}, -2}}},
             {{Band{4}, Direction::boost}},
             "高了三分之一倍频程，方向也反了",
             "one third-octave high, and the wrong direction"},
            {{BandSpacing::thirdOctave, {{Band{-9}, 6}, {Band{3}, -3}}},
             {{Band{-8}, Direction::boost}, {Band{3}, Direction::boost}},
             "125 Hz：高了三分之一倍频程；2 kHz：频段对了，方向反了",
             "125 Hz: one third-octave high; 2 kHz: right band, wrong direction"},
            {{BandSpacing::thirdOctave, {{Band{-9}, 6}, {Band{3}, -3}}},
             {{Band{-9}, Direction::boost}, {Band{3}, Direction::cut}},
             "",
             ""},
        };
        // The language is set before each call because howFarOff words its text in the current
        // one; the last case, answered right in both bands, must give empty text.
        for (const auto& c : cases) {
            const auto verdict = ear::EQScoring::score(c.change, c.answers);
            Localization::instance()->setLanguage(QStringLiteral("zh"));
            QCOMPARE(EQWords::howFarOff(verdict), QString::fromUtf8(c.zh));
            Localization::instance()->setLanguage(QStringLiteral("en"));
            QCOMPARE(EQWords::howFarOff(verdict), QString::fromUtf8(c.en));
        }
    }

    void optionsAreSpokenAsBandAndDirection() {
        const struct {
            const char* id;
            const char* zh;
            const char* en;
        } cases[] = {
            {"2000+", "2 kHz 提升", "2 kilohertz boost"},
            {"31.5-", "31.5 Hz 衰减", "31.5 hertz cut"},
            {"125+/2000-", "125 Hz 提升， 2 kHz 衰减", "125 hertz boost, 2 kilohertz cut"},
            {"12500-/250+", "12.5 kHz 衰减， 250 Hz 提升", "12.5 kilohertz cut, 250 hertz boost"},
            {"major", "", ""},
        };
        for (const auto& c : cases) {
            const QString spoken = EQWords::spokenAnswer(c.id);
            QCOMPARE(spoken, QString::fromUtf8(c.zh));
            // The English comes only from translating the Chinese spoken text, so Hz and kHz must
            // map to hertz and kilohertz in the table.
            QCOMPARE(translateToEnglish(spoken), QString::fromUtf8(c.en));
        }
    }

    // A round of two third-octave bands answered wrong each time: the reveal says how far off,
    // and the review scores each question and the round.
    void aRoundOfPairsIsRevealedAndScored() {
        auto h = harness();
        QVERIFY(h);
        h->startRound(QStringLiteral("practice"), levelsCard, QStringLiteral("level-18"));
        const int count = h->flow().questionCount();
        // Level 18 rounds have ten questions.
        QCOMPARE(count, 10);
        int sixths = 0;
        for (int i = 0; i < count; ++i) {
            // Both the plain and the changed part are played before an answer is taken.
            QVERIFY(h->hearBothParts());
            const ear::Question question = *h->flow().state().currentQuestion();
            QVERIFY(question.bands && question.bands->size() == 2);
            const QString wrong = h->wrongAnswer();
            h->model->answer(wrong);
            const auto verdict = ear::EQQuestion::judge(question, wrong.toStdString());
            QVERIFY(verdict && !verdict->correct());
            // Credit is counted in sixths; the total shows sixths / 6, e.g. 25 sixths → "4.2" with
            // one decimal, 24 → "4" with none.
            sixths += verdict->sixths;
            const QString off = EQWords::howFarOff(*verdict);
            QVERIFY(!off.isEmpty());
            QVERIFY2(h->model->verdict().contains(off), qPrintable(h->model->verdict()));
            h->model->nextQuestion();
        }
        QCOMPARE(h->phase(), QStringLiteral("ended"));
        RoundReview& review = *h->model->review();
        QVERIFY(review.hasPoints());
        // 100 possible points over ten questions; every answer here is wrong, so each row stays
        // under 10.
        QCOMPARE(review.pointsPossible(), 100);
        QCOMPARE(review.pointsTotal(), QString::number(sixths / 6.0, 'f', sixths % 6 == 0 ? 0 : 1));
        const QVariantList rows = review.rows();
        QCOMPARE(rows.size(), count);
        for (const QVariant& row : rows) {
            const QVariantMap map = row.toMap();
            QVERIFY(!map.value(QStringLiteral("points")).toString().isEmpty());
            QVERIFY(map.value(QStringLiteral("points")).toDouble() < 10.0);
            QVERIFY(!map.value(QStringLiteral("off")).toString().isEmpty());
        }
        // The review follows the language.
        Localization::instance()->setLanguage(QStringLiteral("en"));
        const QString offInEnglish = review.rows().first().toMap().value(QStringLiteral("off")).toString();
        QVERIFY(!offInEnglish.isEmpty());
        // Only the U+4E00–9FFF block is searched for Chinese in the English reveal.
        QVERIFY2(!offInEnglish.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
                 qPrintable(offInEnglish));
    }

    void theChoiceIsRememberedAndTheMusicPreparedWithUnreadableFilesNamed() {
        QTemporaryDir folder;
        QVERIFY(writeWav(folder.filePath(QStringLiteral("tune.wav")), 14.0));
        QFile broken(folder.filePath(QStringLiteral("broken.flac")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is no sound file");
        broken.close();

        EQMaterialChoice material;
        QCOMPARE(material.kind(), QStringLiteral("texture"));
        material.setKind(QStringLiteral("music"));
        material.setPath(folder.path());
        // Preparing starts in the background and reports preparing() at once.
        material.prepare(7, 3);
        QVERIFY(material.preparing());
        material.waitUntilPrepared();
        // After the wait, preparing() is polled with QTRY, letting queued events clear the flag.
        QTRY_VERIFY(!material.preparing());
        QCOMPARE(material.status(), QStringLiteral("音乐片段已准备好。"));
        // The unreadable file is named while the readable tune is used.
        QCOMPARE(material.skippedFiles(), QStringList{QStringLiteral("broken.flac")});

        // Questions that name bands play on the excerpts, plain and changed alike long; others
        // and the texture go to the renderer given.
        const Renderer inner = [](const ear::Question&, bool, int) { return ear::SampleBuffer(3, 0.5f); };
        const Renderer renderer = material.renderer(inner);
        const ear::Question q = bandQuestion();
        const ear::SampleBuffer plain = renderer(q, true, ear::MusicDSP::outputSampleRate);
        const ear::SampleBuffer changed = renderer(q, false, ear::MusicDSP::outputSampleRate);
        // Excerpts run 10 to 14 seconds at 44100 Hz; the tune is 14 seconds long.
        QVERIFY(plain.size() >= 10u * 44100u && plain.size() <= 14u * 44100u);
        QCOMPARE(changed.size(), plain.size());
        QVERIFY(plain != changed);
        // The same pair as the core makes it, whichever part is asked first.
        QCOMPARE(renderer(q, true, ear::MusicDSP::outputSampleRate), plain);
        ear::Question turned = q;
        (*turned.bands)[0].gain = -6.0;
        const ear::SampleBuffer turnedChanged = renderer(turned, false, ear::MusicDSP::outputSampleRate);
        // Turning the first band's gain to −6 dB changes the changed part but not its length.
        QVERIFY(turnedChanged != changed);
        QCOMPARE(turnedChanged.size(), plain.size());
        ear::Question other = q;
        other.bands.reset();
        // A question without bands goes straight to the inner renderer.
        QCOMPARE(renderer(other, true, ear::MusicDSP::outputSampleRate), ear::SampleBuffer(3, 0.5f));

        // Remembered for the next start.
        EQMaterialChoice again;
        // A fresh choice reads back the kind and path saved by the first.
        QCOMPARE(again.kind(), QStringLiteral("music"));
        QCOMPARE(again.path(), folder.path());

        // Nothing readable: said so, and the texture plays.
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("tune.wav"))));
        material.prepare(8, 3);
        material.waitUntilPrepared();
        QTRY_VERIFY(!material.preparing());
        // With only the unreadable file left, the status says so and band questions fall back to
        // the inner renderer.
        QCOMPARE(material.status(), QStringLiteral("所选位置没有可以读取的音乐，将使用内置乐器纹理。"));
        QCOMPARE(material.skippedFiles(), QStringList{QStringLiteral("broken.flac")});
        QCOMPARE(renderer(q, true, ear::MusicDSP::outputSampleRate), ear::SampleBuffer(3, 0.5f));

        // Pink noise needs no preparation.
        material.setKind(QStringLiteral("pinkNoise"));
        const ear::SampleBuffer noise = renderer(q, true, ear::MusicDSP::outputSampleRate);
        // Pink noise is 3 s at 44100 Hz and needs no prepare call.
        QCOMPARE(noise.size(), std::size_t{3 * 44100});
        material.setKind(QStringLiteral("texture"));
        // Switching back to texture sends everything to the inner renderer again.
        QCOMPARE(renderer(q, true, ear::MusicDSP::outputSampleRate), ear::SampleBuffer(3, 0.5f));
    }
};

HARKWELL_MODEL_TEST_MAIN(EQLevelsModelTests)
#include "EQLevelsModelTests.moc"
