#include "runtime/MultipartBody.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QHttpPart>

namespace wrenfold {

namespace {

// A part's bytes that may be rewound only while none of them has been read.
class ReadOncePart final : public QBuffer {
public:
    ReadOncePart(const std::string& bytes, QObject* parent) : QBuffer(parent) {
        setData(QByteArray::fromStdString(bytes));
        open(QIODevice::ReadOnly);
    }
    bool reset() override { return !handedOut_ && QBuffer::reset(); }
    bool seek(qint64 position) override { return (!handedOut_ || position == pos()) && QBuffer::seek(position); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = QBuffer::readData(data, maxSize);
        if (n > 0) handedOut_ = true;
        return n;
    }

private:
    bool handedOut_ = false;
};

} // namespace

std::string quotedFormName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

QHttpMultiPart* multipartBody(const HttpForm& form, QObject* parent) {
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
    for (const auto& field : form) {
        QHttpPart part;
        std::string disposition = "form-data; name=\"" + quotedFormName(field.name) + "\"";
        if (field.fileName) {
            disposition += "; filename=\"" + quotedFormName(*field.fileName) + "\"";
            const bool plainType =
                !field.contentType.empty() && field.contentType.find_first_of("\r\n") == std::string::npos;
            part.setRawHeader("Content-Type", plainType ? QByteArray::fromStdString(field.contentType)
                                                        : QByteArray("application/octet-stream"));
        }
        part.setRawHeader("Content-Disposition", QByteArray::fromStdString(disposition));
        part.setBodyDevice(new ReadOncePart(field.value, multipart));
        multipart->append(part);
    }
    return multipart;
}

} // namespace wrenfold
