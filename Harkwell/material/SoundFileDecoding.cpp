// SPDX-License-Identifier: MIT
// Sound files through libsndfile (WAV, FLAC, Ogg Vorbis and, since 1.1, MP3), resampled with
// libsamplerate.
#include "SoundFileDecoding.hpp"

#include <samplerate.h>
#include <sndfile.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace harkwell::material {

namespace {

// Rates and channel counts outside these come from damaged headers, not from music.
constexpr int lowestRate = 8000;
constexpr int highestRate = 384000;
constexpr int mostChannels = 32;
constexpr sf_count_t chunkFrames = 16384;

SNDFILE* sound(void* handle) { return static_cast<SNDFILE*>(handle); }

// A buffer of `size` zeros whose memory the kernel is asked to back with huge pages before it is
// first touched. A round's excerpts fill some 40 MB; in 4 KiB pages, faulting that in can cost
// more than decoding it (ten times more on a loaded virtual machine). Only a hint: where huge
// pages are off, nothing changes.
ear::SampleBuffer untouchedBuffer(std::size_t size) {
    ear::SampleBuffer buffer;
    buffer.reserve(size);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + size * sizeof(float)) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    buffer.resize(size);
    return buffer;
}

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
    // Rounding start and length separately can reach one frame past the end: take what is there.
    const auto wanted = std::min<sf_count_t>(std::llround(seconds * rate_), frames_ - start);
    if (start < 0 || wanted <= 0) {
        failure_ = DecodeFailure{"excerpt outside the file"};
        return {};
    }
    if (sf_seek(sound(handle_), start, SEEK_SET) != start) {
        failure_ = DecodeFailure{sf_strerror(sound(handle_))};
        return {};
    }

    // Channels averaged rather than summed, so a mono file and its stereo copy sound alike.
    // Each chunk goes straight on to the converter, so the excerpt is held only once: on a busy
    // machine first touching memory costs as much as decoding into it.
    const bool resample = rate_ != ear::MusicDSP::outputSampleRate;
    const double ratio = static_cast<double>(ear::MusicDSP::outputSampleRate) / rate_;
    ear::SampleBuffer out =
        untouchedBuffer(static_cast<std::size_t>(std::llround(static_cast<double>(wanted) * ratio)));
    std::unique_ptr<SRC_STATE, SRC_STATE* (*)(SRC_STATE*)> converter(nullptr, &src_delete);
    if (resample) {
        int error = 0;
        // The fastest of libsamplerate's band-limited converters: 97 dB of signal to noise, far
        // below what an equalisation exercise could let anyone hear.
        converter.reset(src_new(SRC_SINC_FASTEST, 1, &error));
        if (!converter) {
            failure_ = DecodeFailure{src_strerror(error)};
            return {};
        }
    }
    std::vector<float> chunk(static_cast<std::size_t>(chunkFrames * channels_));
    std::vector<float> mono(resample ? static_cast<std::size_t>(chunkFrames) : 0);
    sf_count_t done = 0;
    std::size_t produced = 0;
    while (done < wanted) {
        const sf_count_t asked = std::min(chunkFrames, wanted - done);
        const sf_count_t got = sf_readf_float(sound(handle_), chunk.data(), asked);
        if (got <= 0) break;
        float* target = resample ? mono.data() : out.data() + done;
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0.0;
            for (int c = 0; c < channels_; ++c) sum += chunk[static_cast<std::size_t>(f * channels_ + c)];
            target[f] = static_cast<float>(sum / channels_);
        }
        done += got;
        if (resample) {
            SRC_DATA data{};
            data.data_in = mono.data();
            data.input_frames = static_cast<long>(got);
            data.data_out = out.data() + produced;
            data.output_frames = static_cast<long>(out.size() - produced);
            data.end_of_input = done == wanted;
            data.src_ratio = ratio;
            // The converter keeps what it cannot yet use, so one call takes the whole chunk.
            if (const int error = src_process(converter.get(), &data); error != 0) {
                failure_ = DecodeFailure{src_strerror(error)};
                return {};
            }
            produced += static_cast<std::size_t>(data.output_frames_gen);
        }
    }
    // Some files (MP3s without a length header) state more frames than they hold: what was read
    // is kept, and the caller judges whether it is long enough.
    if (done == 0) {
        failure_ = DecodeFailure{"nothing could be decoded"};
        return {};
    }
    if (!resample) out.resize(static_cast<std::size_t>(done));
    if (resample) {
        // Drain what the filter still holds after the last input.
        for (;;) {
            SRC_DATA data{};
            data.data_out = out.data() + produced;
            data.output_frames = static_cast<long>(out.size() - produced);
            data.end_of_input = 1;
            data.src_ratio = ratio;
            if (data.output_frames == 0 || src_process(converter.get(), &data) != 0 ||
                data.output_frames_gen == 0)
                break;
            produced += static_cast<std::size_t>(data.output_frames_gen);
        }
        out.resize(produced);
    }
    return out;
}

}  // namespace harkwell::material
