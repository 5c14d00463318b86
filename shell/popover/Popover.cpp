#include "shell/popover/Popover.h"

#include "shell/AppConfig.h"
#include "shell/AppState.h"
#include "shell/bridge/EventHub.h"
#include "shell/platform/TaskbarHints.h"
#include "shell/popover/PlaceholderPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMoveEvent>
#include <QScreen>

#include <chrono>
#include <cmath>

namespace wrenfold {

namespace {

constexpr auto kToggleGuard = std::chrono::milliseconds(300);

std::vector<ScreenArea> currentScreens() {
    std::vector<ScreenArea> screens;
    auto list = QGuiApplication::screens();
    if (auto* primary = QGuiApplication::primaryScreen()) {
        list.removeAll(primary);
        list.prepend(primary);
    }
    for (auto* screen : list)
        screens.push_back({QRectF(screen->geometry()), QRectF(screen->availableGeometry()), 0,
                           screen->devicePixelRatio()});
    return screens;
}

} // namespace

Popover::Popover(AppState& state, PlacementStore& placement, EventHub& events)
    : state_(state), placement_(placement), events_(events), window_(std::make_unique<QQuickWindow>()) {
    auto* w = window_.get();
    w->setObjectName(QString::fromLatin1(config::kWindowLabel));
    w->setTitle(QString::fromLatin1(config::kWindowTitle));
    w->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat format = w->format();
    format.setAlphaBufferSize(8);
    w->setFormat(format);
    w->setColor(Qt::transparent);
    w->resize(config::kWindowSize);
    w->setMinimumSize(config::kWindowSize);
    w->setMaximumSize(config::kWindowSize);
    w->installEventFilter(this);
    connect(w, &QWindow::activeChanged, this, &Popover::onActiveChanged);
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
        installPlaceholderPanel(*window_, [this] { startDrag(); }, placeholderMessage_);
}

bool Popover::place() {
    placement_.dragging = false;
    const auto saved = placement_.saved();
    PlacementRequest request{currentScreens(), QPointF(QCursor::pos()), placement_.anchorOffset(), saved,
                             QSizeF(window_->size()), 0};
    const auto decision = placePopover(request);
    if (decision.topLeft)
        window_->setPosition(QPoint(static_cast<int>(std::lround(decision.topLeft->x())),
                                    static_cast<int>(std::lround(decision.topLeft->y()))));
    if (decision.rewrite) placement_.save(*decision.rewrite);
    return decision.detached;
}

void Popover::show() {
    if (!window_) return;
    ensureContent();
    const bool detached = place();
    keepOutOfTaskbars(*window_);
    window_->show();
    window_->requestActivate();
    window_->raise();
    events_.emitEvent("popover-detached", detached);
    events_.emitEvent("popover-shown", nullptr);
}

void Popover::showQueued() {
    QMetaObject::invokeMethod(this, [this] { show(); }, Qt::QueuedConnection);
}

void Popover::hide() {
    if (!window_) return;
    window_->hide();
    state_.lastHidden.set(std::chrono::steady_clock::now());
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

void Popover::recordAnchor(std::optional<QPoint> clickPixels) {
    std::optional<QPointF> click;
    if (clickPixels) click = QPointF(*clickPixels);
    const auto offset = anchorOffsetFor(currentScreens(), QPointF(QCursor::pos()), click);
    if (offset) placement_.setAnchorOffset(offset);
}

void Popover::startDrag() {
    if (!window_) return;
    placement_.dragging = true;
    if (!window_->startSystemMove()) placement_.dragging = false;
}

void Popover::attach() {
    if (!window_) return;
    const auto saved = placement_.saved();
    placement_.save({false, saved.left, saved.top});
    (void)place();
    events_.emitEvent("popover-detached", false);
}

bool Popover::savedDetached() const { return placement_.saved().detached; }

void Popover::refocusIfVisible() {
    if (window_ && window_->isVisible()) window_->requestActivate();
}

void Popover::onMoved() {
    const bool wasDragging = placement_.dragging.exchange(false);
    const auto saved = placement_.saved();
    if (!wasDragging && !saved.detached) return;   // our own placing of an attached popover
    const auto pos = window_->position();
    placement_.save({true, static_cast<double>(pos.x()), static_cast<double>(pos.y())});
    if (!saved.detached) events_.emitEvent("popover-detached", true);
}

void Popover::onActiveChanged() {
    if (!window_ || window_->isActive() || !window_->isVisible()) return;
    // During a system move the window loses the focus until the button is released.
    if (state_.holdOpen || placement_.dragging) return;
    hide();
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Move && window_->isVisible()) onMoved();
    return QObject::eventFilter(watched, event);
}

} // namespace wrenfold
