#pragma once

#include <QQuickImageProvider>

namespace wrenfold::ui {

// Serves the embedded line icons tinted for the palette: `image://icon/<name>?color=<#rrggbb>`.
// The icons draw with `currentColor`, which is replaced before rendering, so one file serves
// every colour and both variants without a colour effect in the scene.
class IconProvider final : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The SVG text of an embedded icon with `currentColor` replaced; empty when no such icon.
[[nodiscard]] QByteArray tintedIconSvg(const QString& name, const QString& color);

} // namespace wrenfold::ui
