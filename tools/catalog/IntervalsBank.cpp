// SPDX-License-Identifier: MIT
// Every interval from the minor second to the octave, and as an advanced set the compound ones
// up to the double octave, on twelve roots in three octaves, heard three ways: both notes
// together (a two-note chord), or one after the other upwards or downwards (a sequence of
// two one-note chords). Like the interval drills musicians know, nothing sounds before the
// interval: its first or lower note is the point of reference, so the questions carry no
// reference notes.
#include "IntervalsBank.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Pitch.hpp"

namespace catalog {

namespace {

struct Interval {
    int semitones;
    const char* id;
    const char* zh;
    const char* en;
    const char* family;  // the family filter that holds it; compound ones have none
};

// "the tritone" is a family of its own; the octave goes with the fourths and fifths.
constexpr std::array<Interval, 12> simpleIntervals{{
    {1, "min2", "小二度", "Minor 2nd", "seconds-thirds"},
    {2, "maj2", "大二度", "Major 2nd", "seconds-thirds"},
    {3, "min3", "小三度", "Minor 3rd", "seconds-thirds"},
    {4, "maj3", "大三度", "Major 3rd", "seconds-thirds"},
    {5, "p4", "纯四度", "Perfect 4th", "fourths-fifths-octave"},
    {6, "tritone", "三全音", "Tritone", "tritone"},
    {7, "p5", "纯五度", "Perfect 5th", "fourths-fifths-octave"},
    {8, "min6", "小六度", "Minor 6th", "sixths-sevenths"},
    {9, "maj6", "大六度", "Major 6th", "sixths-sevenths"},
    {10, "min7", "小七度", "Minor 7th", "sixths-sevenths"},
    {11, "maj7", "大七度", "Major 7th", "sixths-sevenths"},
    {12, "p8", "纯八度", "Perfect Octave", "fourths-fifths-octave"},
}};

constexpr std::array<Interval, 12> compoundIntervals{{
    {13, "min9", "小九度", "Minor 9th", ""},
    {14, "maj9", "大九度", "Major 9th", ""},
    {15, "min10", "小十度", "Minor 10th", ""},
    {16, "maj10", "大十度", "Major 10th", ""},
    {17, "p11", "纯十一度", "Perfect 11th", ""},
    {18, "aug11", "增十一度", "Augmented 11th", ""},
    {19, "p12", "纯十二度", "Perfect 12th", ""},
    {20, "min13", "小十三度", "Minor 13th", ""},
    {21, "maj13", "大十三度", "Major 13th", ""},
    {22, "min14", "小十四度", "Minor 14th", ""},
    {23, "maj14", "大十四度", "Major 14th", ""},
    {24, "p15", "纯十五度", "Double Octave", ""},
}};

struct Direction {
    const char* id;
    const char* zh;
    const char* en;
    const char* hintZh;
    const char* hintEn;
};

constexpr std::array<Direction, 3> directions{{
    {"harmonic", "和声音程", "Harmonic", "两个音同时响起：是什么音程？",
     "Two notes together: which interval?"},
    {"ascending", "旋律音程 · 上行", "Melodic, Ascending", "两个音先后响起，由低到高：是什么音程？",
     "Two notes in turn, low to high: which interval?"},
    {"descending", "旋律音程 · 下行", "Melodic, Descending", "两个音先后响起，由高到低：是什么音程？",
     "Two notes in turn, high to low: which interval?"},
}};

// The lowest C of each register the roots lie in: C3, C4, C5. With the double octave on top,
// the highest note is B5 + 24 = B7 (107), still on the piano.
constexpr std::array<int, 3> registerStarts{48, 60, 72};

Json text(const std::string& zh, const std::string& en) { return Json{{"zh", zh}, {"en", en}}; }

// "C4", "F♯3": the usual spelling of each pitch class and the octave of scientific pitch.
std::string noteName(int midi) {
    static const std::vector<SpelledNote> names = chromaticRoots();
    return names[static_cast<std::size_t>(midi % 12)].name() + std::to_string(midi / 12 - 1);
}

std::string noteSlug(int midi) {
    static const std::vector<SpelledNote> names = chromaticRoots();
    return names[static_cast<std::size_t>(midi % 12)].slug() + std::to_string(midi / 12 - 1);
}

template <std::size_t N>
Json options(const std::array<Interval, N>& intervals) {
    Json list = Json::array();
    for (const Interval& interval : intervals) {
        list.push_back(Json{{"id", interval.id}, {"label", text(interval.zh, interval.en)}});
    }
    return list;
}

struct Built {
    Json json;
    std::string direction;
    std::string family;
    bool compound = false;
};

template <std::size_t N>
void addQuestions(std::vector<Built>& questions, const std::array<Interval, N>& intervals, bool compound) {
    const Json choices = options(intervals);
    for (const Direction& direction : directions) {
        for (const Interval& interval : intervals) {
            for (int start : registerStarts) {
                for (int root = start; root < start + 12; ++root) {
                    const int top = root + interval.semitones;
                    const std::string way = direction.id;
                    Json q = Json::object();
                    q["id"] = way + "-" + interval.id + "-" + noteSlug(root);
                    // How it sounds decides the category: two notes at once, or two one-note chords.
                    q["category"] = way == "harmonic" ? "triad" : "progression";
                    q["root"] = root;
                    q["type"] = interval.id;
                    q["task"] = way;
                    q["intervals"] = {interval.semitones};
                    std::string shown;
                    if (way == "harmonic") {
                        q["notes"] = {root, top};
                        shown = noteName(root) + " + " + noteName(top);
                    } else if (way == "ascending") {
                        q["chords"] = {{root}, {top}};
                        shown = noteName(root) + " → " + noteName(top);
                    } else {
                        q["chords"] = {{top}, {root}};
                        shown = noteName(top) + " → " + noteName(root);
                    }
                    q["answer"] = interval.id;
                    // The simple intervals are the exercise's shared answers.
                    if (compound) q["options"] = choices;
                    q["hint"] = text(direction.hintZh, direction.hintEn);
                    q["label"] = text(std::string(interval.zh) + " · " + direction.zh,
                                      std::string(interval.en) + " · " + direction.en);
                    q["referenceDisplay"] = text("请听两个音", "Listen to both notes");
                    q["answerDisplay"] = text(shown, shown);
                    questions.push_back({std::move(q), way, interval.family, compound});
                }
            }
        }
    }
}

Json filter(const std::string& id, const std::string& zh, const std::string& en,
            const std::vector<Built>& questions, const std::function<bool(const Built&)>& admits) {
    Json ids = Json::array();
    for (const Built& question : questions) {
        if (admits(question)) ids.push_back(question.json["id"]);
    }
    return Json{{"id", id}, {"label", text(zh, en)}, {"questionIDs", std::move(ids)}};
}

}  // namespace

Json intervalsBank() {
    std::vector<Built> questions;
    addQuestions(questions, simpleIntervals, false);
    addQuestions(questions, compoundIntervals, true);

    const auto simple = [](const Built& q) { return !q.compound; };
    Json filters = Json::array();
    filters.push_back(filter("mixed", "随机混合", "Mixed", questions, simple));
    for (const Direction& direction : directions) {
        const std::string id = direction.id;
        filters.push_back(filter(id, direction.zh, direction.en, questions,
                                 [&](const Built& q) { return simple(q) && q.direction == id; }));
    }
    const struct {
        const char* id;
        const char* zh;
        const char* en;
    } families[] = {
        {"seconds-thirds", "二度与三度", "Seconds and Thirds"},
        {"fourths-fifths-octave", "四度、五度与八度", "Fourths, Fifths and the Octave"},
        {"sixths-sevenths", "六度与七度", "Sixths and Sevenths"},
        {"tritone", "三全音", "Tritone"},
    };
    for (const auto& family : families) {
        const std::string id = family.id;
        filters.push_back(filter(id, family.zh, family.en, questions,
                                 [&](const Built& q) { return simple(q) && q.family == id; }));
    }
    filters.push_back(filter("compound", "复合音程（进阶）", "Compound Intervals (Advanced)", questions,
                             [](const Built& q) { return q.compound; }));

    Json list = Json::array();
    for (Built& question : questions) list.push_back(std::move(question.json));

    Json exercise = Json::object();
    exercise["id"] = "intervals";
    exercise["title"] = text("音程听辨", "Intervals");
    exercise["description"] =
        text("两个音之间的距离：同时响起，或一先一后。",
             "The distance between two notes, sounded together or one after the other.");
    exercise["meta"] = text("小二度至纯八度 · 和声 / 上行 / 下行",
                            "Minor 2nd to Perfect Octave · harmonic / ascending / descending");
    exercise["filters"] = std::move(filters);
    exercise["options"] = options(simpleIntervals);
    exercise["questions"] = std::move(list);

    Json bank = Json::object();
    bank["format"] = "harkwell-bank";
    bank["formatVersion"] = 2;
    bank["id"] = "harkwell.intervals";
    bank["version"] = 2;
    bank["title"] = text("音程", "Intervals");
    bank["description"] = text("和声与旋律音程，十二个根音，三个音区。",
                               "Harmonic and melodic intervals on twelve roots in three registers.");
    bank["exercises"] = Json::array({std::move(exercise)});
    return bank;
}

std::string bankText(const Json& bank) {
    Json outline = bank;
    std::vector<std::string> lists;
    for (Json& exercise : outline["exercises"]) {
        std::string lines;
        for (const Json& question : exercise["questions"]) {
            lines += (lines.empty() ? "\n    " : ",\n    ") + question.dump();
        }
        lists.push_back(lines + "\n   ]");
        // A mark the outline cannot otherwise hold, replaced by the lines below.
        exercise["questions"] = "\u0001questions";
    }
    std::string text = outline.dump(1) + "\n";
    for (const std::string& list : lists) {
        const std::string mark = "\"\\u0001questions\"";
        const auto at = text.find(mark);
        text.replace(at, mark.size(), "[" + list);
    }
    return text;
}

}  // namespace catalog
