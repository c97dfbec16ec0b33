// Fills the console tab's command tree from "AdbConfig.xml".
#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

class XmlToTreeView {
public:
    // Where each node keeps its tag (column 0); groups keep the empty text.
    static constexpr int TagRole = 0x0100 + 17; // Qt::UserRole + 17

    explicit XmlToTreeView(QTreeWidget *treeView)
        : treeView(treeView)
    {
    }

    // Reads the file and appends its groups and commands to the tree. Never fails: a file that cannot be
    // read or parsed is reported in a message box (no caption, no icon) and leaves the tree as it was.
    void LoadXmlFromFile(const QString &path);

    static QString TagOf(const QTreeWidgetItem *item);

private:
    QTreeWidget *treeView;
};
