#include "shell/popover/PlacementFile.h"

#include "core/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wrenfold {

std::string placementJson(const SavedPlacement& placement) {
    nlohmann::ordered_json object;
    object["detached"] = placement.detached;
    object["left"] = placement.left; // stored as double, so 812 is written 812.0
    object["top"] = placement.top;
    return object.dump();
}

SavedPlacement parsePlacement(const std::string& text) {
    const auto object = parseOutsideJson(text);
    if (object.is_discarded() || !object.is_object()) return {};
    auto detached = object.find("detached");
    auto left = object.find("left");
    auto top = object.find("top");
    if (detached == object.end() || left == object.end() || top == object.end()) return {};
    if (!detached->is_boolean() || !left->is_number() || !top->is_number()) return {};
    return {detached->get<bool>(), left->get<double>(), top->get<double>()};
}

SavedPlacement readPlacementFile(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    return parsePlacement(file.readAll().toStdString());
}

bool writePlacementFile(const QString& path, const SavedPlacement& placement) {
    if (path.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const auto text = placementJson(placement);
    return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

} // namespace wrenfold
