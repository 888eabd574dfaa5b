// SPDX-License-Identifier: MIT
// The shipped question bank read in English: every text it shows must come out of the
// translation without a Chinese character left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

#include "EarTrainingCore/Catalog.hpp"
#include "Localization.hpp"

namespace {

struct DisplayedText {
    std::string where;
    std::string text;
};

// Everything of the bank that a screen shows through localized().
std::vector<DisplayedText> displayedTexts(const ear::Catalog& catalog) {
    std::vector<DisplayedText> texts;
    for (const auto& entry : catalog.categories) {
        for (const std::string* text : {&entry.title, &entry.description, &entry.meta}) {
            texts.push_back({"category " + entry.id, *text});
        }
    }
    for (const auto& [category, filters] : catalog.filters) {
        for (const auto& filter : filters)
            texts.push_back({"filter " + category + "/" + filter.id, filter.label});
    }
    for (const auto& question : catalog.allQuestions()) {
        for (const std::string* text :
             {&question.hint, &question.label, &question.referenceDisplay, &question.answerDisplay}) {
            texts.push_back({"question " + question.id, *text});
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
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

QString english(const std::string& text) { return harkwell::localized(QString::fromStdString(text)); }

class ShippedCatalogInEnglish : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QCoreApplication::setOrganizationName(QStringLiteral("HarkwellTests"));
        QCoreApplication::setApplicationName(QStringLiteral("CatalogEnglishTests"));
        catalog_ = new ear::Catalog(ear::Catalog::load());
    }
    static void TearDownTestSuite() {
        delete catalog_;
        catalog_ = nullptr;
        QSettings().remove(QString::fromLatin1(harkwell::languageSettingsKey));
    }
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
    ASSERT_GT(texts.size(), 1000u);
    std::size_t translated = 0;
    for (const DisplayedText& shown : texts) {
        const QString result = english(shown.text);
        EXPECT_FALSE(hasChinese(result))
            << shown.where << ": \"" << shown.text << "\" reads \"" << result.toStdString() << "\"";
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

// A few texts of each kind, as the English reader sees them.
TEST_F(ShippedCatalogInEnglish, TypicalTextsReadNaturally) {
    // allQuestions() builds a new list, so the questions are copied out of it.
    const auto question = [&](const std::string& id) -> ear::Question {
        for (const auto& q : catalog().allQuestions()) {
            if (q.id == id) return q;
        }
        throw std::runtime_error("no question " + id);
    };
    struct Case {
        std::string chinese;
        const char* expected;
    };
    const ear::Question degree = question("single-a-minor-3");
    const ear::Question triad = question("triad-d-minor");
    const ear::Question inversion = question("extended-c-dom7-third-inversion");
    const ear::Question progression = question("progression-c-major-i-iv-v-i");
    const ear::Question band = question("eq-s5-1000-plus9");
    const std::vector<Case> cases{
        {degree.hint, "A Natural Minor · Tonic A → Target Note"},
        {degree.label, "A Natural Minor · Degree 3 · C"},
        {degree.answerDisplay, "Degree 3 · C"},
        {triad.label, "Root D · Minor Triad · Dm"},
        {triad.hint, "Listen to the root, then the full chord"},
        {inversion.label, "C7 · Third Inversion · Bass B♭"},
        {inversion.options.back().label, "Third Inversion (Seventh Chords)"},
        {progression.hint, "Listen to the tonic, then the progression"},
        {progression.referenceDisplay, "C Major · Tonic C"},
        {band.answerDisplay, "1 kHz · Boost 9 dB"},
        {band.referenceDisplay, "Original Audio"},
        {catalog().categories.at(3).meta, "9 / 11 / 13 · Root to Third Inversion"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(english(c.chinese).toStdString(), c.expected) << c.chinese;
    }
}

}  // namespace
