#pragma once

#include "ports/Http.h"

class QHttpMultiPart;
class QObject;

namespace wrenfold {

// The form as Qt's multipart/form-data body. Every part refuses to be read a second time once
// any of its bytes went out, so Qt cannot quietly send the request again (see QtHttp).
[[nodiscard]] QHttpMultiPart* multipartBody(const HttpForm& form, QObject* parent = nullptr);

// A name or file name as it may stand between the quotes of a Content-Disposition header:
// quote, CR and LF percent-encoded, as browsers send them.
[[nodiscard]] std::string quotedFormName(const std::string& name);

} // namespace wrenfold
