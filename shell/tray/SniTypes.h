#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

namespace wrenfold {

// StatusNotifierItem wire types: an icon is (iiay) with ARGB32 pixels in network byte order,
// a tooltip is (s a(iiay) s s).
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using SniPixmaps = QList<SniPixmap>;

struct SniToolTip {
    QString iconName;
    SniPixmaps icon;
    QString title;
    QString text;
};

[[nodiscard]] SniPixmap toSniPixmap(const QImage& image);
// Once, before the item is put on the bus.
void registerSniTypes();

QDBusArgument& operator<<(QDBusArgument& out, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& in, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& tip);

} // namespace wrenfold

Q_DECLARE_METATYPE(wrenfold::SniPixmap)
Q_DECLARE_METATYPE(wrenfold::SniToolTip)
