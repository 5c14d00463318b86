#include "shell/popover/Popover.h"

#include "shell/AppConfig.h"
#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/platform/FocusLossGrace.h"
#include "shell/platform/FreedMemory.h"
#include "shell/platform/TaskbarHints.h"
#include "shell/platform/WindowPosition.h"
#include "shell/popover/FocusedCursor.h"
#include "shell/popover/PlaceholderPanel.h"
#include "shell/popover/PopoverNote.h"
#include "shell/popover/PopoverShadow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace wrenfold {

namespace {

constexpr auto kToggleGuard = std::chrono::milliseconds(300);
constexpr auto kTrimAfterHide = std::chrono::milliseconds(500);

std::vector<ScreenArea> currentScreens() {
    std::vector<ScreenArea> screens;
    auto list = QGuiApplication::screens();
    if (auto* primary = QGuiApplication::primaryScreen()) {
        list.removeAll(primary);
        list.prepend(primary);
    }
    for (auto* screen : list)
        screens.push_back(
            {QRectF(screen->geometry()), QRectF(screen->availableGeometry()), 0, screen->devicePixelRatio()});
    return screens;
}

// The monitor stands for presses in other applications; a press in another window of ours
// (the file chooser, its pop-ups) is not one. Embedded windows (an XEmbed tray icon) report
// their geometry in their host's coordinates, hence the mapping.
bool onAnotherOwnWindow(const QWindow* popover, QPoint global) {
    for (auto* window : QGuiApplication::topLevelWindows()) {
        if (window == popover || !window->isVisible()) continue;
        const QRect area = QRect(window->mapToGlobal(QPoint()), window->size()).marginsAdded(window->frameMargins());
        if (area.contains(global)) return true;
    }
    return false;
}

} // namespace

Popover::Popover(AppState& state, PlacementStore& placement, EventHub& events, int shadowMargin)
    : state_(state),
      placement_(placement),
      events_(events),
      window_(std::make_unique<QQuickWindow>()),
      margin_(std::max(shadowMargin, 0)) {
    auto* w = window_.get();
    w->setObjectName(QString::fromLatin1(config::kWindowLabel));
    w->setTitle(QString::fromLatin1(config::kWindowTitle));
    w->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat format = w->format();
    format.setAlphaBufferSize(8);
    w->setFormat(format);
    w->setColor(Qt::transparent);
    const QSize size = config::kWindowSize + QSize(2 * margin_, 2 * margin_);
    w->resize(size);
    w->setMinimumSize(size);
    w->setMaximumSize(size);
    installPopoverShadow(*w, margin_, config::kWindowCornerRadius);
    w->installEventFilter(this);
    connect(w, &QWindow::activeChanged, this, &Popover::onActiveChanged);
    focusLoss_.setSingleShot(true);
    focusLoss_.setInterval(focusLossGrace());
    connect(&focusLoss_, &QTimer::timeout, this, [this] {
        if (window_ && window_->isVisible() && !window_->isActive()) hideOnFocusLoss();
    });
    // Screens move the focus while hidden too (the warm-up, a sign-in finishing).
    connect(w, &QQuickWindow::activeFocusItemChanged, this, [w] {
        if (!w->isVisible()) showFocusedCursor(*w, false);
    });
}

Popover::~Popover() = default;

void Popover::setContentLoader(ContentLoader loader) { loader_ = std::move(loader); }

void Popover::destroyWindow() { window_.reset(); }

void Popover::ensureContent() {
    if (contentBuilt_ || !window_) return;
    contentBuilt_ = true;
    if (loader_)
        loader_(*window_);
    else
        installPlaceholderPanel(
            *window_, [this] { startDrag(); }, placeholderMessage_);
}

bool Popover::place() {
    placement_.dragging = false;
    const auto saved = placement_.saved();
    PlacementRequest request{
        currentScreens(), QPointF(QCursor::pos()), placement_.anchor(), saved, QSizeF(config::kWindowSize), 0};
    const auto decision = placePopover(request);
    // Placements are the panel's; the window reaches into the shadow's margin around it.
    if (decision.topLeft)
        window_->setPosition(QPoint(static_cast<int>(std::lround(decision.topLeft->x())) - margin_,
                                    static_cast<int>(std::lround(decision.topLeft->y())) - margin_));
    if (decision.rewrite) placement_.save(*decision.rewrite);
    return decision.detached;
}

void Popover::show() {
    if (!window_) return;
    ensureContent();
    const bool detached = place();
    keepOutOfTaskbars(*window_);
    window_->show();
    showFocusedCursor(*window_, true);
    window_->requestActivate();
    window_->raise();
    setHiddenByPress(false); // also starts watching presses
    events_.emitEvent("popover-detached", detached);
    events_.emitEvent("popover-shown", nullptr);
}

void Popover::showWithNote(const QString& text) {
    if (!window_) return;
    ensureContent();
    delete note_;
    note_ = addPopoverNote(*window_, text, margin_);
    show();
}

