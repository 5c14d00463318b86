#pragma once

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace wrenfold::uitest {

// Drives a window's Qt Quick scene as a user would, with QTest: items are found by object name
// among the visible ones, clicked, typed into, and the window saved as a screenshot.
class SceneDriver {
public:
    SceneDriver() = default;
    explicit SceneDriver(QQuickWindow& window) : window_(&window) {}

    // The first visible item with this object name in the scene, or null.
    [[nodiscard]] QQuickItem* find(const QString& objectName) const;
    // Every visible item with this object name, in scene order.
    [[nodiscard]] QList<QQuickItem*> findAll(const QString& objectName) const;
    [[nodiscard]] QString text(const QString& objectName) const;
    [[nodiscard]] bool enabled(const QString& objectName) const;
    [[nodiscard]] bool visible(const QString& objectName) const;

    void click(const QString& objectName);
    void type(const QString& objectName, const QString& text);
    // Selects the field's text and types over it.
    void replaceText(const QString& objectName, const QString& text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Lets bindings, loaders and queued calls settle (bounded, without sleeping).
    void settle();

    // Saves `<name>.png` into the build's screenshot folder; answers the path.
    QString saveScreenshot(const QString& fileName);

protected:
    void attach(QQuickWindow& window) { window_ = &window; }

private:
    // The item a click or typing is meant for; a missing one fails the test.
    [[nodiscard]] QQuickItem* require(const QString& objectName) const;

    QQuickWindow* window_ = nullptr;
};

} // namespace wrenfold::uitest
