// SPDX-License-Identifier: MIT
// The material of the equalisation questions that name their bands.
#include "EQMaterialChoice.hpp"

#include <QCoreApplication>
#include <QSettings>

#include <condition_variable>
#include <filesystem>

#include "BackgroundTask.hpp"
#include "Utf8.hpp"
#include "EarTrainingCore/EQMaterial.hpp"
#include "EarTrainingCore/EQQuestion.hpp"
#include "material/MaterialExcerpts.hpp"

namespace harkwell {

namespace {

// The only three kinds accepted. isKind refuses any other value from settings or from setKind, and
// the constructor then falls back to texture.
const QString texture = QStringLiteral("texture");
const QString pinkNoise = QStringLiteral("pinkNoise");
const QString music = QStringLiteral("music");

// Pink noise as long as the texture plays, and a little more: long enough to hear a band in.
constexpr double pinkNoiseSeconds = 3.0;

bool isKind(const QString& kind) { return kind == texture || kind == pinkNoise || kind == music; }

}  // namespace

// What the render threads read: the kind and the excerpts, replaced whole under the lock.
struct EQMaterialChoice::Shared {
    std::mutex lock;
    std::condition_variable settled;
    QString kind;
    // Matched to the loudness target as they were prepared.
    std::shared_ptr<const std::vector<ear::SampleBuffer>> excerpts;
    // Raised by each prepare call. A finished preparation compares its captured value with this
    // one, so only the latest preparation may publish excerpts.
    std::uint64_t generation = 0;  // of the latest preparation
    // True only while a music preparation is outstanding. waitUntilPrepared polls it.
    bool running = false;

    // The last pair rendered on an excerpt, so that a question's target (and its replays)
    // reuse what its reference cost: both come from one matching of the pair.
    std::mutex pairLock;
    // The cached pair is identified by the excerpt's address. pairExcerpts keeps the vector that
    // owns that excerpt alive, so a later vector's buffers cannot take the same address. A match
    // therefore means the same excerpt.
    const ear::SampleBuffer* pairMaterial = nullptr;
    std::shared_ptr<const std::vector<ear::SampleBuffer>> pairExcerpts;  // keeps pairMaterial alive
    ear::Question pairQuestion;
    std::shared_ptr<const ear::MusicDSP::EQPair> pair;
};

QString EQMaterialChoice::kindKey() { return QStringLiteral("eqMaterial"); }
QString EQMaterialChoice::pathKey() { return QStringLiteral("eqMaterialPath"); }

// Restores the stored choice, and an unknown stored kind becomes texture. No excerpts exist until
// prepare is called.
EQMaterialChoice::EQMaterialChoice(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
    QSettings settings;
    kind_ = settings.value(kindKey(), texture).toString();
    if (!isKind(kind_)) kind_ = texture;
    path_ = settings.value(pathKey()).toString();
    shared_->kind = kind_;
}

EQMaterialChoice::~EQMaterialChoice() = default;

// Writes only when the stored value differs, so choosing the current value again touches no file.
// A failed sync only logs a warning, and the choice in memory still changes.
void EQMaterialChoice::store(const QString& key, const QString& value) {
    QSettings settings;
    if (settings.value(key).toString() == value) return;
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("harkwell: could not save the EQ material to %s", qPrintable(settings.fileName()));
}

// kind_ is the copy this thread reads. shared_->kind is the copy render threads read, so it is
// updated under the lock.
void EQMaterialChoice::setKind(const QString& kind) {
    if (!isKind(kind) || kind == kind_) return;
    kind_ = kind;
    {
        std::lock_guard guard(shared_->lock);
        shared_->kind = kind;
    }
    store(kindKey(), kind);
    emit choiceChanged();
    // count_ is 0 until prepare has run once. After that, a change prepares again with the last
    // seed and count, which also clears excerpts and status when leaving music.
    if (count_ > 0) prepare(seed_, count_);
}

void EQMaterialChoice::setPath(const QString& path) {
    // The path is not checked here. A missing path shows up only in the status the next
    // preparation sets.
    if (path == path_) return;
    path_ = path;
    store(pathKey(), path);
    emit choiceChanged();
    if (count_ > 0) prepare(seed_, count_);
}

void EQMaterialChoice::choose(const QUrl& location) {
    // Locations that are not local files are ignored.
    if (!location.isLocalFile()) return;
    setPath(location.toLocalFile());
}

void EQMaterialChoice::setStatus(bool preparing, const QString& status, const QStringList& skipped) {
    // Emits nothing when all three values are unchanged, so views are not told of a status they
    // already show.
    if (preparing == preparing_ && status == status_ && skipped == skippedFiles_) return;
    preparing_ = preparing;
    status_ = status;
    skippedFiles_ = skipped;
    emit statusChanged();
}

void EQMaterialChoice::prepare(std::uint64_t seed, int count) {
    seed_ = seed;
    count_ = count;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(shared_->lock);
        // Raising the generation and dropping the excerpts together makes every render from here
        // on use the texture until new excerpts land. It also makes any earlier preparation's
        // outcome stale.
        generation = ++shared_->generation;
        shared_->excerpts.reset();
        // Running is set only when a worker will really be started. Otherwise waitUntilPrepared
        // returns at once.
        shared_->running = kind_ == music && !path_.isEmpty();
    }
    shared_->settled.notify_all();
    if (kind_ != music) {
        setStatus(false, QString(), {});
        return;
    }
    if (path_.isEmpty()) {
        setStatus(false, QStringLiteral("尚未选择音乐文件或文件夹，将使用内置乐器纹理。"), {});
        return;
    }
    setStatus(true, QStringLiteral("正在准备音乐片段…"), {});

