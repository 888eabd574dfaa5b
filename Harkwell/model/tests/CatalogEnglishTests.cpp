// SPDX-License-Identifier: MIT
// The shipped question bank read in English: every text it shows must come out of the
// translation without a Chinese character left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QString>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "Localization.hpp"

namespace {

struct DisplayedText {
    // The parts are joined by single spaces; these strings are the keys
    // CatalogEnglishExamples.json uses to name a text.
    std::string where;  // "question <id> <field>", "question <id> option <id>", "category <id> <field>"…
    std::string text;
};

// Everything of the bank that a screen shows through localized().
std::vector<DisplayedText> displayedTexts(const ear::Catalog& catalog) {
    using Field = std::pair<const char*, const std::string*>;
    // Texts go in category, filter, question order; TypicalTextsReadNaturally matches them by
    // their place string, not by position.
    std::vector<DisplayedText> texts;
    for (const auto& entry : catalog.categories) {
        for (const auto& [field, text] :
             {Field{"title", &entry.title}, Field{"description", &entry.description},
              Field{"meta", &entry.meta}}) {
            // Three entries per category: its title, description and meta, each named by the
            // category id.
            texts.push_back({"category " + entry.id + " " + field, *text});
        }
    }
    for (const auto& [category, filters] : catalog.filters) {
        for (const auto& filter : filters)
            texts.push_back({"filter " + category + "/" + filter.id, filter.label});
    }
    // Every question gives four field texts plus one text per option label.
    for (const auto& question : catalog.allQuestions()) {
        for (const auto& [field, text] : {Field{"hint", &question.hint}, Field{"label", &question.label},
                                          Field{"referenceDisplay", &question.referenceDisplay},
                                          Field{"answerDisplay", &question.answerDisplay}}) {
            texts.push_back({"question " + question.id + " " + field, *text});
        }
        for (const auto& option : question.options) {
            texts.push_back({"question " + question.id + " option " + option.id, option.label});
        }
    }
    return texts;
}

// CJK ideographs, CJK punctuation and full-width forms (，。（）：).
bool hasChinese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Ranges: U+3000–303F holds CJK symbols and punctuation (。 is U+3002), U+3400–9FFF the
        // common ideographs, and U+FF00–FFEF the full-width forms (， is U+FF0C).
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// The result follows the current language: under English it is translated, under Chinese the tests
// expect the text unchanged.
QString english(const std::string& text) { return harkwell::localized(QString::fromStdString(text)); }

class ShippedCatalogInEnglish : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The organization and application names fix where QSettings keeps the chosen language, so
        // the run stays apart from real settings.
        QCoreApplication::setOrganizationName(QStringLiteral("HarkwellTests"));
        QCoreApplication::setApplicationName(QStringLiteral("CatalogEnglishTests"));
        // Loaded once for the whole suite and held through a static pointer; TearDownTestSuite
        // frees it.
        catalog_ = new ear::Catalog(ear::Catalog::load());
    }
    static void TearDownTestSuite() {
        delete catalog_;
        catalog_ = nullptr;
        // Removes the saved language so the run leaves no setting behind.
        QSettings().remove(QString::fromLatin1(harkwell::languageSettingsKey));
    }
    // Each test starts in English; the Chinese test switches for itself.
    void SetUp() override { setLanguage("en"); }

    static void setLanguage(const char* language) {
        harkwell::Localization::instance()->setLanguage(QString::fromLatin1(language));
    }
    static const ear::Catalog& catalog() { return *catalog_; }

private:
    static inline ear::Catalog* catalog_ = nullptr;
};

TEST_F(ShippedCatalogInEnglish, NoDisplayedTextKeepsAChineseCharacter) {
    const std::vector<DisplayedText> texts = displayedTexts(catalog());
    // More than 1000 texts guards against an empty or half-loaded catalog letting the loop pass
    // with nothing checked.
    ASSERT_GT(texts.size(), 1000u);
    std::size_t translated = 0;
    for (const DisplayedText& shown : texts) {
        const QString result = english(shown.text);
        EXPECT_FALSE(hasChinese(result))
            << shown.where << ": \"" << shown.text << "\" reads \"" << result.toStdString() << "\"";
        // A translation to blank text would pass hasChinese, so emptiness is checked on its own.
        EXPECT_FALSE(result.trimmed().isEmpty()) << shown.where;
        if (hasChinese(QString::fromStdString(shown.text))) ++translated;
    }
    // The bank really is written in Chinese; English comes from the translation alone.
    EXPECT_GT(translated, texts.size() / 2);
}

TEST_F(ShippedCatalogInEnglish, ChineseIsShownUnchangedWhenEnglishIsNotChosen) {
    setLanguage("zh");
    for (const DisplayedText& shown : displayedTexts(catalog())) {
        EXPECT_EQ(english(shown.text).toStdString(), shown.text) << shown.where;
    }
}

// A few texts of each kind, as the English reader sees them: CatalogEnglishExamples.json names
// each by its place in displayedTexts() and gives its English.
TEST_F(ShippedCatalogInEnglish, TypicalTextsReadNaturally) {
    QFile file(QStringLiteral(HARKWELL_CATALOG_ENGLISH_EXAMPLES));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << HARKWELL_CATALOG_ENGLISH_EXAMPLES;
    const QJsonObject examples = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(examples.isEmpty()) << HARKWELL_CATALOG_ENGLISH_EXAMPLES;
    const QStringList places = examples.keys();
    // unmet starts with every example key and loses each one a text is found at; whatever remains
    // names a place the catalog no longer shows.
    std::set<QString> unmet(places.begin(), places.end());
    for (const DisplayedText& shown : displayedTexts(catalog())) {
        const QString where = QString::fromStdString(shown.where);
        if (!examples.contains(where)) continue;
        EXPECT_EQ(english(shown.text).toStdString(), examples.value(where).toString().toStdString())
            << shown.where << ": " << shown.text;
        unmet.erase(where);
    }
    for (const QString& where : unmet) ADD_FAILURE() << "the bank shows nothing at " << where.toStdString();
}

}  // namespace
