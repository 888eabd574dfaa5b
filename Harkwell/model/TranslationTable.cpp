// SPDX-License-Identifier: MIT
#include "TranslationTable.hpp"

#include <QHash>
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

std::vector<TranslationPair> makeWholeTexts() {
    return {
        // Whole texts of the program and of the question bank's card and filter labels.
        {u"闻澜"_s, u"Harkwell"_s},
        {u"音乐听力训练"_s, u"Ear Training"_s},
        {u"闻澜 · 音乐听力训练"_s, u"Harkwell · Ear Training"_s},
        {u"设置"_s, u"Settings"_s},
        {u"← 返回类别"_s, u"← All Exercises"_s},
        {u"返回类别"_s, u"All Exercises"_s},
        {u"选择训练"_s, u"Choose an Exercise"_s},
        {u"先聆听，再选择。每轮最多 10 题。"_s, u"Listen, then choose. Up to 10 questions per round."_s},
        {u"单音听辨"_s, u"Single Notes"_s},
        {u"三和弦听辨"_s, u"Triads"_s},
        {u"七和弦听辨"_s, u"Seventh Chords"_s},
        {u"扩展和弦与转位"_s, u"Extensions & Inversions"_s},
        {u"和弦进行"_s, u"Chord Progressions"_s},
        {u"频率 / EQ"_s, u"Frequency / EQ"_s},
        {u"从主音出发，找到每个音的位置。"_s, u"Hear each note in relation to the tonic."_s},
        {u"感受明亮、柔和、紧张与悬念。"_s, u"Distinguish major, minor, augmented, and diminished triads."_s},
        {u"多一个音，多一层声音的色彩。"_s, u"Recognize the sound of common seventh chords."_s},
        {u"聆听丰富和声，辨认低音的位置。"_s, u"Recognize chord extensions and identify the bass note."_s},
        {u"跟随和声的方向，听懂流动与归属。"_s, u"Follow the motion of a chord progression."_s},
        {u"从低频的重量，到高频的空气感。"_s, u"Practice recognizing low, middle, and high frequencies."_s},
        {u"音名 / 级数"_s, u"Note Names / Scale Degrees"_s},
        {u"大三 / 小三 / 增三 / 减三"_s, u"Major / Minor / Augmented / Diminished"_s},
        {u"9 / 11 / 13 · 原位至第三转位"_s, u"9 / 11 / 13 · Root to Third Inversion"_s},
        {u"频率识别 · EQ 频段识别"_s, u"Frequency Recognition · EQ Bands"_s},
        {u"从哪个频段开始？"_s, u"Choose a Frequency Exercise"_s},
        {u"每道题先听参照，再听目标。揭晓后可以反复对照。"_s,
         u"Listen to the reference, then the target. Compare them again after the answer is revealed."_s},
        {u"EQ 频段识别"_s, u"EQ Band Recognition"_s},
        {u"频率识别"_s, u"Frequency Recognition"_s},
        {u"同一段乐器素材，听出哪个频段被改变。"_s,
         u"Identify the band changed in the same instrument excerpt."_s},
        {u"从 100 Hz 到 12 kHz，建立频段的听觉记忆。"_s,
         u"Learn to recognize frequencies from 100 Hz to 12 kHz."_s},
        {u"开始聆听"_s, u"Start Listening"_s},
        {u"题库未能读取：%1 个"_s, u"Banks not loaded: %1"_s},
        {u"查看详情"_s, u"Show Details"_s},
        {u"未能读取的题库"_s, u"Banks Not Loaded"_s},
        {u"这些文件已被跳过，其他题库和内置练习照常可用。"_s,
         u"These files were left out. The other banks and the built-in exercises work as before."_s},
        {u"位于 %1"_s, u"In %1"_s},
        {u"训练内容"_s, u"Exercise Content"_s},
        {u"练习方式"_s, u"Practice Mode"_s},
        {u"普通答题模式"_s, u"Timed Quiz"_s},
        {u"训练模式 · 不限时重听"_s, u"Practice · Unlimited Replay"_s},
        {u"可反复重听。作答后手动进入下一题。"_s,
         u"Replay as often as you like. Advance manually after answering."_s},
        {u"题目播完后有 10 秒作答，揭晓后有 8 秒重听。随后自动播放下一题。"_s,
         u"Answer within 10 seconds. After the reveal, you have 8 seconds to replay before the next question starts."_s},
        {u"让耳朵休息一下。"_s, u"Round Complete"_s},
        {u"每一次专注聆听，都会留下印象。"_s, u"Your practice round is complete."_s},
        {u"再听一轮 ↗"_s, u"Start Another Round ↗"_s},
        {u"训练"_s, u"Practice"_s},
        {u"普通"_s, u"Timed"_s},
        {u"不限时 · 可反复聆听"_s, u"Untimed · Unlimited Replay"_s},
        {u"听完后选择答案"_s, u"Listen, then choose an answer"_s},
        {u"答案已揭晓 · 重听后继续"_s, u"Answer revealed · Replay before continuing"_s},
        {u"继续播放"_s, u"Resume Playback"_s},
        {u"↻ 重听原始 / EQ 对照"_s, u"↻ Replay Original / EQ"_s},
        {u"↻ 重听参照与答案"_s, u"↻ Replay Reference & Answer"_s},
        {u"↻ 再听一次题目"_s, u"↻ Replay Question"_s},
        {u"结束练习"_s, u"Finish Round"_s},
        {u"下一题 →"_s, u"Next Question →"_s},
        {u"可不限次数重听；作答后，手动点击下一题。"_s,
         u"Replay freely and advance manually after answering."_s},
        {u"揭晓后留八秒再自动继续；重听时会等声音播放完。"_s,
         u"The next question starts after 8 seconds or when your replay finishes."_s},
        {u"正在准备声音"_s, u"Preparing Audio"_s},
        {u"正在播放原始素材"_s, u"Playing Original Audio"_s},
        {u"正在播放参照"_s, u"Playing Reference"_s},
        {u"正在播放 EQ 处理"_s, u"Playing EQ Version"_s},
        {u"正在播放题目"_s, u"Playing Question"_s},
        {u"哪个频段发生了变化？"_s, u"Which EQ band changed?"_s},
        {u"你听到了什么？"_s, u"What did you hear?"_s},
        {u"闻澜答案，再记住它"_s, u"Listen to the Answer"_s},
        {u"正在重听参照与答案"_s, u"Replaying Reference & Answer"_s},
        {u"再听一次，慢慢辨认"_s, u"Listen Again"_s},
        {u"声音暂时没有播放成功"_s, u"Audio Could Not Play"_s},
        {u"专注每一次聆听"_s, u"Listen Closely"_s},
        {u"正确答案"_s, u"Correct Answer"_s},
        {u"聆听后选择答案"_s, u"Listen, Then Choose"_s},
        {u"时间到了"_s, u"Time\u2019s Up"_s},
        {u"听对了"_s, u"Correct"_s},
        {u"再听一次，感受区别"_s, u"Listen again and compare"_s},
        {u"完成"_s, u"Done"_s},
        {u"界面语言"_s, u"Language"_s},
        {u"版本"_s, u"Version"_s},
        {u"离线题库读取失败，请重新安装此版本。"_s,
         u"Could not load the question bank. Please reinstall Harkwell."_s},
        {u"随机混合"_s, u"Mixed"_s},
        {u"全部大调"_s, u"All Major Keys"_s},
        {u"全部自然小调"_s, u"All Natural Minor Keys"_s},
        {u"扩展和弦 · 随机"_s, u"Extensions · Mixed"_s},
        {u"转位 · 随机"_s, u"Inversions · Mixed"_s},
        {u"你的答案："_s, u"Your answer: "_s},
        {u"练习答错的题"_s, u"Practise the Missed Questions"_s},
        // Texts with places for numbers or other texts, filled in after translation
        // (fillIn() in Localization.hpp).
        {u"还剩 %1 秒"_s, u"%1 s left"_s},
        {u"本轮 %1 题 · 题库 %2 题"_s, u"%1 this round · %2 in bank"_s},
        {u"答对 %1 / %2 题"_s, u"%1 of %2 correct"_s},
        {u"快捷键：%1"_s, u"Shortcut: %1"_s},
        {u"第 %1 题，%2，%3，%4"_s, u"Question %1, %2, %3, %4"_s},
        {u"你的答案 %1"_s, u"your answer %1"_s},
        {u"答对"_s, u"right"_s},
        {u"答错"_s, u"wrong"_s},
        // The settings panel's links, and its note when the chosen language cannot be saved.
        {u"闻澜官网"_s, u"Harkwell Website"_s},
        {u"技术支持"_s, u"Technical Support"_s},
        {u"联系我们"_s, u"Contact Us"_s},
        {u"钢琴采样来源"_s, u"Piano Sample Credits"_s},
        {u"界面语言未能保存，下次启动时将恢复为之前的语言。"_s,
         u"The language could not be saved; Harkwell will start in the previous language next time."_s},
        // The session driver's two failure texts, so that an English user can read what
        // went wrong.
        {u"播放未完成，请再次点按播放；也可返回类别重试。"_s,
         u"Playback did not finish. Press Resume to try again, or go back to All Exercises."_s},
        {u"播放已暂停。返回后点按继续，将从本题参照重新开始。"_s,
         u"Playback paused. Press Resume to hear this question again from its reference."_s},
    };
}