QString Popover::note() const { return note_ ? note_->property("text").toString() : QString(); }

void Popover::showQueued() {
    QMetaObject::invokeMethod(
        this, [this] { show(); }, Qt::QueuedConnection);
}

void Popover::hide() {
    if (!window_) return;
    focusLoss_.stop();
    delete note_; // said once
    window_->hide();
    showFocusedCursor(*window_, false);
    // Hidden for hours, usually: the scene graph's textures and caches and the heap the shown
    // day used go back to the system until the next show builds what it needs.
    // The render thread frees its part on its own time: trim once it has had a moment.
    window_->releaseResources();
    QTimer::singleShot(kTrimAfterHide, this, [this] {
        if (window_ && !window_->isVisible()) returnFreedMemory();
    });
    state_.lastHidden.set(std::chrono::steady_clock::now());
    announcePressWatch();
}

void Popover::toggle() {
    if (!window_) return;
    if (window_->isVisible()) {
        hide();
        return;
    }
    const auto hiddenAt = state_.lastHidden.get();
    if (hiddenAt && std::chrono::steady_clock::now() - *hiddenAt < kToggleGuard) return;
    show();
}

void Popover::toggleFromTray() {
    if (hiddenByPress_) {
        setHiddenByPress(false);
        return;
    }
    toggle();
}

void Popover::recordAnchor(std::optional<QPoint> clickPixels) {
    std::optional<QPointF> click;
    if (clickPixels) click = QPointF(*clickPixels);
    const auto anchor = trayAnchorFor(currentScreens(), QPointF(QCursor::pos()), click);
    if (anchor) placement_.setAnchor(anchor);
}

void Popover::startDrag() {
    if (!window_) return;
    dragOrigin_ = window_->position();
    placement_.dragging = true;
    if (!window_->startSystemMove()) placement_.dragging = false;
}

// A press on the drag strip without motion moves nothing, so no move event clears the flag;
// the release (seen on the window, or anywhere while the window manager holds the pointer) or
// the focus coming back ends such a drag. After a real move the window manager may give the
// focus back before it reports the move: that move still ends the drag itself.
void Popover::endDragIfNotMoved() {
    if (!placement_.dragging) return;
    const auto now = positionOnServer(*window_).value_or(window_->position());
    if (now == dragOrigin_) placement_.dragging = false;
}

void Popover::attach() {
    if (!window_) return;
    const auto saved = placement_.saved();
    placement_.save({false, saved.left, saved.top});
    (void)place();
    events_.emitEvent("popover-detached", false);
}

bool Popover::savedDetached() const { return placement_.saved().detached; }

void Popover::setHoldOpen(bool on) {
    state_.holdOpen = on;
    if (!on && window_ && window_->isVisible()) window_->requestActivate();
}

void Popover::pressAnywhere(QPoint global) {
    const bool shown = window_ && window_->isVisible();
    if (!shown || panelGeometry().contains(global) || onAnotherOwnWindow(window_.get(), global)) {
        setHiddenByPress(false);
        return;
    }
    hiddenByPress_ = true;
    hide();
}

void Popover::releaseAnywhere() {
    if (window_) endDragIfNotMoved();
}

QRect Popover::panelGeometry() const { return window_->geometry().adjusted(margin_, margin_, -margin_, -margin_); }

bool Popover::wantsPresses() const {
    // After a press hid it, the next press tells whether a tray click still belongs to that one.
    return hiddenByPress_ || (window_ && window_->isVisible());
}

void Popover::setHiddenByPress(bool on) {
    hiddenByPress_ = on;
    announcePressWatch();
}

void Popover::announcePressWatch() {
    const bool wanted = wantsPresses();
    if (wanted == wantedPresses_) return;
    wantedPresses_ = wanted;
    Q_EMIT wantsPressesChanged(wanted);
}

void Popover::onMoved() {
    const bool wasDragging = placement_.dragging.exchange(false);
    const auto saved = placement_.saved();
    if (!wasDragging && !saved.detached) return; // our own placing of an attached popover
    const auto pos = panelGeometry().topLeft();
    placement_.save({true, static_cast<double>(pos.x()), static_cast<double>(pos.y())});
    if (!saved.detached) events_.emitEvent("popover-detached", true);
}

void Popover::onActiveChanged() {
    if (!window_ || !window_->isVisible()) return;
    if (window_->isActive()) {
        focusLoss_.stop();
        endDragIfNotMoved();
        return;
    }
    if (focusLoss_.interval() > 0)
        focusLoss_.start();
    else
        hideOnFocusLoss();
}

void Popover::hideOnFocusLoss() {
    // During a system move the window loses the focus until the button is released.
    if (state_.holdOpen || placement_.dragging) return;
    hide();
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Move && window_->isVisible()) onMoved();
    if (watched == window_.get() && event->type() == QEvent::MouseButtonRelease) endDragIfNotMoved();
    return QObject::eventFilter(watched, event);
}

} // namespace wrenfold
