/*
 * Publishes a tray icon over D-Bus with two cooperating objects: StatusNotifierItem holds the
 * state and talks to the bus, and SniAdaptor, its child, exposes that state as properties, methods
 * and signals. Hosts pull values through the adaptor's getters, while setIcon, setLabel and
 * setToolTip store a new value and then signal it. Clicks travel the other way, from the adaptor's
 * slots to the item's Qt signals. Registration with the watcher takes effect once publish() has
 * succeeded and is repeated when the watcher gets a new owner.
 */
#include "shell/tray/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace wrenfold {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

} // namespace

// The D-Bus face of the item. Property and method names are the protocol's.
class SniAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.kde.StatusNotifierItem\">\n"
                "    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
                "    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
                "    <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
                "    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"XAyatanaLabel\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"XAyatanaLabelGuide\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"XAyatanaOrderingIndex\" type=\"u\" access=\"read\"/>\n"
                "    <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" type=\"i\" "
                "direction=\"in\"/></method>\n"
                "    <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" "
                "type=\"i\" direction=\"in\"/></method>\n"
                "    <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/><arg name=\"y\" "
                "type=\"i\" direction=\"in\"/></method>\n"
                "    <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/><arg "
                "name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n"
                "    <signal name=\"NewTitle\"/>\n"
                "    <signal name=\"NewIcon\"/>\n"
                "    <signal name=\"NewAttentionIcon\"/>\n"
                "    <signal name=\"NewOverlayIcon\"/>\n"
                "    <signal name=\"NewToolTip\"/>\n"
                "    <signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>\n"
                "    <signal name=\"XAyatanaNewLabel\"><arg name=\"label\" type=\"s\"/><arg name=\"guide\" "
                "type=\"s\"/></signal>\n"
                "  </interface>\n")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(wrenfold::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(wrenfold::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(wrenfold::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(wrenfold::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    // The item is passed as the parent, which is how Qt finds the adaptor when the object is
    // exported with ExportAdaptors, and which makes the item delete it.
    explicit SniAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return item_->id(); }
    // The label is the timer title; hosts without labels show the title here.
    QString title() const { return item_->label().isEmpty() ? item_->title() : item_->label(); }
    // Constant, since hosts may hide an item whose status is Passive; an idle timer shows in the
    // icon instead.
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Shared by the text properties the item has no value for, so that a host reading them gets an
    // empty string and not an error.
    QString empty() const { return {}; }
    // Hosts prefer the named icon (a symbolic one takes the panel's text colour) and fall back
    // to the pixmap when they cannot find it.
    QString iconName() const { return item_->iconName(); }
    QString iconThemePath() const { return item_->iconThemePath(); }
    SniPixmaps iconPixmap() const { return item_->iconPixmap(); }
    SniPixmaps noPixmaps() const { return {}; }
    SniToolTip toolTip() const { return item_->toolTip(); }
    // False tells hosts that a left click should call Activate rather than open a menu.
    bool itemIsMenu() const { return false; }
    QString label() const { return item_->label(); }
    // Sample text from which a host can reserve a width, so that the panel need not shift as the
    // digits change.
    QString labelGuide() const { return QStringLiteral("00:00"); }
    uint orderingIndex() const { return 0; }

public Q_SLOTS:
    void Activate(int x, int y) { Q_EMIT item_->activated(x, y); }
    // Accepted and ignored; the slot answers the method announced in the introspection data above.
    void SecondaryActivate(int, int) {}
    void ContextMenu(int x, int y) { Q_EMIT item_->contextMenuRequested(x, y); }
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    // moc defines signals with its own argument names; these name the D-Bus signals' arguments.
    // NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);
    // NOLINTEND(readability-inconsistent-declaration-parameter-name)

private:
    StatusNotifierItem* item_;
};

// bus_ must stay declared before watcher_, which is built from it after the parameter has been
// moved away. The process id in the service name keeps two running instances apart: process 4242
// gets org.kde.StatusNotifierItem-4242-1.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QString title)
    : bus_(std::move(bus)),
      id_(std::move(id)),
      title_(std::move(title)),
      serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid())),
      adaptor_(new SniAdaptor(this)),
      watcher_(kWatcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    registerSniTypes();
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // One signal reports both arrival and loss; an empty new owner means the watcher
                // has left the bus.
                const bool present = !newOwner.isEmpty();
                if (present) registerWithWatcher();
                Q_EMIT watcherChanged(present);
            });
}

// Takes back the object and the name only after a successful publish(), which undoes its own
// partial work when it fails.
StatusNotifierItem::~StatusNotifierItem() {
    if (!published_) return;
    bus_.unregisterObject(kItemPath);
    bus_.unregisterService(serviceName_);
}

bool StatusNotifierItem::publish() {
    if (!bus_.isConnected()) return false;
    // The object goes on the bus before the name, so that a client that sees the name appear can
    // already read the properties.
    if (!bus_.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (!bus_.registerService(serviceName_)) {
        bus_.unregisterObject(kItemPath);
        return false;
    }
    // Must be set before registerWithWatcher(), which returns at once while it is false. Without a
    // watcher publish() still succeeds, and the owner-change handler registers the item later.
    published_ = true;
    if (watcherPresent()) registerWithWatcher();
    return true;
}

bool StatusNotifierItem::watcherPresent() const {
    auto* iface = bus_.interface();
    // The interface is null on a disconnected bus, and a failed query yields false, so both count
    // as no watcher.
    return iface && iface->isServiceRegistered(kWatcherService).value();
}

void StatusNotifierItem::registerWithWatcher() {
    // The owner-change handler can run before publish(), when there is no object or name to
    // announce yet.
    if (!published_) return;
    auto call = QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                               kWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    // Given a bus name rather than an object path, the watcher expects the item at the protocol's
    // standard path, so kItemPath must keep its value.
    call << serviceName_;
    bus_.asyncCall(call); // the answer carries nothing we need; never block start-up on it
}

// Replaces all sizes at once and signals on each call, even for the same icon. The name is kept
// only when a theme path is already set; otherwise it is cleared and hosts are left with the
// pixmaps.
void StatusNotifierItem::setIcon(const QList<QImage>& images, const QString& name) {
    icon_.clear();
    for (const auto& image : images) icon_.append(toSniPixmap(image));
    iconName_ = iconThemePath_.isEmpty() ? QString() : name;
    Q_EMIT adaptor_->NewIcon();
}

// Sends no signal and leaves the stored icon name alone; the next setIcon() takes the new path
// into account.
void StatusNotifierItem::setIconThemePath(const QString& path) { iconThemePath_ = path; }

void StatusNotifierItem::setLabel(const QString& label) {
    // Repeated values stop here, so they cause no bus traffic.
    if (label == label_) return;
    label_ = label;
    Q_EMIT adaptor_->XAyatanaNewLabel(label_, adaptor_->labelGuide());
    // The adaptor's Title returns the label while there is one, so a new label changes that
    // property too.
    Q_EMIT adaptor_->NewTitle();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (text == toolTip_) return;
    toolTip_ = text;
    Q_EMIT adaptor_->NewToolTip();
}

} // namespace wrenfold

#include "StatusNotifierItem.moc"
