// SPDX-License-Identifier: MIT
// The interface font as the program sets it up: Latin text, digits, ’ and the accidentals keep
// their natural width in both languages, and Chinese still comes from the CJK face.
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include "AppSetup.hpp"

namespace {

// The sizes and weights the screens use, from the caption to the large title.
struct Style {
    const char* name;
    int pixelSize;
    QFont::Weight weight;
};
constexpr Style kStyles[] = {
    {"caption", 12, QFont::Normal},  {"subheadline", 13, QFont::Normal}, {"body", 14, QFont::Normal},
    {"button", 15, QFont::DemiBold}, {"title3", 17, QFont::Medium},      {"large title", 28, QFont::Bold},
};

QFont interfaceFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The family of the face that draws the character at `index` of `text`.
QString faceAt(const QFont& font, const QString& text, int index) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

bool isHan(QChar c) { return c.script() == QChar::Script_Han; }

// The widest run of blank columns between the first and the last inked column of `text`
// drawn in `font`, in pixels: a full-width glyph among Latin letters shows as a wide gap.
int widestInnerGap(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    QImage image(int(metrics.horizontalAdvance(text)) + 2 * font.pixelSize(), int(metrics.height()) + 4,
                 QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(font.pixelSize(), metrics.ascent() + 2), text);
    }
    int widest = 0, gap = 0;
    bool inked = false;
    for (int x = 0; x < image.width(); ++x) {
        bool column = false;
        for (int y = 0; y < image.height() && !column; ++y) column = qGray(image.pixel(x, y)) < 160;
        if (column) {
            if (inked) widest = std::max(widest, gap);
            inked = true;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return widest;
}

}  // namespace

class InterfaceFontTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { harkwell::configureApplication(); }

    // Each text beside its plain-ASCII spelling. A full-width ♯, ♭ or ’ is a whole em wide,
    // about 0.4 em more than the ASCII character; a quarter em leaves room for a face whose
    // symbol is a little wider than its '#', and none for a full-width one.
    void symbolsKeepTheirNaturalWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ascii");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        const QList<std::pair<QString, QString>> pairs = {
            {QStringLiteral("F♯"), QStringLiteral("F#")},
            {QStringLiteral("B♭"), QStringLiteral("Bb")},
            {QStringLiteral("Time’s Up"), QStringLiteral("Time's Up")},
            {QStringLiteral("F♯ Major"), QStringLiteral("F# Major")},
            {QStringLiteral("根音 F♯"), QStringLiteral("根音 F#")},
            {QStringLiteral("A♭ 大三和弦 · 原位 · 最低音 A♭"),
             QStringLiteral("Ab 大三和弦 · 原位 · 最低音 Ab")},
        };
        for (const Style& style : kStyles) {
            for (const auto& [text, ascii] : pairs) {
                QTest::addRow("%s, %s", qPrintable(text), style.name)
                    << text << ascii << style.pixelSize << int(style.weight);
            }
        }
    }

    void symbolsKeepTheirNaturalWidth() {
        QFETCH(QString, text);
        QFETCH(QString, ascii);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        const QFont font = interfaceFont(pixelSize, QFont::Weight(weight));
        const QFontMetricsF metrics(font);
        const qreal em = pixelSize;
        const auto isSymbol = [](QChar c) { return c.unicode() > 0x7f && !isHan(c) && c != u'·'; };
        const auto symbols = std::count_if(text.cbegin(), text.cend(), isSymbol);
        const qreal width = metrics.horizontalAdvance(text);
        const qreal asciiWidth = metrics.horizontalAdvance(ascii);
        QVERIFY2(width <= asciiWidth + symbols * em / 4,
                 qPrintable(QStringLiteral("%1 is %2 px wide, %3 %4 px")
                                .arg(text)
                                .arg(width)
                                .arg(ascii)
                                .arg(asciiWidth)));
    }

    // Which face draws each character: Latin letters and digits from Noto Sans, the
    // apostrophe and the accidentals from a Latin or symbol face, never from the CJK one, and
    // Han characters and full-width punctuation from Noto Sans CJK SC.
    void eachCharacterComesFromItsFace_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("English title") << QStringLiteral("Time’s Up");
        QTest::addRow("English chord") << QStringLiteral("F♯ Major · B♭7 · 1 / 10");
        QTest::addRow("Chinese key") << QStringLiteral("F♯ 大调 · 主音 F♯ → 目标单音");
        QTest::addRow("Chinese chord") << QStringLiteral("A♭ 大三和弦 · 第一转位 · 最低音 C");
        QTest::addRow("Chinese status") << QStringLiteral("三和弦听辨 · 1 / 10 · 限时");
        QTest::addRow("Chinese punctuation")
            << QStringLiteral("揭晓后留八秒再自动继续；重听时会等声音播放完。（第一转位）：听对了吗？好、");
    }

    void eachCharacterComesFromItsFace() {
        QFETCH(QString, text);
        for (const Style& style : kStyles) {
            const QFont font = interfaceFont(style.pixelSize, style.weight);
            for (int i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (c.isSpace() || c == u'·' || c == u'→' || c == u'/') continue;
                const QString face = faceAt(font, text, i);
                const QString where = QStringLiteral("'%1' in \"%2\" (%3) comes from %4")
                                          .arg(c)
                                          .arg(text, QLatin1String(style.name), face);
                const bool fullWidth = (c.unicode() >= 0x3000 && c.unicode() <= 0x303f) ||
                                       (c.unicode() >= 0xff00 && c.unicode() <= 0xffef);
                if (isHan(c) || fullWidth) {
                    QVERIFY2(face == QLatin1String("Noto Sans CJK SC"), qPrintable(where));
                } else if (c.isLetterOrNumber()) {
                    QVERIFY2(face == QLatin1String("Noto Sans"), qPrintable(where));
                } else {
                    QVERIFY2(!face.isEmpty() && !face.contains(QLatin1String("CJK")), qPrintable(where));
                }
            }
        }
    }

    // The same as drawn: no blank wider than the ASCII spelling's widest blank, bar a few
    // pixels of difference between the faces' side bearings.
    void drawnWithoutGaps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ascii");
        QTest::addRow("apostrophe") << QStringLiteral("Time’s") << QStringLiteral("Time's");
        QTest::addRow("sharp") << QStringLiteral("F♯m") << QStringLiteral("F#m");
        QTest::addRow("flat") << QStringLiteral("B♭7") << QStringLiteral("Bb7");
    }

    void drawnWithoutGaps() {
        QFETCH(QString, text);
        QFETCH(QString, ascii);
        const QFont font = interfaceFont(28, QFont::Normal);
        const int gap = widestInnerGap(font, text);
        const int asciiGap = widestInnerGap(font, ascii);
        QVERIFY2(gap <= asciiGap + font.pixelSize() / 8,
                 qPrintable(QStringLiteral("widest blank in %1: %2 px, in %3: %4 px")
                                .arg(text)
                                .arg(gap)
                                .arg(ascii)
                                .arg(asciiGap)));
    }
};

QTEST_MAIN(InterfaceFontTests)

#include "InterfaceFontTests.moc"
