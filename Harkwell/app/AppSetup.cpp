#include "AppSetup.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace harkwell {

void chooseSceneGraph() {
    // The views are flat colours and text; the software scene graph starts faster and uses
    // less memory than OpenGL on machines without a GPU driver.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

void configureApplication() {
    QGuiApplication::setOrganizationName(QStringLiteral("Harkwell"));
    QGuiApplication::setApplicationName(QStringLiteral("Harkwell"));
    QGuiApplication::setDesktopFileName(QStringLiteral("harkwell"));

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
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Noto Sans CJK SC")});
    QGuiApplication::setFont(font);

    // Pinned so that the few standard controls look the same on every desktop.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void prepareEngine(QQmlEngine& engine) {
    // Qt 6.4 finds modules in the resources only through this path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

}  // namespace harkwell
