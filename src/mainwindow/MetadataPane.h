#pragma once
// The metadata pane: the page switch, the EXIF and IPTC lists with their
// button bars, the list events and the commands behind them. Every change is
// made in the preview's box and then written into the previewed file. The
// window places the pane, makes its title and tab strip and links it into the
// view splitter; the pane reaches the window through MetadataHost.
#include <QObject>
#include <QString>
#include <array>

class ImageBox;
class ImageCore;
class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QWidget;

// What the metadata pane needs of the window it sits in.
class MetadataHost {
public:
    // The box holding the previewed picture; the commands change its metadata.
    virtual ImageBox* metadataBox() const = 0;
    // The file the preview shows; empty while none is. Only it is written.
    virtual QString metadataFile() const = 0;
    // Links the pane beside the preview (or takes it out of the view) and lays the window out again.
    virtual void showMetadataBeside(bool show) = 0;
    virtual void setPanelText(const QString& key, const QString& text) = 0;
    // A hidden picture box of the pictured buttons, by name.
    virtual QLabel* pictureBox(const QString& name) const = 0;

protected:
    ~MetadataHost() = default;
};

class MetadataPane : public QObject {
    Q_OBJECT
public:
    explicit MetadataPane(MetadataHost* host);
    ~MetadataPane() override;

    QWidget* PicMetadata = nullptr;
    QLabel* lblMetadata = nullptr;
    QTabBar* tbsMetadata = nullptr;
    QTreeWidget* lvExif = nullptr;
    QTreeWidget* lvIPTC = nullptr;
    QWidget* picEXIFBar = nullptr;
    QWidget* picIPTCBar = nullptr;
    std::array<QPushButton*, 6> cmdEXIFBar{};
    std::array<QPushButton*, 5> cmdIPTCBar{};

    // The lists and the two bars in PicMetadata, under the title and the tab
    // strip the window made there.
    void subBuildMetadataPane();
    // Connects the tab strip, the bars and the list events. Runs once.
    void subWireMetadata();
    // The bars' buttons take their pictures from the window's picture boxes.
    void subAttachBarPictures();
    // The tab height the layout reads.
    int metadataTabHeight() const;

    // Shows the list of the chosen tab with its button bar.
    void tbsMetadata_Click();
    void cmdEXIFBar_Click(int index);
    void cmdIPTCBar_Click(int index);
    // The commands work on the previewed file only, through the preview's box.
    void subEditAttribute();
    void subAddExifAttribute();
    void subDeleteAttribute();
    void subClearAllAttributes();
    void subLoadIptcFile();
    void subSaveIptcFile();
    // The IPTC list dialogs hand back the whole list (and the urgency text).
    void subUpdateIPTC_Category(const QListWidget* lstSupCats, const QString& urgencyText);
    void subUpdateIPTC_Keywords(const QListWidget* lstKeywords);
    // True when the box holds the image of the previewed file: only then is the file written.
    bool fncMetadataTargetReady() const;
    // After a dialog: true when the preview still shows target; else says that
    // nothing was changed.
    bool fncStillShowing(const QString& target) const;

    // The pane in the view when the file's kind has EXIF or IPTC, else out of it.
    void subShowMetadataPane(bool exifCapable, bool iptcCapable);
    // Both lists emptied, before another file is loaded.
    void subClearLists();
    // After a load: the lists of shownPath's kind filled from box (tagged with
    // the previewed file), their tab chosen, and the status panel naming what
    // the file holds. shownPath is the file the preview was asked to show.
    void subShowFileMetadata(ImageCore* box, const QString& shownPath);

private:
    MetadataHost* host_;
};
