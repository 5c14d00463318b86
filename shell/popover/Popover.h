#pragma once

#include "shell/popover/PlacementStore.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QTimer>

#include <chrono>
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
    // Builds the content of the window (the screens' QML) into it. Called once: by warmUp()
    // once the program has settled after start, else by the first show.
    using ContentLoader = std::function<void(QQuickWindow& window)>;

    // `shadowMargin`: room around the panel for its shadow, where windows can be translucent
    // (0: none). The panel keeps its size and is what gets placed; the window is that larger.
    Popover(AppState& state, PlacementStore& placement, EventHub& events, int shadowMargin = 0);
    ~Popover() override;

    // The window `main`, created hidden. Null only after destroyWindow().
    [[nodiscard]] QQuickWindow* window() const { return window_.get(); }
    // Replaces the placeholder panel; must be set before the first show.
    void setContentLoader(ContentLoader loader);
    // Without a content loader, the placeholder shows this (why the screens could not start).
    void setPlaceholderMessage(QString message) { placeholderMessage_ = std::move(message); }

    // Builds the content while hidden, so that the first show only draws it.
    void warmUp() { ensureContent(); }
    void show();
    // Shows the popover with a short note of the shell's own over its screens, until it hides.
    void showWithNote(const QString& text);
    [[nodiscard]] QString note() const;
    [[nodiscard]] bool isShown() const { return window_ && window_->isVisible(); }
    // From any thread: queues show() to the main thread and returns at once.
    void showQueued();
    void hide();
    void toggle();

    // A left click on the tray icon: `clickPixels` is the point the tray host reported.
    void recordAnchor(std::optional<QPoint> clickPixels);

    // A left click on the tray icon: toggles, unless the press of this same click already hid
    // the popover (the tray item sits in another program's panel, so its press looks like a
    // click elsewhere).
    void toggleFromTray();

    void startDrag();
    void attach();
    [[nodiscard]] bool savedDetached() const;
    // hold_open: while on, losing the focus leaves the popover open (a file chooser in front of
    // it); presses elsewhere still hide it. Turning it off gives the visible popover the focus back.
    void setHoldOpen(bool on);

    // A press of a mouse button anywhere on the screen (the global press monitor): one outside
    // the shown popover and outside our other windows hides it, whether it has the focus or not.
    void pressAnywhere(QPoint global);
    // A release of a mouse button anywhere: while the window manager moves the popover, the
    // only sign that a drag which moved nothing has ended.
    void releaseAnywhere();
    // Whether presses anywhere matter now; the monitor watches only then.
    [[nodiscard]] bool wantsPresses() const;

    // How long a focus loss must last to hide the popover (the platform's, by default).
    void setFocusLossGrace(std::chrono::milliseconds grace) { focusLoss_.setInterval(grace); }

    // For the failure paths: everything keeps answering without a window.
    void destroyWindow();

Q_SIGNALS:
    void wantsPressesChanged(bool on);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool place();
    void ensureContent();
    void onMoved();
    void onActiveChanged();
    void hideOnFocusLoss();
    void endDragIfNotMoved();
    [[nodiscard]] QRect panelGeometry() const;
    void setHiddenByPress(bool on);
    void announcePressWatch();

    AppState& state_;
    PlacementStore& placement_;
    EventHub& events_;
    std::unique_ptr<QQuickWindow> window_;
    int margin_;
    ContentLoader loader_;
    bool contentBuilt_ = false;
    QString placeholderMessage_;
    QPoint dragOrigin_;
    // The last press anywhere hid the popover and no press came since: the tray click that
    // follows belongs to it.
    bool hiddenByPress_ = false;
    bool wantedPresses_ = false;
    // A focus loss that lasts past the platform's grace period hides the popover.
    QTimer focusLoss_;
    QPointer<QQuickItem> note_;
};

} // namespace wrenfold
