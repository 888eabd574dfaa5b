// SPDX-License-Identifier: MIT
// What the program, its screenshot tool and its view tests share when they start Qt Quick:
// names, font, style and the import path of our QML modules.
#pragma once

class QQmlEngine;

namespace harkwell {

// Call before creating the QGuiApplication: the software scene graph unless
// QT_QUICK_BACKEND chooses another one.
void chooseSceneGraph();

// The program's name, version and desktop id; configureApplication() calls it too.
// Needs no application object of a particular kind.
void nameApplication();

// Call after creating the QGuiApplication: names, window icon, font and style.
void configureApplication();

// Lets an engine resolve Harkwell.Model and Harkwell.UI from the resources.
void prepareEngine(QQmlEngine& engine);

}  // namespace harkwell
