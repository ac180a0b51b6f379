/*
 * Builds the about box in the constructor in two passes: first the widgets and their layout, then
 * the texts, which come from the build's constants. The link label and the picture are separate
 * click sources that both end in OpenWebSite, which passes the address and this dialog to the
 * shell opener. Painting lays a gradient under the child widgets, which Qt draws afterwards.
 */
#include "foundation/frmAbout.h"

#include "controls/Hyperlink.h"
#include "controls/PicturedButtons.h"
#include "foundation/ShellOpen.h"

#include "AppInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The picture beside the texts; a click opens the web site.
class ClickablePicture : public QLabel {
public:
    // May stay unset; the release handler tests it because calling an empty std::function throws.
    std::function<void()> onClick;
    using QLabel::QLabel;

protected:
    // Acts on release, not press, and only inside the label, so dragging off the picture before
    // letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

} // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About " APP_TITLE));

    // Parented to the dialog, which deletes them. Selectable text lets a user copy the version
    // into a message.
    const auto makeLabel = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    lblTitle = makeLabel("lblTitle");
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    // Scaled from the default font: 9 points become 13.5, and the floating-point size keeps the
    // half.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    lblTitle->setFont(titleFont);
    lblEdition = makeLabel("lblEdition");
    lblVersion = makeLabel("lblVersion");
    lblDescription = makeLabel("lblDescription");
    lblTrademark = makeLabel("lblTrademark");
    lblCompany = makeLabel("lblCompany");
    lblCopyright = makeLabel("lblCopyright");

    lblDrumlin = new Hyperlink(this);
    lblDrumlin->setObjectName(QStringLiteral("lblDrumlin"));
    lblDrumlin->setBackColor(0xFFFFFF);
    // Shows just the host part of the address; the click still opens the whole of it.
    lblDrumlin->setCaption(QUrl(WebSiteAddress()).host());
    lblDrumlin->setFixedHeight(lblDrumlin->fontMetrics().height() + 4);
    lblDrumlin->setCursor(Qt::PointingHandCursor);
    connect(lblDrumlin, &Hyperlink::Click, this, &frmAbout::OpenWebSite);

    auto* picture = new ClickablePicture(this);
    picture->setObjectName(QStringLiteral("Image1"));
    // Fits the icon into 48 by 48 without distortion: 64 by 32 would become 48 by 24.
    picture->setPixmap(
        controlIcon(QStringLiteral("picBrowseAbout")).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setCursor(Qt::PointingHandCursor);
    picture->setToolTip(WebSiteAddress());
    // Capturing this is sound because the picture is a child and cannot outlive the dialog.
    picture->onClick = [this] { OpenWebSite(); };
    Image1 = picture;

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // The list order is the order from top to bottom. The casts give the braced list one element
    // type.
    auto* texts = new QVBoxLayout;
    for (QWidget* w :
         {static_cast<QWidget*>(lblTitle), static_cast<QWidget*>(lblEdition), static_cast<QWidget*>(lblVersion),
          static_cast<QWidget*>(lblDescription), static_cast<QWidget*>(lblTrademark), static_cast<QWidget*>(lblCompany),
          static_cast<QWidget*>(lblCopyright), static_cast<QWidget*>(lblDrumlin)})
        texts->addWidget(w);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addStretch();
    outer->addLayout(buttons);
    setMinimumWidth(360);

    // Filled in the order title, edition, version, description, trademark, company, copyright.
    lblTitle->setText(QStringLiteral(APP_TITLE));
    lblEdition->setText(QStringLiteral(APP_COMMENTS));
    // Each arg call fills the lowest marker left, so 2, 5 and 13 give "Version 2.5.13".
    lblVersion->setText(
        QStringLiteral("Version %1.%2.%3").arg(APP_VERSION_MAJOR).arg(APP_VERSION_MINOR).arg(APP_VERSION_REVISION));
    lblDescription->setText(QStringLiteral(APP_DESCRIPTION));
    lblTrademark->setText(QStringLiteral(APP_TRADEMARK));
    lblCompany->setText(QStringLiteral(APP_COMPANY));
    lblCopyright->setText(QStringLiteral(APP_COPYRIGHT));
}

frmAbout::~frmAbout() = default;

QString frmAbout::WebSiteAddress() { return QStringLiteral(APP_HOME_URL); }

void frmAbout::OpenWebSite() { fncOpenWithShellReported(WebSiteAddress(), this); }

void frmAbout::paintEvent(QPaintEvent* event)
{
    // The background picture: white fading into a light blue toward the foot.
    QPainter p(this);
    // The end point follows the current height, so the fade always spans the whole dialog after a
    // resize.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(1.0, QColor(0xD8, 0xE4, 0xF4));
    p.fillRect(rect(), g);
    QDialog::paintEvent(event);
}
