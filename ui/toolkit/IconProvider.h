#pragma once

#include <QQuickImageProvider>

namespace wrenfold::ui {

// Serves the embedded line icons tinted for the palette: `image://icon/<name>?color=<#rrggbb>`,
// with `&fill=1` for the solid form (the outline filled with the same colour).
// The icons draw with `currentColor`, which is replaced before rendering, so one file serves
// every colour and both variants without a colour effect in the scene.
class IconProvider final : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The SVG text of an embedded icon with `currentColor` replaced, its shapes filled when
// `filled`; empty when no such icon.
[[nodiscard]] QByteArray tintedIconSvg(const QString& name, const QString& color, bool filled = false);

} // namespace wrenfold::ui
