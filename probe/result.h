// Small result types: a value or the text of the failure that stopped it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace morvane {

struct Error {
    std::string text;
};

// The failure `inner` seen from the step that met it: "<prefix><inner>".
inline Error wrap(const std::string &prefix, const Error &inner)
{
    return Error{prefix + inner.text};
}

template <class T>
class Result {
public:
    Result(T value)
        : v_(std::move(value))
    {
    }
    Result(Error error)
        : v_(std::move(error))
    {
    }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() { return std::get<0>(v_); }
    const T &value() const { return std::get<0>(v_); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    const Error &error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// An operation with no value: empty when it worked.
using Status = std::optional<Error>;

} // namespace morvane
