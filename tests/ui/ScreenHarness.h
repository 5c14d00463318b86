#pragma once

#include "tests/ui/SceneDriver.h"
#include "ui/toolkit/Theme.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <ostream>

namespace wrenfold::uitest {

// Loads one screen's QML into an offscreen popover-sized window, drives it with QTest and
// saves screenshots into the build folder.
class ScreenHarness : public SceneDriver {
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 520;

    explicit ScreenHarness(bool dark = false);
    ~ScreenHarness();

    // Creates the QML file (a qrc URL) with its required properties; false (with the QML
    // errors printed) when it does not load.
    bool load(const QString& url, const QVariantMap& properties, int height = kHeight);

    [[nodiscard]] QQuickWindow& window() { return *window_; }
    [[nodiscard]] QQuickItem* root() const { return root_; }
    [[nodiscard]] QQmlEngine& engine() { return engine_; }
    [[nodiscard]] ui::Theme& theme() { return theme_; }

    // Saves `<name>-light.png` or `<name>-dark.png` into the screenshot folder; answers the path.
    QString screenshot(const QString& name);

private:
    ui::Theme theme_;
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> root_;
};

} // namespace wrenfold::uitest

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
