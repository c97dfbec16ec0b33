// Mobile operator province encoded in a box's serial number: the third and fourth characters of the serial
// name the province of the operator that issued the box.
#pragma once

#include <QString>

class CmccSN {
public:
    CmccSN() = delete;

    // The province text for the serial's code, or the empty text when no code matches (or the serial is too
    // short to hold one).
    static QString GetCmccZone(const QString &serial);
};
