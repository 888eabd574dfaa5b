// SPDX-License-Identifier: MIT
// Why a playback stopped short, as the round and the summary's replays show it.
#pragma once

namespace harkwell {

// A render or the output failed.
inline constexpr auto playbackFailedText = "播放未完成，请再次点按播放；也可返回类别重试。";
// The window left the foreground or the output device changed.
inline constexpr auto playbackPausedText = "播放已暂停。返回后点按继续，将从本题参照重新开始。";

}  // namespace harkwell
