/*
 * Turns a parsed command-tree file into tree items: each group becomes a top-level item and each
 * command its child, with the command's tag stored under TagRole.
 */
#include "ui/xmltotreeview.h"

#include "domain/commandtree.h"
#include "platform/dialogs.h"

#include <QTreeWidget>

// The header spells the role as a number; this keeps it equal to Qt::UserRole + 17.
static_assert(XmlToTreeView::TagRole == Qt::UserRole + 17);

void XmlToTreeView::LoadXmlFromFile(const QString &path)
{
    const CommandTreeFile file = ReadCommandTree(path);
    if (!file.Ok()) {
        platform::ShowMessage(QStringLiteral("更新xml时发生错误: ") + file.Error);
        return;
    }
    for (const CommandTreeGroup &group : file.Groups) {
        auto *groupNode = new QTreeWidgetItem(QStringList{group.Name});
        groupNode->setData(0, TagRole, QString());
        for (const CommandTreeNode &command : group.Commands) {
            auto *commandNode = new QTreeWidgetItem(groupNode, QStringList{command.Name});
            commandNode->setData(0, TagRole, command.Tag);
        }
        treeView->addTopLevelItem(groupNode);
    }
}

QString XmlToTreeView::TagOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, TagRole).toString() : QString();
}
