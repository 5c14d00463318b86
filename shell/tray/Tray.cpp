#include "shell/tray/Tray.h"

#include "shell/AppConfig.h"
#include "shell/platform/TrayPanel.h"
#include "shell/platform/WindowPosition.h"
#include "shell/popover/Popover.h"
#include "shell/title/TitleText.h"
#include "shell/tray/StatusNotifierItem.h"
#include "shell/tray/TrayImages.h"
#include "shell/tray/TrayMenu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

namespace wrenfold {

namespace {

QList<QImage> imagesFor(bool running) { return trayImagesAtEverySize(running ? &runningTrayImage : &idleTrayImage); }

// Every size drawn on its own, so that the tray's size is never a scaled-down larger one.
QIcon iconOf(QImage (*draw)(int size)) {
    QIcon icon;
    for (const auto& image : trayImagesAtEverySize(draw)) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
QString iconNameFor(bool running) { return running ? runningTrayIconName() : idleTrayIconName(); }

// Hosts do not always send where the click was; (0, 0) or a point off every screen is not real.
std::optional<QPoint> plausiblePoint(int x, int y) {
    if (x == 0 && y == 0) return std::nullopt;
    for (auto* screen : QGuiApplication::screens()) {
        const auto geometry = screen->geometry();
        const QRect pixels(geometry.topLeft() * screen->devicePixelRatio(),
                           geometry.size() * screen->devicePixelRatio());
        if (pixels.contains(x, y)) return QPoint(x, y);
    }
    return std::nullopt;
}

} // namespace

Tray::Tray(QDBusConnection bus, Popover& popover, TrayMenu& menu)
    : popover_(popover),
      menu_(menu),
      item_(std::make_unique<StatusNotifierItem>(std::move(bus), QString::fromLatin1(config::kAppId),
                                                 QString::fromLatin1(config::kProductName))),
      toolTip_(QString::fromStdString(trayToolTip(std::nullopt))) {
    connect(item_.get(), &StatusNotifierItem::activated, this,
            [this](int x, int y) { leftClick(plausiblePoint(x, y)); });
    connect(item_.get(), &StatusNotifierItem::contextMenuRequested, this, [this](int x, int y) {
        auto point = plausiblePoint(x, y);
        if (point) *point /= QGuiApplication::primaryScreen()->devicePixelRatio();
        popUpMenu(point);
    });
    connect(item_.get(), &StatusNotifierItem::watcherChanged, this, [this](bool present) { useFallback(!present); });
}

Tray::~Tray() = default;

void Tray::start() {
    item_->setIconThemePath(trayIconThemePath(QCoreApplication::applicationDirPath()));
    item_->setIcon(imagesFor(false), iconNameFor(false));
    item_->setToolTip(toolTip_);
    const bool published = item_->publish();
    useFallback(!published || !item_->watcherPresent());
}

void Tray::useFallback(bool on) {
    if (!on) {
        if (fallback_) fallback_->hide();
        return;
    }
    if (!fallback_) {
        // The tray takes the icon in when it gets to it; only then is its panel behind the icon.
        embedWatch_ = std::make_unique<TrayEmbedWatch>();
        connect(embedWatch_.get(), &TrayEmbedWatch::placed, this, [this](WId window) {
            auto* icon = fallbackWindow();
            if (icon != nullptr && icon->winId() == window) matchPanel();
        });
        fallback_ = std::make_unique<QSystemTrayIcon>();
        connect(fallback_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                // Qt reports the icon's place inside the tray's window; the screen's is wanted.
                const auto rect = fallbackGeometry();
                leftClick(rect.isValid() ? std::optional<QPoint>(rect.center()) : std::nullopt);
            } else if (reason == QSystemTrayIcon::Context) {
                popUpMenu(std::nullopt);
            }
        });
    }
    fallback_->setIcon(fallbackIcon());
    fallback_->setToolTip(toolTip_);
    fallback_->show();
    matchPanel();
}

// Such a tray shows our pixels as they are: a black ring would vanish on a dark panel.
void Tray::matchPanel() {
    if (!fallback_ || !fallback_->isVisible()) return;
    const bool dark = trayPanelIsDark(fallbackGeometry());
    if (dark == darkPanel_) return;
    darkPanel_ = dark;
    fallback_->setIcon(fallbackIcon());
}

QIcon Tray::fallbackIcon() const {
    if (running_) return iconOf(&runningTrayImage);
    return iconOf(darkPanel_ ? &idleTrayImageForDarkPanel : &idleTrayImage);
}

void Tray::apply(const TrayChange& change) {
    if (change.running) running_ = *change.running;
    toolTip_ = QString::fromStdString(change.toolTip);
    if (change.running) item_->setIcon(imagesFor(running_), iconNameFor(running_));
    item_->setLabel(change.title ? QString::fromStdString(*change.title) : QString());
    item_->setToolTip(toolTip_);
    if (fallback_) {
        if (change.running) fallback_->setIcon(fallbackIcon());
        fallback_->setToolTip(toolTip_);
    }
}

void Tray::leftClick(std::optional<QPoint> clickPixels) {
    popover_.recordAnchor(clickPixels);
    popover_.toggleFromTray();
}

// The icon's own window: the one of the icon's size.
QWindow* Tray::fallbackWindow() const {
    if (!fallback_ || !fallback_->isVisible()) return nullptr;
    const QSize size = fallback_->geometry().size();
    for (auto* window : QGuiApplication::allWindows())
        if (window != popover_.window() && window->isVisible() && window->size() == size) return window;
    return nullptr;
}

QRect Tray::fallbackGeometry() const {
    if (!fallback_ || !fallback_->isVisible()) return {};
    const QRect place = fallback_->geometry();
    auto* window = fallbackWindow();
    if (window == nullptr) return place;
    // Before the tray takes it in, the icon is a window of its own at the screen's corner: not
    // in the tray, and no panel behind it.
    if (onRootWindow(*window).value_or(false)) return {};
    // An XEmbed tray reports the icon's place inside the tray's window; its own window knows
    // where that is on the screen.
    if (auto topLeft = positionOnServer(*window)) return QRect(*topLeft, place.size());
    return place;
}

void Tray::popUpMenu(std::optional<QPoint> at) {
    // The menu takes the focus, and an open popover hiding on that loss while the menu opens
    // took the menu down with it. Close it first, as a click anywhere else would.
    if (popover_.isShown()) popover_.hide();
    menu_.popUp(at.value_or(QCursor::pos()));
}

} // namespace wrenfold
