// SPDX-License-Identifier: MIT
#include "TranslationTable.hpp"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace harkwell {
namespace {

struct Table {
    std::vector<TranslationPair> pairs;
    std::size_t fragmentCount = 0;
    QHash<QString, QString> byChinese;
};

// The pairs live in TranslationTable.json, compiled into the program as a resource, so that a
// wording is changed in one place and the code holds no table. "wholeTexts" are looked up
// whole, including texts with places ("%1") that fillIn() in Localization.hpp fills in after
// translation; "fragments" are also replaced inside longer texts, in their order: a longer
// key before any key it contains.
constexpr auto tablePath = ":/qt/qml/Harkwell/Model/TranslationTable.json";

std::vector<TranslationPair> pairsOf(const QJsonArray& rows) {
    std::vector<TranslationPair> pairs;
    pairs.reserve(static_cast<std::size_t>(rows.size()));
    for (const QJsonValue& row : rows) {
        const QJsonArray pair = row.toArray();
        pairs.push_back({pair.at(0).toString(), pair.at(1).toString()});
    }
    return pairs;
}

// Built once, on the first call that needs it; C++ guarantees the one-time initialisation.
const Table& table() {
    static const Table instance = [] {
        Table built;
        QFile file(QString::fromLatin1(tablePath));
        QJsonParseError error{};
        const QJsonObject sections = file.open(QIODevice::ReadOnly)
                                         ? QJsonDocument::fromJson(file.readAll(), &error).object()
                                         : QJsonObject();
        // Only a broken build gets here; the program then shows its Chinese texts.
        if (sections.isEmpty()) {
            qCritical("harkwell: the translation table %s cannot be read: %s", tablePath,
                      qPrintable(file.isOpen() ? error.errorString() : file.errorString()));
        }
        built.pairs = pairsOf(sections.value(u"wholeTexts"_s).toArray());
        const std::vector<TranslationPair> fragments = pairsOf(sections.value(u"fragments"_s).toArray());
        built.fragmentCount = fragments.size();
        built.pairs.insert(built.pairs.end(), fragments.begin(), fragments.end());
        built.byChinese.reserve(static_cast<qsizetype>(built.pairs.size()));
        for (const auto& pair : built.pairs) built.byChinese.insert(pair.chinese, pair.english);
        return built;
    }();
    return instance;
}

// The pairs added at run time, with the lock that guards them.
struct AddedTexts {
    std::mutex mutex;
    QHash<QString, QString> byChinese;
};

AddedTexts& addedTexts() {
    static AddedTexts instance;
    return instance;
}

const QRegularExpression& degreePattern() {
    static const QRegularExpression pattern(u"第\\s*(\\d+)\\s*级"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

}  // namespace

std::span<const TranslationPair> translationTable() { return table().pairs; }

std::span<const TranslationPair> fragmentPairs() {
    const Table& built = table();
    return std::span<const TranslationPair>(built.pairs).last(built.fragmentCount);
}

void addTranslations(std::span<const TranslationPair> pairs) {
    const auto& own = table().byChinese;
    AddedTexts& added = addedTexts();
    std::lock_guard lock(added.mutex);
    for (const auto& pair : pairs) {
        if (!own.contains(pair.chinese) && !added.byChinese.contains(pair.chinese))
            added.byChinese.insert(pair.chinese, pair.english);
    }
}

QString translateToEnglish(const QString& text) {
    const auto& lookup = table();
    if (const auto found = lookup.byChinese.constFind(text); found != lookup.byChinese.cend()) {
        return found.value();
    }
    {
        AddedTexts& added = addedTexts();
        std::lock_guard lock(added.mutex);
        if (const auto found = added.byChinese.constFind(text); found != added.byChinese.cend()) {
            return found.value();
        }
    }
    QString result = text;
    for (const auto& fragment : fragmentPairs()) result.replace(fragment.chinese, fragment.english);
    result.replace(degreePattern(), u"Degree \\1"_s);
    return result;
}

}  // namespace harkwell