    // Prepared on the shared pool; a later preparation makes the outcome stale.
    runInBackground<material::MaterialResult>(
        this,
        [path = std::filesystem::path(utf8(path_)), seed, count] {
            // path, seed and count were captured by value, so a later setPath or prepare does not
            // change this run.
            material::MaterialResult result = material::prepareExcerpts(path, seed, count);
            // Matched to the loudness target here, once: a question's pair then starts from it.
            if (auto* prepared = std::get_if<material::PreparedMaterial>(&result)) {
                for (material::Excerpt& excerpt : prepared->excerpts)
                    excerpt.samples =
                        ear::MusicDSP::normalizeLoudness(excerpt.samples, ear::MusicDSP::outputSampleRate);
            }
            return result;
        },
        [this, generation](material::MaterialResult result) {
            // Both successes and failures carry skipped files. Only their file names, without
            // folders, reach the views.
            QStringList skipped;
            const auto& passed = std::holds_alternative<material::PreparedMaterial>(result)
                                     ? std::get<material::PreparedMaterial>(result).skipped
                                     : std::get<material::MaterialFailure>(result).skipped;
            for (const material::SkippedFile& file : passed)
                skipped << QString::fromStdString(file.file.filename().string());
            auto excerpts = std::make_shared<std::vector<ear::SampleBuffer>>();
            if (auto* prepared = std::get_if<material::PreparedMaterial>(&result)) {
                for (material::Excerpt& excerpt : prepared->excerpts)
                    excerpts->push_back(std::move(excerpt.samples));
            }
            {
                std::lock_guard guard(shared_->lock);
                // Stale outcome: a later prepare raised the generation. It is dropped without
                // touching status, which belongs to the newer preparation.
                if (generation != shared_->generation) return;
                // A success with no excerpts is stored as null, like a failure, so the renderer
                // falls back to `inner`.
                shared_->excerpts = excerpts->empty() ? nullptr : excerpts;
                shared_->running = false;
            }
            shared_->settled.notify_all();
            if (excerpts->empty()) {
                // Only a notFound failure gets the "cannot find" message. Any other failure, or an
                // empty success, gets the "nothing readable" message.
                const bool missing =
                    std::holds_alternative<material::MaterialFailure>(result) &&
                    std::get<material::MaterialFailure>(result).error == material::MaterialError::notFound;
                setStatus(false,
                          missing ? QStringLiteral("找不到所选的音乐文件或文件夹，将使用内置乐器纹理。")
                                  : QStringLiteral("所选位置没有可以读取的音乐，将使用内置乐器纹理。"),
                          skipped);
            } else {
                setStatus(false, QStringLiteral("音乐片段已准备好。"), skipped);
            }
        });
}

