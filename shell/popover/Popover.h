#pragma once

#include "shell/popover/PlacementStore.h"

#include <QObject>
#include <QPoint>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <optional>

namespace wrenfold {

struct AppState;
class EventHub;

// The popover window `main`: a frameless, always-on-top tool window that drops down under the
// tray icon, hides when it loses the focus, and can be dragged away ("detached") and pinned
// back. Every method runs on the main thread except showQueued().
class Popover final : public QObject {
    Q_OBJECT
public:
    // Builds the content of the window (the screens' QML) into it. Called once, before the
    // first show, so that a program that is never opened builds no scene.
    using ContentLoader = std::function<void(QQuickWindow& window)>;

    Popover(AppState& state, PlacementStore& placement, EventHub& events);
    ~Popover() override;

    // The window `main`, created hidden. Null only after destroyWindow().
    [[nodiscard]] QQuickWindow* window() const { return window_.get(); }
    // Replaces the placeholder panel; must be set before the first show.
    void setContentLoader(ContentLoader loader);
    // Without a content loader, the placeholder shows this (why the screens could not start).
    void setPlaceholderMessage(QString message) { placeholderMessage_ = std::move(message); }

    void show();
    // From any thread: queues show() to the main thread and returns at once.
    void showQueued();
    void hide();
    void toggle();

    // A left click on the tray icon: `clickPixels` is the point the tray host reported.
    void recordAnchor(std::optional<QPoint> clickPixels);

    void startDrag();
    void attach();
    [[nodiscard]] bool savedDetached() const;
    void refocusIfVisible();

    // For the failure paths: everything keeps answering without a window.
    void destroyWindow();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool place();
    void ensureContent();
    void onMoved();
    void onActiveChanged();

    AppState& state_;
    PlacementStore& placement_;
    EventHub& events_;
    std::unique_ptr<QQuickWindow> window_;
    ContentLoader loader_;
    bool contentBuilt_ = false;
    QString placeholderMessage_;
};

} // namespace wrenfold
