// SPDX-License-Identifier: MIT
// What the equalisation questions that name their bands are played on: the built-in instrument
// texture, pink noise, or excerpts of the user's own music. The choice and the music's file or
// folder are remembered beside the interface language; the excerpts are prepared on a worker
// thread when such an exercise is opened, and the renderer reads them from any thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderPool.hpp"
#include "EarTrainingCore/MusicDSP.hpp"

namespace harkwell {

class EQMaterialChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The material belongs to AppModel.material")

    // "texture", "pinkNoise" or "music".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY choiceChanged)
    // The music file or folder, a local path ("" until one is chosen).
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY choiceChanged)
    // Excerpts are being prepared.
    Q_PROPERTY(bool preparing READ preparing NOTIFY statusChanged)
    // How the music stands, in Chinese for the views to translate: how many excerpts are
    // ready, or why the built-in texture plays instead.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // The files that could not be read, by name.
    Q_PROPERTY(QStringList skippedFiles READ skippedFiles NOTIFY statusChanged)

public:
    explicit EQMaterialChoice(QObject* parent = nullptr);
    ~EQMaterialChoice() override;

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QString path() const { return path_; }
    void setPath(const QString& path);
    bool preparing() const { return preparing_; }
    QString status() const { return status_; }
    QStringList skippedFiles() const { return skippedFiles_; }

    // A file or folder chosen in a dialog, as a local path.
    Q_INVOKABLE void choose(const QUrl& location);

    // Prepares `count` excerpts for the next rounds, when the music is chosen; a preparation
    // still running is superseded. Main thread.
    void prepare(std::uint64_t seed, int count);
    // Blocks until the latest preparation is done (tests, benchmarks).
    void waitUntilPrepared();

    // `inner` for every question but an eq one that names its bands, which plays on the chosen
    // material (the texture while the music is not ready or none of it could be read).
    Renderer renderer(Renderer inner) const;

    // The choice's settings keys.
    static QString kindKey();
    static QString pathKey();

signals:
    void choiceChanged();
    void statusChanged();

private:
    struct Shared;
    void store(const QString& key, const QString& value);
    void setStatus(bool preparing, const QString& status, const QStringList& skipped);

    QString kind_;
    QString path_;
    bool preparing_ = false;
    QString status_;
    QStringList skippedFiles_;
    std::uint64_t seed_ = 0;
    int count_ = 0;
    std::shared_ptr<Shared> shared_;
};

}  // namespace harkwell
