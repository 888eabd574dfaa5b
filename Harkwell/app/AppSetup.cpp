// SPDX-License-Identifier: MIT
#include "AppSetup.hpp"

#include <QDirIterator>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include "BuildInfo.hpp"

namespace harkwell {

void chooseSceneGraph() {
    // The views are flat colours and text; the software scene graph starts faster and uses
    // less memory than OpenGL on machines without a GPU driver.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

void nameApplication() {
    QCoreApplication::setOrganizationName(QStringLiteral("Harkwell"));
    QCoreApplication::setApplicationName(QStringLiteral("Harkwell"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HARKWELL_VERSION));
    // Wayland compositors match the window to the desktop entry by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(HARKWELL_APP_ID));
}

void configureApplication() {
    nameApplication();

    // The icon sizes rendered at build time, linked into the program itself (not into the
    // screenshot tool or the tests, which then simply have no window icon).
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/harkwell/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext()) icon.addFile(sizes.next());
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);

    // Qt takes each character from the first family in this list that has it. A CJK face
    // first would also draw Latin punctuation and the accidentals, and its ’, ♯ and ♭ are
    // full-width ("Time’ s", "F ♯"). So Latin text and digits come from Noto Sans; the
    // accidentals and arrows, which Noto Sans lacks, from DejaVu Sans, whose ♯ and ♭ are
    // drawn for running text at cap height (Noto Music's sit low and small, and its tall
    // line metrics would heighten every line that holds one); Chinese and its full-width
    // punctuation from Noto Sans CJK SC, named so that Han characters take the Simplified
    // Chinese forms whatever the locale. Qt's own font matching keeps this order on every
    // platform that uses fontconfig, offscreen included, without touching the user's
    // fontconfig set-up.
    QFont font(QStringLiteral("Noto Sans"));
    font.setFamilies(
        {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    QGuiApplication::setFont(font);

    // Pinned so that the few standard controls look the same on every desktop.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void prepareEngine(QQmlEngine& engine) {
    // Qt 6.4 finds modules in the resources only through this path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

}  // namespace harkwell
