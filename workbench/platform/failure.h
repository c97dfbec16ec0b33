// The message of a caught failure, for the texts the workbench shows or prints.
#pragma once

#include <QString>

#include <exception>

namespace platform {

// what() of a standard exception; "未知错误" for anything else that was thrown.
inline QString FailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace platform
