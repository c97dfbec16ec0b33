/*
 * Sets up the bottom row: colours its labels, makes two labels into links that open the community
 * and feedback pages in the desktop browser, and passes the device list's chosen entry to
 * CliboxHelperClass as the current device. ClickableLabel supplies the clicked signal the links
 * are connected to.
 */
#include "bottomrow.h"

#include "cliboxhelperclass.h"
#include "forms.h"
#include "launchers.h"
#include "platform/dialogs.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace {

void OpenPage(QWidget *owner, const QUrl &address)
{
    // When the page cannot be opened, an error box owned by the widget shows the address.
    if (!QDesktopServices::openUrl(address))
        platform::ShowMessage(QStringLiteral("无法打开网页: ") + address.toString(), QStringLiteral("错误"),
                              platform::MsgButtons::OK, platform::MsgIcon::Error, owner);
}

} // namespace

void ClickableLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // clicked fires only when the left button is released inside the label, so a press dragged
    // outside and released there opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

BottomRow::BottomRow(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    SetTextColour(label_zone, Qt::red);
    SetTextColour(labelAdbpri, Qt::blue);
    for (ClickableLabel *link : {label3, label1}) {
        SetTextColour(link, Qt::blue, true);
        link->setCursor(Qt::PointingHandCursor);
    }
    SetTextColour(labelVersion, Qt::blue, true);

    connect(tsc2_ConnectedDevices, &QComboBox::currentIndexChanged, this,
            &BottomRow::Tsc_ConnectedDevices_SelectedIndexChanged);
    connect(label3, &ClickableLabel::clicked, this, &BottomRow::label3_Click);
    connect(label1, &ClickableLabel::clicked, this, &BottomRow::label1_Click);
}

void BottomRow::Tsc_ConnectedDevices_SelectedIndexChanged()
{
    const int index = tsc2_ConnectedDevices->currentIndex();
    if (index < 0)
        return; // the list was emptied: no device was chosen, the current one stays
    CliboxHelperClass::SetCurrentDevice(tsc2_ConnectedDevices->itemText(index));
}

void BottomRow::label3_Click()
{
    OpenPage(this, launchers::CommunityAddress());
}

void BottomRow::label1_Click()
{
    OpenPage(this, launchers::FeedbackAddress());
}
