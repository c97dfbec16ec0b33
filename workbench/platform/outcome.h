// What a call returned or threw, kept to be handed back to the thread that asked for it.
#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace platform {

template <typename R>
class Outcome {
public:
    // Runs fn (on whichever thread) and keeps its result or its exception.
    template <typename F>
    void Run(F &fn)
    {
        try {
            value_.emplace(fn());
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    // The result; throws what fn threw. Call once, after Run.
    R Take()
    {
        if (failure_)
            std::rethrow_exception(failure_);
        return std::move(*value_);
    }

private:
    std::optional<R> value_;
    std::exception_ptr failure_;
};

template <>
class Outcome<void> {
public:
    template <typename F>
    void Run(F &fn)
    {
        try {
            fn();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    void Take()
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::exception_ptr failure_;
};

} // namespace platform
