// SPDX-License-Identifier: MIT
// Sound files through libsndfile (WAV, FLAC, Ogg Vorbis and, since 1.1, MP3), resampled with
// libsamplerate.
#include "SoundFileDecoding.hpp"

#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace harkwell::material {

namespace {

// Rates and channel counts outside these come from damaged headers, not from music.
constexpr int lowestRate = 8000;
constexpr int highestRate = 384000;
constexpr int mostChannels = 32;
constexpr sf_count_t chunkFrames = 16384;

SNDFILE* sound(void* handle) { return static_cast<SNDFILE*>(handle); }

}  // namespace

SoundFile::SoundFile(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* opened = sf_open(file.c_str(), SFM_READ, &info);
    if (!opened) {
        failure_ = DecodeFailure{sf_strerror(nullptr)};
        return;
    }
    handle_ = opened;
    if (info.samplerate < lowestRate || info.samplerate > highestRate || info.channels < 1 ||
        info.channels > mostChannels || info.frames <= 0) {
        failure_ = DecodeFailure{"unusable rate, channel count or length"};
        return;
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
}

SoundFile::~SoundFile() {
    if (handle_) sf_close(sound(handle_));
}

double SoundFile::seconds() const { return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0.0; }

ear::SampleBuffer SoundFile::readMono(double startSeconds, double seconds) {
    if (failure_) return {};
    const auto start = static_cast<sf_count_t>(std::llround(startSeconds * rate_));
    const auto wanted = static_cast<sf_count_t>(std::llround(seconds * rate_));
    if (start < 0 || wanted <= 0 || start + wanted > frames_) {
        failure_ = DecodeFailure{"excerpt outside the file"};
        return {};
    }
    if (sf_seek(sound(handle_), start, SEEK_SET) != start) {
        failure_ = DecodeFailure{sf_strerror(sound(handle_))};
        return {};
    }

    // Channels averaged rather than summed, so a mono file and its stereo copy sound alike.
    std::vector<float> mono(static_cast<std::size_t>(wanted));
    std::vector<float> chunk(static_cast<std::size_t>(chunkFrames * channels_));
    sf_count_t done = 0;
    while (done < wanted) {
        const sf_count_t asked = std::min(chunkFrames, wanted - done);
        const sf_count_t got = sf_readf_float(sound(handle_), chunk.data(), asked);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0.0;
            for (int c = 0; c < channels_; ++c) sum += chunk[static_cast<std::size_t>(f * channels_ + c)];
            mono[static_cast<std::size_t>(done + f)] = static_cast<float>(sum / channels_);
        }
        done += got;
    }
    if (done < wanted) {
        failure_ = DecodeFailure{"the file ends before its stated length"};
        return {};
    }
    if (rate_ == ear::MusicDSP::outputSampleRate) return mono;

    const double ratio = static_cast<double>(ear::MusicDSP::outputSampleRate) / rate_;
    ear::SampleBuffer out(static_cast<std::size_t>(std::llround(static_cast<double>(wanted) * ratio)));
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(wanted);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    // The fastest of libsamplerate's band-limited converters: 97 dB of signal to noise, far
    // below what an equalisation exercise could let anyone hear.
    if (const int error = src_simple(&data, SRC_SINC_FASTEST, 1); error != 0) {
        failure_ = DecodeFailure{src_strerror(error)};
        return {};
    }
    out.resize(static_cast<std::size_t>(data.output_frames_gen));
    return out;
}

}  // namespace harkwell::material
