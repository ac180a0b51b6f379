#pragma once
// The about box: who and what the application is, from the build's version
// information, with the maker's web site behind a link label and a picture.
#include <QDialog>

class Hyperlink;
class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // The address the link label and the picture open.
    static QString WebSiteAddress();

    QLabel* lblTitle = nullptr;
    QLabel* lblEdition = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblTrademark = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* lblCopyright = nullptr;
    Hyperlink* lblDrumlin = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* cmdOK = nullptr;

public Q_SLOTS:
    void OpenWebSite();

protected:
    void paintEvent(QPaintEvent* event) override;
};
