// SPDX-License-Identifier: MIT
// Test-tone frequencies against a 1 kHz reference, and EQ bands on an instrument texture.
#include "Banks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace catalog {

namespace {

// ISO 266 third-octave centres from 100 Hz to 10 kHz (nominal values).
constexpr std::array<int, 21> thirdOctaveCentres{100,  125,  160,  200,  250,  315,  400,
                                                 500,  630,  800,  1000, 1250, 1600, 2000,
                                                 2500, 3150, 4000, 5000, 6300, 8000, 10000};
// ISO octave centres inside the same range.
constexpr std::array<int, 7> octaveCentres{125, 250, 500, 1000, 2000, 4000, 8000};
// Played before every target as the reference; it is also one of the third-octave centres, so 1
// kHz can itself be an answer.
constexpr double referenceHz = 1000.0;
// Must not exceed the 21 centres, because toneQuestion subtracts it from their count as an
// unsigned size to find the last full window.
constexpr std::size_t frequencyOptionCount = 6;

// The same frequency is asked with different tone colours and lengths, so the ear learns
// the pitch rather than one particular tone.
struct ToneVariant {
    int color;
    double duration;
};
// A variant's index becomes the "-v1" to "-v3" suffix of the id and moves the answer two places
// along the six options.
constexpr std::array<ToneVariant, 3> toneVariants{{{0, 1.0}, {2, 1.4}, {4, 0.8}}};

constexpr std::array<std::uint32_t, 3> textureSeeds{5, 14, 27};
// Three boosts and three cuts of matching size, none zero, so each EQ question falls under exactly
// one of the boost and cut filters.
constexpr std::array<int, 6> bandGains{12, 9, 6, -6, -9, -12};

std::string hertzText(int hertz) {
    if (hertz < 1000) return std::to_string(hertz) + " Hz";
    std::string text = std::to_string(hertz / 1000);
    int rest = hertz % 1000;
    if (rest != 0) {
        // Adding 1000 keeps the remainder's leading zeros: 1250 has rest 250, "1250" becomes
        // "250", which is trimmed to "25", giving "1.25 kHz". A rest of 50 would keep "05".
        std::string decimals = std::to_string(1000 + rest).substr(1);
        while (decimals.back() == '0') decimals.pop_back();
        text += "." + decimals;
    }
    return text + " kHz";
}

// 低频 up to 315 Hz, 中频 400 Hz to 2.5 kHz, 高频 from 3.15 kHz.
std::string rangeName(int hertz) {
    // The bounds fall between the neighbouring centres 315/400 and 2500/3150, so each centre gets
    // exactly one name. The range filters match these exact strings.
    if (hertz <= 315) return "低频";
    if (hertz <= 2500) return "中频";
    return "高频";
}

std::string optionId(int hertz) { return "hz-" + std::to_string(hertz); }

Question toneQuestion(std::size_t index, std::size_t variantIndex) {
    const int hertz = thirdOctaveCentres[index];
    const ToneVariant& variant = toneVariants[variantIndex];
    Question question;
    question.id = "frequency-" + std::to_string(hertz) + "-v" + std::to_string(variantIndex + 1);
    question.category = "frequency";
    question.frequency = hertz;
    question.referenceFrequency = referenceHz;
    question.duration = variant.duration;
    question.color = variant.color;
    question.answer = optionId(hertz);
    // Six neighbouring bands; where the answer falls among them moves from variant to variant.
    const std::size_t position = (index + 2 * variantIndex) % frequencyOptionCount;
    // Clamping overrides position at both ends. For 10 kHz (index 20) in variant 1, position 4
    // asks for start 16, but the last full window starts at 15, so the answer lands sixth.
    // min(index, position) keeps low indices from going below zero.
    const std::size_t first =
        std::min(index - std::min(index, position), thirdOctaveCentres.size() - frequencyOptionCount);
    // The window always holds the answer, since first lies between index − 5 and index.
    for (std::size_t i = first; i < first + frequencyOptionCount; ++i) {
        question.options.push_back({optionId(thirdOctaveCentres[i]), hertzText(thirdOctaveCentres[i])});
    }
    question.hint = "先听 1 kHz 基准，再判断目标音的频率";
    question.label = rangeName(hertz) + " · " + hertzText(hertz);
    question.referenceDisplay = "对照基准 · 1 kHz";
    question.answerDisplay = hertzText(hertz);
    return question;
}

Question bandQuestion(std::uint32_t seed, int hertz, int gain) {
    const std::string change =
        std::string(gain > 0 ? "提升" : "削减") + " " + std::to_string(std::abs(gain)) + " dB";
    Question question;
    // For example, seed 5, 250 Hz and −6 dB give "eq-s5-250-minus6", so each seed, band and gain
    // triple gets a distinct id.
    question.id = "eq-s" + std::to_string(seed) + "-" + std::to_string(hertz) + "-" +
                  (gain > 0 ? "plus" : "minus") + std::to_string(std::abs(gain));
    question.category = "eq";
    question.frequency = hertz;
    question.seed = seed;
    question.gain = gain;
    question.answer = optionId(hertz);
    // The options are always all seven octave centres in ascending order; the answer is among them
    // because hertz comes from the same array.
    for (int band : octaveCentres) question.options.push_back({optionId(band), hertzText(band)});
    question.hint = "先听原始乐器纹理，再听 EQ 处理；判断改变的频段";
    question.label = rangeName(hertz) + " · " + hertzText(hertz) + " · " + change;
    question.referenceDisplay = "原始素材";
    question.answerDisplay = hertzText(hertz) + " · " + change;
    return question;
}

}  // namespace

Bank frequencyBank() {
    Bank bank{"frequency", {}, {}};
    // The outer loop runs over variants: 3 × 21 = 63 questions, with every centre in variant 1
    // coming before any in variant 2.
    for (std::size_t variant = 0; variant < toneVariants.size(); ++variant) {
        for (std::size_t index = 0; index < thirdOctaveCentres.size(); ++index) {
            bank.questions.push_back(toneQuestion(index, variant));
        }
    }
    bank.addMixedFilter();
    for (const char* range : {"低频", "中频", "高频"}) {
        const std::string name = range;
        const std::string id = name == "低频" ? "low" : name == "中频" ? "mid" : "high";
        // The lambda captures name by value because the loop's string ends with each iteration.
        // Every tone question sets frequency, so dereferencing it works for this bank.
        bank.addFilter(id, name, [name](const Question& q) {
            return rangeName(static_cast<int>(*q.frequency)) == name;
        });
    }
    return bank;
}

Bank eqBank() {
    Bank bank{"eq", {}, {}};
    for (std::uint32_t seed : textureSeeds) {
        for (int hertz : octaveCentres) {
            // 3 seeds × 7 bands × 6 gains = 126 questions.
            for (int gain : bandGains) bank.questions.push_back(bandQuestion(seed, hertz, gain));
        }
    }
    bank.addMixedFilter();
    bank.addFilter("boost", "提升", [](const Question& q) { return *q.gain > 0; });
    bank.addFilter("cut", "削减", [](const Question& q) { return *q.gain < 0; });
    return bank;
}

}  // namespace catalog
