/*
 * Puts the expense rules in front of QML: it converts text between Qt and standard strings, feeds
 * the project picker and the work item suggestions, and brings in receipts from the chooser or the
 * clipboard. Input goes down into editor_, whose change event runs fieldsChanged; that passes the
 * project to both helper models and emits changed, so QML reads its properties again. A receipt
 * from either source ends in offer, which hands it to the rules and then rebuilds the thumbnail.
 * The popover hold begins in openChooser and ends with the chooser's answer or on close.
 */
#include "ui/expense/ExpenseEditorModel.h"

#include "ui/expense/ReceiptFileRead.h"
#include "ui/expense/ReceiptRules.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace wrenfold::ui {

namespace {

constexpr int kThumbnailPixels = 80; // 40 px at twice the density

// At most `limit` UTF-16 units (as a field's maximum length counts), never half a character.
QString limited(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    // With a limit of 60, a character whose two halves are units 60 and 61 would be split, so 59
    // units are kept.
    int end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

QString mediaTypeOf(const QString& path) { return QMimeDatabase().mimeTypeForFile(path).name(); }

} // namespace

ExpenseEditorModel::ExpenseEditorModel(ExpenseServices& services, ShellApi& shell, std::optional<Expense> expense,
                                       ExpenseDefaults defaults, ExpenseWorkspace workspace, QObject* parent)
    : QObject(parent),
      services_(services),
      shell_(shell),
      editor_(services.requests, std::move(expense), std::move(defaults), std::move(workspace),
              {[this] { fieldsChanged(); }, [this] { Q_EMIT saved(); }, [this] { Q_EMIT focusAmountRequested(); }}),
      hold_(services.scheduler, services.platform, [&shell](bool on) { shell.holdOpen(on); }) {
    // The picker and the suggestions are members but also QObject children, so QML does not take
    // ownership of them. Members are destroyed before the QObject base, so each leaves the child
    // list before the base deletes its children.
    picker_.setParent(this);
    picker_.setOptions(editor_.projectOptions(), editor_.projectScores());
    picker_.setOnChosen([this](const PickerValue& value) { editor_.chooseProject(value.projectId); });
    suggestions_.setParent(this);
    // Only an editable expense gets a source and a pick handler. The user id stays empty unless
    // the bootstrap holds user.id as a string.
    if (services_.workItems && !editor_.readOnly()) {
        const auto& bootstrap = editor_.bootstrap();
        std::optional<std::string> userId;
        if (const auto user = bootstrap.find("user"); user != bootstrap.end() && user->is_object()) {
            if (const auto id = user->find("id"); id != user->end() && id->is_string()) userId = id->get<std::string>();
        }
        suggestions_.setUserId(std::move(userId));
        suggestions_.setOnPicked([this](const WorkItem& item) {
            editor_.pickWorkItem(item);
            setSearchText({});
        });
        // Connected before setSource, so items reported while the source is being set already
        // reach the editor.
        connect(&suggestions_, &WorkItemSuggestionsModel::itemsChanged, this, [this] {
            if (const auto* list = suggestions_.list()) editor_.setWorkItems(list->items());
        });
        suggestions_.setSource(services_.workItems);
    }
    // Gives the picker and the suggestions their first project before the editor asks for the
    // categories.
    fieldsChanged();
    editor_.start();
}

ExpenseEditorModel::~ExpenseEditorModel() {
    *alive_ = false;
    // The hold goes with the editor (released once); the preview with it.
}

// The picker's value is rebuilt from the editor each time, so a project chosen by picking a work
// item shows in the picker too. Without a project the picker gets no value.
void ExpenseEditorModel::fieldsChanged() {
    const auto& project = editor_.projectId();
    suggestions_.setProject(project);
    picker_.setValue(project ? std::optional(PickerValue{*project, {}, editor_.billableAllowed()}) : std::nullopt);
    Q_EMIT changed();
}

QString ExpenseEditorModel::deleteLabel() const {
    return editor_.deleteArmed() ? QStringLiteral("Delete for good?") : QStringLiteral("Delete");
}

QString ExpenseEditorModel::submitLabel() const {
    return editor_.existing() ? QStringLiteral("Save") : QStringLiteral("Add expense");
}

QString ExpenseEditorModel::closeLabel() const {
    return editor_.readOnly() ? QStringLiteral("Close") : QStringLiteral("Cancel");
}

// Zero when nothing is linked; hasLinkedWorkItem tells the two cases apart.
int ExpenseEditorModel::linkedNumber() const {
    const auto& linked = editor_.linkedWorkItem();
    return linked ? static_cast<int>(linked->number) : 0;
}

QString ExpenseEditorModel::linkedTitle() const {
    const auto& linked = editor_.linkedWorkItem();
    return linked ? qs(linked->title) : QString();
}

void ExpenseEditorModel::setSearchText(const QString& text) {
    // A field that writes back the same text must not start another query or signal.
    if (text == searchText_) return;
    searchText_ = text;
    suggestions_.setQuery(text.toStdString());
    Q_EMIT changed();
}

void ExpenseEditorModel::setCategory(const QString& text) {
    // The limit counts UTF-16 units before the conversion, so the resulting UTF-8 string can be
    // longer than 60 bytes.
    editor_.setCategory(limited(text, kCategoryLimit).toStdString());
}

QStringList ExpenseEditorModel::categoryChips() const {
    if (editor_.readOnly()) return {};
    QStringList chips;
    for (const auto& chip : editor_.categoryChips()) chips << qs(chip);
    return chips;
}

void ExpenseEditorModel::setNotes(const QString& text) { editor_.setNotes(limited(text, kNotesLimit).toStdString()); }

QString ExpenseEditorModel::billableNote() const {
    return editor_.billableAllowed() ? QStringLiteral("Passed on to the client")
                                     : QStringLiteral("Non-billable project");
}

QString ExpenseEditorModel::billableTip() const {
    return editor_.billableAllowed() ? QStringLiteral("Passed on to the client")
                                     : QStringLiteral("This project is non-billable");
}

bool ExpenseEditorModel::receiptIsPdf() const { return pdfReceiptName(editor_.receiptName()); }

QString ExpenseEditorModel::pasteHint() const {
    // The paste key as this system names it.
    return QStringLiteral(" · or paste with Ctrl+V");
}

void ExpenseEditorModel::save() { editor_.save(); }

bool ExpenseEditorModel::pressKey(int key, int modifiers) {
    // The keypad and layout-group flags are dropped because the paste comparison below needs the
    // modifiers to match exactly.
    const auto held = Qt::KeyboardModifiers(modifiers) & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Only Ctrl is tested, so Ctrl+Shift+Enter saves too.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && held.testFlag(Qt::ControlModifier)) {
        save();
        return true;
    }
    const QKeySequence pressed(QKeyCombination(held, static_cast<Qt::Key>(key)));
    // The platform can bind several keys to paste, so the whole list is searched. When the
    // clipboard has no receipt, paste returns false and the key is left to the focused field.
    if (QKeySequence::keyBindings(QKeySequence::Paste).contains(pressed)) return paste();
    return false;
}

