// SPDX-License-Identifier: MIT
// The home screen's six entries; the frequency entry leads to both frequency exercises.
#include "Banks.hpp"

namespace catalog {

std::vector<CategoryEntry> categoryEntries() {
    return {
        {"single", "单音听辨", "从主音出发，找到每个音的位置。", "音名 / 级数", "01"},
        {"triad", "三和弦听辨", "感受明亮、柔和、紧张与悬念。", "大三 / 小三 / 增三 / 减三", "02"},
        {"seventh", "七和弦听辨", "多一个音，多一层声音的色彩。", "maj7 / 7 / m7 / m7♭5 / dim7", "03"},
        {"extended", "扩展和弦与转位", "聆听丰富和声，辨认低音的位置。", "9 / 11 / 13 · 原位至第三转位",
         "04"},
        {"progression", "和弦进行", "跟随和声的方向，听懂流动与归属。", "I–IV–V–I · ii–V–I · i–VI–III–VII",
         "05"},
        {"frequency", "频率 / EQ", "从低频的重量，到高频的空气感。", "频率识别 · EQ 频段识别", "06"},
    };
}

}  // namespace catalog
