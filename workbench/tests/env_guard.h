// Environment variables a test sets for the program under test, put back when the test ends.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <initializer_list>
#include <utility>

// Remembers the variables a fixture is about to change and restores the runner's own values (a variable that
// was not set is unset again). Restore() runs at the latest when the guard goes; a fixture calls it in its
// tear-down where the order against other clean-up matters.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;
    ~EnvGuard() { Restore(); }

    // Remembers the present values of variables that the test body changes itself.
    void Save(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            Remember(name);
    }

    // Remembers the variable, then sets it.
    void Set(const char *name, const QByteArray &value)
    {
        Remember(name);
        qputenv(name, value);
    }

    void Restore()
    {
        for (const auto &[name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        saved_.clear();
    }

private:
    // Only the first value counts: a variable set twice goes back to what it was before the test.
    void Remember(const char *name)
    {
        for (const auto &entry : std::as_const(saved_))
            if (qstrcmp(entry.first, name) == 0)
                return;
        saved_.append({name, qgetenv(name)});
    }

    QList<std::pair<const char *, QByteArray>> saved_;
};