bool ExpenseEditorModel::searchKey(int key, int modifiers) {
    return pressKey(key, modifiers) || suggestions_.pressKey(key);
}

void ExpenseEditorModel::pressDelete() { editor_.pressDelete(); }

void ExpenseEditorModel::close() {
    // A save under way keeps the editor until its answer: a success closes it as saved, and a
    // failure is shown here with the values still in place.
    if (editor_.saving()) return;
    // Released before the signal, so the popover is no longer held while listeners react to it.
    hold_.release();
    Q_EMIT closed();
}

void ExpenseEditorModel::openReceiptOnWeb() {
    if (const auto url = editor_.receiptWebUrl(); !url.empty()) shell_.openUrl(url);
}

void ExpenseEditorModel::removeReceipt() {
    editor_.removeReceipt();
    refreshThumbnail();
}

void ExpenseEditorModel::openChooser() {
    // The hold is asked for last, so none is taken without a chooser to answer and end it. When
    // begin refuses, no chooser is opened.
    if (!controlsEnabled() || !services_.chooser || !hold_.begin()) return;
    services_.chooser->chooseReceipt(
        [this, alive = std::weak_ptr<bool>(alive_)](const std::optional<std::string>& path) {
            // The weak pointer expires when the model's alive_ is destroyed, so a late answer
            // returns before it touches the model.
            if (alive.expired()) return;
            chooserAnswered(path);
        });
}

void ExpenseEditorModel::chooserAnswered(const std::optional<std::string>& path) {
    // An answer without a path takes no file, yet the hold must end then too.
    hold_.release();
    if (path) takeReceiptFile(QString::fromStdString(*path));
}

void ExpenseEditorModel::takeReceiptFile(const QString& path) {
    // Only the file's details are gathered here; its bytes are left to the read function, which
    // owns a copy of the path and is given the size limit again, as a file can grow after it was
    // measured.
    const QFileInfo info(path);
    offer(info.fileName(), mediaTypeOf(path), info.size(),
          [path]() { return readReceiptFile(QFile::encodeName(path).toStdString(), kLargestReceiptBytes); });
}

void ExpenseEditorModel::offer(const QString& name, const QString& mediaType, qint64 size,
                               const std::function<std::optional<std::string>()>& read) {
    editor_.offerReceipt(name.toStdString(), mediaType.toStdString(), size, read);
    refreshThumbnail();
}

bool ExpenseEditorModel::paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && takePaste(*data);
}

bool ExpenseEditorModel::takePaste(const QMimeData& data) {
    if (!controlsEnabled()) return false;
    // Files win over pixels. Web links, folders and files of other types are passed over, and the
    // first accepted file ends the search.
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.isFile() && acceptedReceipt(info.fileName().toStdString(), mediaTypeOf(path).toStdString())) {
            takeReceiptFile(path);
            return true;
        }
    }
    // A copied image (a screenshot) arrives as pixels: it becomes a PNG file.
    if (data.hasImage()) {
        const auto image = qvariant_cast<QImage>(data.imageData());
        if (image.isNull()) return false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return false;
        // The read function refers to the local png, so it must not be kept or called after offer
        // returns.
        offer(QStringLiteral("image.png"), QStringLiteral("image/png"), png.size(),
              [&png]() -> std::optional<std::string> { return png.toStdString(); });
        return true;
    }
    return false;
}

// Works the preview out afresh from the editor's new receipt. No file, a type without a preview,
// or bytes that do not decode leave it empty.
void ExpenseEditorModel::refreshThumbnail() {
    QString next;
    if (const auto& file = editor_.newReceipt(); file && previewableReceipt(file->mediaType)) {
        QImage image;
        if (image.loadFromData(reinterpret_cast<const uchar*>(file->bytes.data()),
                               static_cast<int>(file->bytes.size()))) {
            // The shorter side becomes 80 pixels and the longer one may exceed that: an image of
            // 400 by 200 becomes 160 by 80.
            const QImage small = image.scaled(kThumbnailPixels, kThumbnailPixels, Qt::KeepAspectRatioByExpanding,
                                              Qt::SmoothTransformation);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (small.save(&buffer, "PNG"))
                next = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        }
    }
    // The rules have already handled the file by now, so a different thumbnail needs its own
    // signal; an equal one sends none.
    if (next != thumbnail_) {
        thumbnail_ = next;
        Q_EMIT changed();
    }
}

} // namespace wrenfold::ui
