#pragma once

class QQmlEngine;

namespace wrenfold::ui {

class Theme;

// Registers every view-model type and the `Theme` singleton under the QML module "Wrenfold"
// (once per process), and gives `engine` its theme and the icon provider. The screens' QML
// lives under qrc:/wrenfold/ui/. The theme must outlive the engine.
void installUi(QQmlEngine& engine, Theme& theme);

} // namespace wrenfold::ui