// Polls in slices of up to 20 ms of event processing. It depends on the outcome arriving through
// this thread's event loop, so it must run on that thread.
void EQMaterialChoice::waitUntilPrepared() {
    // The outcome reaches the shared state through this thread's event loop.
    while (true) {
        {
            std::lock_guard guard(shared_->lock);
            if (!shared_->running) return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

Renderer EQMaterialChoice::renderer(Renderer inner) const {
    // The lambda holds shared_ by shared pointer, so the returned renderer keeps the state alive
    // even after this object is gone.
    return [shared = shared_, inner = std::move(inner)](const ear::Question& question, bool reference,
                                                        int sampleRate) -> ear::SampleBuffer {
        if (question.category != ear::TrainingCategory::eq || !question.bands)
            return inner(question, reference, sampleRate);
        QString kind;
        std::shared_ptr<const std::vector<ear::SampleBuffer>> excerpts;
        {
            // Kind and excerpts are copied under the lock, and rendering happens without it. A
            // concurrent prepare that drops shared->excerpts does not free the vector held here.
            std::lock_guard guard(shared->lock);
            kind = shared->kind;
            excerpts = shared->excerpts;
        }
        // A question without a seed uses 1.
        const std::uint32_t seed = question.seed.value_or(1u);
        if (kind == pinkNoise) {
            return ear::MusicDSP::renderEQChangePart(
                ear::MusicDSP::renderPinkNoise(seed, sampleRate, pinkNoiseSeconds), sampleRate, question,
                reference);
        }
        // Music is used only at the output rate, because the excerpts were matched at that rate.
        // Other rates, or excerpts that are not ready, fall through to `inner`.
        if (kind == music && excerpts && sampleRate == ear::MusicDSP::outputSampleRate) {
            // Questions take the excerpts in turn by their seed, so one question always plays the
            // same excerpt within a round and its replays.
            const ear::SampleBuffer& excerpt = (*excerpts)[seed % excerpts->size()];
            std::shared_ptr<const ear::MusicDSP::EQPair> pair;
            {
                std::lock_guard guard(shared->pairLock);
                // The cache has a single slot. Alternating between two questions renders the pair
                // anew each time.
                if (shared->pair && shared->pairMaterial == &excerpt && shared->pairQuestion == question)
                    pair = shared->pair;
            }
            // The pair is rendered outside pairLock, so lookups on other threads are not blocked.
            // Two threads that miss together may both render, and the last one to store wins.
            if (!pair) {
                const auto change = ear::EQQuestion::change(question);
                if (!change) throw ear::AudioRenderException(ear::AudioRenderError::invalidParameters);
                pair = std::make_shared<const ear::MusicDSP::EQPair>(
                    ear::MusicDSP::renderEQPairFromMatched(excerpt, sampleRate, *change));
                std::lock_guard guard(shared->pairLock);
                shared->pairMaterial = &excerpt;
                shared->pairExcerpts = excerpts;
                shared->pairQuestion = question;
                shared->pair = pair;
            }
            // The reference plays the unchanged excerpt and the target plays the equalised one,
            // both from one rendering.
            return reference ? pair->plain : pair->changed;
        }
        return inner(question, reference, sampleRate);
    };
}

}  // namespace harkwell
