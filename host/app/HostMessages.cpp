/*
 * Tells messages either in modal boxes over a chosen parent or as lines on a stream, which also
 * keeps each error for the caller to collect.
 */
#include "HostMessages.h"

#include <QMessageBox>
#include <ostream>
#include <utility>

namespace modelhost {

void BoxMessages::Tell(Severity severity, const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (severity == Severity::Warning)
        QMessageBox::warning(parent_, "model-host", message);
    else
        QMessageBox::critical(parent_, "model-host", message);
}

void StreamMessages::Tell(Severity severity, const std::string& text) {
    // std::endl flushes, so each line shows at once.
    out_ << "model-host: " << (severity == Severity::Warning ? "warning: " : "error: ") << text
         << std::endl;
    if (severity == Severity::Error) errors_.push_back(text);
}

std::vector<std::string> StreamMessages::TakeErrors() {
    // Hands over the kept errors and leaves the list empty, so each error is taken once.
    return std::exchange(errors_, {});
}

}  // namespace modelhost
