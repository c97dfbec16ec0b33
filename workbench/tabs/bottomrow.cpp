/*
 * Builds the row under the tabs and reacts to its controls. The device combo box is filled from a
 * list of serials, and choosing an entry makes that serial the current device through
 * CliboxHelperClass. The two link labels open addresses from launchers through the desktop's URL
 * handler, and an error box appears when that handler refuses. ClickableLabel turns a left-button
 * release into a clicked signal.
 */
#include "tabs/bottomrow.h"

#include "domain/launchers.h"
#include "platform/dialogs.h"
#include "shell/cliboxhelperclass.h"
#include "ui/forms.h"
#include "ui/handlers.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace {

void OpenPage(QWidget *owner, const QUrl &address)
{
    // openUrl returns false when no handler accepts the address, so that is the only failure shown
    // here.
    if (!QDesktopServices::openUrl(address))
        handlers::ShowError(owner, QStringLiteral("无法打开网页: ") + address.toString());
}

} // namespace

void ClickableLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // Only a left-button release that ends inside the label counts, so pressing and dragging off
    // the label does not open a page.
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

void BottomRow::ShowDevices(const QStringList &serials)
{
    // clear() reports index -1, which the selection handler ignores. The previous current device
    // therefore stays set until a new entry is chosen.
    tsc2_ConnectedDevices->clear();
    tsc2_ConnectedDevices->addItems(serials);
    if (!serials.isEmpty())
        tsc2_ConnectedDevices->setCurrentIndex(0);
}

void BottomRow::ShowAdbRights(const QString &text)
{
    labelAdbpri->setText(text);
}

void BottomRow::ShowZone(const QString &text)
{
    label_zone->setText(text);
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
