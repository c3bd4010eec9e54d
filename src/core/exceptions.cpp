/*
 * Builds the core error's texts and names the class of any exception. The constructor stores the
 * message and details and keeps to_string() as UTF-8 for what(). exception_class_name tries each
 * known family by dynamic_cast and falls back to the demangled C++ type name.
 */
#include "core/exceptions.h"

#include "utils/exceptions.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace terravant::core {

// what_ is initialised last because it is declared after message and details, so to_string()
// already sees both; keeping the text in a member keeps what()'s pointer valid for the object's
// lifetime.
TerravantError::TerravantError(QString message_, std::optional<QString> details_)
    : message(std::move(message_)), details(std::move(details_)), what_(to_string().toStdString()) {}

QString TerravantError::to_string() const {
    if (details && !details->isEmpty())
        return message + QStringLiteral("\nDetalles: ") + *details;
    return message;
}

const char* TerravantError::what() const noexcept { return what_.c_str(); }

QString exception_class_name(const std::exception& exc) {
    // Each cast reaches class_name() through its own class, so a subclass answers with its own
    // name, e.g. "FileImportError".
    if (auto* e = dynamic_cast<const TerravantError*>(&exc)) return QString::fromLatin1(e->class_name());
    if (auto* e = dynamic_cast<const utils::TerravantError*>(&exc)) return QString::fromLatin1(e->class_name());
    if (auto* e = dynamic_cast<const ValueError*>(&exc)) return QString::fromLatin1(e->class_name());
    if (auto* e = dynamic_cast<const TypeError*>(&exc)) return QString::fromLatin1(e->class_name());
    if (auto* e = dynamic_cast<const RuntimeError*>(&exc)) return QString::fromLatin1(e->class_name());
    if (auto* e = dynamic_cast<const FileNotFoundError*>(&exc)) return QString::fromLatin1(e->class_name());

    // Other exceptions: the demangled name without its namespace, e.g. "std::invalid_argument"
    // gives "invalid_argument"; if demangling fails (status not 0), the raw mangled name is used.
    const char* mangled = typeid(exc).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

}  // namespace terravant::core
