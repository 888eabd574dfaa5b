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

    // The interface is written in Chinese: make sure a CJK face renders it.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"),
                      QStringLiteral("DejaVu Sans")});
    QGuiApplication::setFont(font);

    // Pinned so that the few standard controls look the same on every desktop.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

void prepareEngine(QQmlEngine& engine) {
    // Qt 6.4 finds modules in the resources only through this path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

}  // namespace harkwell
