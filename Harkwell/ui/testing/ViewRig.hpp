// SPDX-License-Identifier: MIT
// Builds application models for the view tests and the screenshot tool: the shipped question
// bank (or a variant of it), a silent renderer and the fake audio output, whose sounds end
// only when the rig says so.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QQuickItem;

namespace harkwell {
class AppModel;
namespace testing {
class FakeAudioBackend;
}

class ViewRig : public QObject {
    Q_OBJECT
public:
    explicit ViewRig(QObject* parent = nullptr);

    // A new model owned by `owner`. Banks: "shipped"; "no-triads" (the triad bank emptied,
    // its filters kept); "single-6-filters" / "single-7-filters" (the single-note filter list
    // cut to that length); "unreadable" (loading fails).
    Q_INVOKABLE harkwell::AppModel* makeModel(const QString& bank, QObject* owner);

    // Whether the models made from now on read question banks: the shipped ones, and a
    // teacher's bank "broken-bank.json" whose answer names no option. Off at first. With a
    // `passMark` (0 to 100), also a good bank of one question with that pass mark, card
    // "teacher.quiz/quiz".
    Q_INVOKABLE void useBanks(bool banks, int passMark = -1);

    // Reports the newest model's current sound as heard. False while nothing sounds, for
    // example while the next part is still being rendered.
    Q_INVOKABLE bool finishSound();
    Q_INVOKABLE bool soundPlaying() const;
    // Announces an audio device change on the newest model's output.
    Q_INVOKABLE void changeAudioDevice();

    // What a screen reader finds: the names of the visible buttons in the accessibility tree
    // of `item`'s window, in tree order.
    Q_INVOKABLE QStringList accessibleButtonNames(QQuickItem* item) const;
    // Performs the accessibility Press action on `item`, as a screen reader would; false when
    // the item offers none.
    Q_INVOKABLE bool pressAccessibly(QQuickItem* item) const;

    // The stored interface language: "" removes the preference.
    Q_INVOKABLE void storeLanguage(const QString& language);
    // A file URL in a folder of the rig's own, gone with the rig.
    Q_INVOKABLE QUrl scratchFile(const QString& name);
    // The practice history's choices forgotten, as at first start (models made from now on).
    Q_INVOKABLE void forgetHistoryChoices();
    // Settings that cannot be written, as under a read-only home (a file stands where their
    // folder should be), starting with nothing stored; false brings the usual ones back.
    Q_INVOKABLE void makeSettingsUnwritable(bool unwritable);

    // The practice history the models read, in a folder of the rig's own (XDG_DATA_HOME is
    // pointed there when the rig is made). Adds answers to the shipped bank's `category`
    // given `daysAgo` days before now: `right` right ones over its first questions, then
    // `wrong` ones, each to its first question with its first other option.
    Q_INVOKABLE void recordPractice(const QString& category, int right, int wrong, int daysAgo);
    // A history file that is not a database; no history at all.
    Q_INVOKABLE void damageHistory();
    Q_INVOKABLE void removeHistory();

private:
    QPointer<AppModel> model_;
    std::unique_ptr<QTemporaryDir> bankFolder_;
    std::unique_ptr<QTemporaryDir> unwritableSettings_;
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<QTemporaryDir> dataFolder_;
    testing::FakeAudioBackend* backend_ = nullptr;  // owned by model_'s audio output
};

}  // namespace harkwell
