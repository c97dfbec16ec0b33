// What the information buttons and the file tab decide apart from adb itself (the commands and their parsers
// are in adb/deviceinfo.h and adb/files.h). QtCore only.
#pragma once

#include <QString>

namespace devicecommands {

// What GetAndroidVersion answers without a device.
inline const QString kNoVersion = QStringLiteral("erro");

// The send browse pre-fills a single blank as the name, so confirming it inside a folder returns the folder's
// path + "/ ": that gives the folder's path. Any other path is returned unchanged.
QString SendSourceFromDialog(const QString &chosenPath);

} // namespace devicecommands
