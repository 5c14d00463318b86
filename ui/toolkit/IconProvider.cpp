#include "ui/toolkit/IconProvider.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace wrenfold::ui {

namespace {
constexpr int kDefaultSize = 16;

bool plainName(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (!(c.isLower() || c.isDigit() || c == u'-')) return false;
    return true;
}
} // namespace

QByteArray tintedIconSvg(const QString& name, const QString& color, bool filled) {
    if (!plainName(name)) return {};
    QFile file(QStringLiteral(":/wrenfold/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    if (filled) svg.replace("fill=\"none\"", "fill=\"currentColor\"");
    const QColor tint(color);
    svg.replace("currentColor", (tint.isValid() ? tint : QColor(Qt::black)).name(QColor::HexRgb).toLatin1());
    return svg;
}

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype query = id.indexOf(u'?');
    const QString name = query < 0 ? id : id.left(query);
    const QUrlQuery options(query < 0 ? QString() : id.mid(query + 1));
    const QString color = options.queryItemValue(QStringLiteral("color"));
    const bool filled = options.queryItemValue(QStringLiteral("fill")) == QLatin1String("1");
    const QSize target(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSize,
                       requestedSize.height() > 0 ? requestedSize.height() : kDefaultSize);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(tintedIconSvg(name, color, filled));
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    if (size) *size = target;
    return image;
}

} // namespace wrenfold::ui