// Also replaced inside longer texts, in this order: a longer key before any key it contains.
std::vector<TranslationPair> makeFragments() {
    return {
        {u"第三转位（七和弦）"_s, u"Third Inversion (Seventh Chords)"_s},
        {u"先听根音，再听完整和弦"_s, u"Listen to the root, then the full chord"_s},
        {u"先听主音，再听整个和弦进行"_s, u"Listen to the tonic, then the progression"_s},
        {u"先听原始乐器纹理，再听 EQ 处理；判断改变的频段"_s,
         u"Listen to the original and EQ versions, then identify the changed band"_s},
        {u"先听 1 kHz 基准，再判断目标音的频率"_s,
         u"Listen to the 1 kHz reference, then identify the target"_s},
        {u"根音 "_s, u"Root "_s},
        {u"最低音 "_s, u"Bass "_s},
        {u"主音 "_s, u"Tonic "_s},
        {u"目标单音"_s, u"Target Note"_s},
        {u"对照基准"_s, u"Reference"_s},
        {u"原始素材"_s, u"Original Audio"_s},
        {u"属十三和弦"_s, u"Dominant 13th"_s},
        {u"属十一和弦"_s, u"Dominant 11th"_s},
        {u"属九和弦"_s, u"Dominant 9th"_s},
        {u"大三和弦"_s, u"Major Triad"_s},
        {u"小三和弦"_s, u"Minor Triad"_s},
        {u"增三和弦"_s, u"Augmented Triad"_s},
        {u"减三和弦"_s, u"Diminished Triad"_s},
        {u"原位"_s, u"Root Position"_s},
        {u"第一转位"_s, u"First Inversion"_s},
        {u"第二转位"_s, u"Second Inversion"_s},
        {u"第三转位"_s, u"Third Inversion"_s},
        {u" 大调"_s, u" Major"_s},
        {u" 自然小调"_s, u" Natural Minor"_s},
        {u"提升"_s, u"Boost"_s},
        {u"削减"_s, u"Cut"_s},
        {u"低频"_s, u"Low"_s},
        {u"中频"_s, u"Mid"_s},
        {u"高频"_s, u"High"_s},
    };
}

// Built once, on the first call that needs it; C++ guarantees the one-time initialisation.
const Table& table() {
    static const Table instance = [] {
        Table built;
        built.pairs = makeWholeTexts();
        const std::vector<TranslationPair> fragments = makeFragments();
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
