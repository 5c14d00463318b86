#include "ui/entry/ProjectPickerModel.h"

#include <algorithm>

namespace wrenfold::ui {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
} // namespace

ProjectPickerModel::ProjectPickerModel(bool projectsOnly, QObject* parent)
    : QObject(parent),
      projectsOnly_(projectsOnly) {
    rows_.setParent(this);
    rebuild();
}

void ProjectPickerModel::setOptions(std::vector<PickerOption> options, std::vector<double> scores) {
    if (options == options_ && scores == scores_) return;
    const auto active = pickerSpot(list_, options_, cursor_.active());
    options_ = std::move(options);
    scores_ = std::move(scores);
    rebuild(active);
    shown_ = value_ ? findPickerOption(options_, *value_, projectsOnly_) : std::nullopt;
    Q_EMIT valueChanged();
}

void ProjectPickerModel::setValue(const std::optional<PickerValue>& value) {
    const auto shown = value ? findPickerOption(options_, *value, projectsOnly_) : std::nullopt;
    if (value == value_ && shown == shown_) return;
    value_ = value;
    shown_ = shown;
    Q_EMIT valueChanged();
}

const PickerOption* ProjectPickerModel::shownOption() const { return shown_ ? &options_[*shown_] : nullptr; }

QString ProjectPickerModel::projectName() const { return shownOption() ? qs(shownOption()->projectName) : QString(); }

QString ProjectPickerModel::detail() const {
    const auto* option = shownOption();
    if (!option) return {};
    return qs(option->taskName.empty() ? option->clientName : option->taskName);
}

QString ProjectPickerModel::color() const { return shownOption() ? qs(shownOption()->color) : QString(); }

QString ProjectPickerModel::tooltip() const { return shownOption() ? qs(shownOption()->tooltip()) : QString(); }

QString ProjectPickerModel::placeholder() const {
    return projectsOnly_ ? QStringLiteral("Choose a project") : QStringLiteral("Choose project and task type");
}

QString ProjectPickerModel::searchPlaceholder() const {
    return projectsOnly_ ? QStringLiteral("Search client or project")
                         : QStringLiteral("Search client, project or task type");
}

QString ProjectPickerModel::searchName() const {
    return projectsOnly_ ? QStringLiteral("Search projects") : QStringLiteral("Search projects and task types");
}

void ProjectPickerModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    Q_EMIT queryChanged();
    rebuild();
}

void ProjectPickerModel::rebuild(const std::optional<PickerSpot>& keep) {
    list_ = buildPickerList(options_, scores_, query_.toStdString());
    rows_.setList(list_, options_);
    Q_EMIT listChanged();
    const auto kept = keep ? pickerPosition(list_, options_, *keep) : std::nullopt;
    setActive([&] {
        cursor_.reset();
        if (kept) cursor_.hover(*kept, list_.positions.size());
    });
}

void ProjectPickerModel::setActive(const std::function<void()>& move) {
    const int before = cursor_.active();
    move();
    if (cursor_.active() != before) Q_EMIT activePositionChanged();
}

void ProjectPickerModel::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    setActive([this] { cursor_.reset(); });
    Q_EMIT openChanged();
}

void ProjectPickerModel::toggle() { setOpen(!open_); }

void ProjectPickerModel::close() { setOpen(false); }

void ProjectPickerModel::down() {
    setActive([this] { cursor_.down(list_.positions.size()); });
}

void ProjectPickerModel::up() {
    setActive([this] { cursor_.up(); });
}

bool ProjectPickerModel::enter() {
    if (!cursor_.valid(list_.positions.size())) return false;
    choose(cursor_.active());
    return true;
}

bool ProjectPickerModel::pressKey(int key) {
    switch (key) {
    case Qt::Key_Down:
        down();
        return true;
    case Qt::Key_Up:
        up();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (void)enter();
        return true;
    default:
        return false;
    }
}

void ProjectPickerModel::hover(int position) {
    setActive([&] { cursor_.hover(position, list_.positions.size()); });
}

void ProjectPickerModel::choose(int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= list_.positions.size()) return;
    const auto value = options_[list_.positions[static_cast<std::size_t>(position)]].value();
    setOpen(false);
    setQuery(QString());
    setValue(value);
    if (onChosen_) onChosen_(value);
    Q_EMIT chosen(qs(value.projectId), qs(value.taskId), value.billable);
}

} // namespace wrenfold::ui
