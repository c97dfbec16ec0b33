// The row under the tabs: the device list, the operator province, the adb rights and the two web links.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// A label that reports clicks (the two link labels).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

#include "ui_bottomrow.h"

class BottomRow : public QWidget, public Ui::BottomRow {
    Q_OBJECT
public:
    explicit BottomRow(QWidget *parent = nullptr);

    // What the other tabs show here (UI thread).
    void ShowDevices(const QStringList &serials); // the device list, its first entry chosen
    void ShowAdbRights(const QString &text);
    void ShowZone(const QString &text);

private slots:
    void Tsc_ConnectedDevices_SelectedIndexChanged();
    void label3_Click();
    void label1_Click();
};
