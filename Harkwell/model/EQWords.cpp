// SPDX-License-Identifier: MIT
// Equalisation answers put into words.
#include "EQWords.hpp"

#include <QStringList>

#include "Localization.hpp"
#include "Utf8.hpp"
#include "EarTrainingCore/EQQuestion.hpp"

namespace harkwell::EQWords {

using ear::EQScoring::BandVerdict;
using ear::EQScoring::Direction;

// An ID that answersOf does not recognise yields an empty string. Each answer becomes its band
// label followed by the boost or cut word.
QString spokenAnswer(const std::string& optionID) {
    const auto answers = ear::EQQuestion::answersOf(optionID);
    if (!answers) return {};
    QStringList parts;
    for (const auto& answer : *answers) {
        parts << qs(ear::EQQuestion::frequencyLabel(answer.band)) + (answer.direction == Direction::boost
                                                                         ? QStringLiteral(" 提升")
                                                                         : QStringLiteral(" 衰减"));
    }
    // The blank after the comma lets the table turn the pair into "…boost, …cut".
    return parts.join(QStringLiteral("，") + QLatin1Char(' '));
}

namespace {

// "三分之一倍频程", "一个倍频程又三分之二", "2个倍频程": the error split into whole octaves
// and the third-octaves left over, already in the interface language.
QString distance(const BandVerdict& band) {
    // With 0 whole octaves, any thirds value other than 1 reads as two thirds. For example,
    // octaves 2 and thirds 1 select "%1个倍频程又三分之一" with count "2".
    const int octaves = band.wholeOctavesOff(), thirds = band.remainingThirdOctavesOff();
    if (octaves == 0)
        return localized(thirds == 1 ? QStringLiteral("三分之一倍频程") : QStringLiteral("三分之二倍频程"));
    const QString count = QString::number(octaves);
    if (thirds == 0) {
        return octaves == 1 ? localized(QStringLiteral("一个倍频程"))
                            : fillIn(localized(QStringLiteral("%1个倍频程")), {count});
    }
    if (octaves == 1) {
        return localized(thirds == 1 ? QStringLiteral("一个倍频程又三分之一")
                                     : QStringLiteral("一个倍频程又三分之二"));
    }
    return fillIn(localized(thirds == 1 ? QStringLiteral("%1个倍频程又三分之一")
                                        : QStringLiteral("%1个倍频程又三分之二")),
                  {count});
}

QString bandOff(const BandVerdict& band) {
    // Not exact but zero third-octaves away means only the direction was wrong.
    if (band.thirdOctavesOff == 0) return localized(QStringLiteral("频段对了，方向反了"));
    const QString off = fillIn(localized(band.high() ? QStringLiteral("高了%1") : QStringLiteral("低了%1")),
                               {distance(band)});
    // The direction note wraps the distance, and that note is added only when the band was also
    // misplaced.
    return band.wrongDirection ? fillIn(localized(QStringLiteral("%1，方向也反了")), {off}) : off;
}

}  // namespace

QString howFarOff(const ear::EQScoring::Verdict& verdict) {
    if (verdict.correct()) return {};
    QStringList parts;
    for (const BandVerdict& band : verdict.bands) {
        // Bands answered exactly, and bands the answer did not name, add nothing.
        if (band.exact() || !band.answer) continue;
        const QString words = bandOff(band);
        // With a single band the band label is left out. With more, each part is prefixed by the
        // truth band's label.
        parts << (verdict.bands.size() == 1
                      ? words
                      : fillIn(localized(QStringLiteral("%1：%2")),
                               {qs(ear::EQQuestion::frequencyLabel(band.truth.band)), words}));
    }
    // value(0) gives an empty string when no part was collected. Parts are joined through a
    // localized pattern, so English uses its own separator.
    QString joined = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i)
        joined = fillIn(localized(QStringLiteral("%1；%2")), {joined, parts[i]});
    return joined;
}

std::optional<ear::EQScoring::Verdict> verdictOn(const ear::Question& question,
                                                 const std::optional<std::string>& selected) {
    // An empty string counts as no selection.
    if (!selected || selected->empty()) return std::nullopt;
    return ear::EQQuestion::judge(question, *selected);
}

}  // namespace harkwell::EQWords
