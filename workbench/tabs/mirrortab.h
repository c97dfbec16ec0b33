// The tab "投屏": the mirroring presets and argument sets, and the mirroring starts (also the home tab's
// "快速投屏").
#pragma once

#include "ui_mirrortab.h"

#include <QList>
#include <QWidget>

#include <optional>

struct ScrcpyCommandItem; // mirroring.h
class WorkerSet;

class MirrorTab : public QWidget, public Ui::MirrorTab {
    Q_OBJECT
public:
    explicit MirrorTab(WorkerSet &workers, QWidget *parent = nullptr);

    // Load steps: the argument sets of scrcpy_args.json and the presets of scrcpy_list.json (program folder).
    void ScrcpyArgsRefresh();
    void LoadScrcpyListFromJson();

    void UpdateComboBox(const QStringList &entries);
    void UpdateListViewScrcpy(const QList<ScrcpyCommandItem> &items);
    QList<ScrcpyCommandItem> GetCheckedScrcpyItems() const;
    // Starts the mirroring program for the serial on a worker, with an argument text when given. Returns at once.
    void StartMirroring(const QString &serial, const std::optional<QString> &arguments);

private slots:
    void buttonScrcpyNew_Click();
    void btn_scrcpyargs_Click();
    void ListViewScrcpy_DoubleClick();

private:
    // Worker threads: start the program detached; its end is reported while the workbench runs.
    void RunScrcpy(const QString &serial);
    void RunScrcpyArgs(const QString &serial, const QString &arguments);
    void StartScrcpy(const QString &serial, const std::optional<QString> &arguments);

    WorkerSet &workers_;
    QMetaObject::Connection scrcpyDoubleClick_;
};
