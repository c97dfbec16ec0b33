// Shared by the tests of the device-information extractors and composers: readable texts in failure messages, a
// named table row, and a getprop listing as a box prints it.
#pragma once

#include "adb_argv.h"

#include <QString>

#include <ostream>

struct Case {
    const char *name;
    QString input;
    QString expected;
};

inline std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}

inline const QString kGetprop = QStringLiteral("[dalvik.vm.heapsize]: [384m]\n"
                                               "[ro.build.version.release]: [9]\n"
                                               "[ro.build.version.sdk_full]: [28.1]\n"
                                               "[ro.build.version.sdk]: [28]\n"
                                               "[ro.product.cpu.abi]: [arm64-v8a]\n"
                                               "[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a,armeabi]\n"
                                               "[ro.product.model]: [M302A Box]\n"
                                               "[ro.serialno]: [00500100000000000000000000000123]\n");
