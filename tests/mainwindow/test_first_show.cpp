// The window is drawn before the saved last folder, a large one, is listed:
// told by what the list holds when the window is first painted, not by a clock.
#include "engine/AppPaths.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "platform/FolderTreeview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The rows the folder list held when a widget of the window was first painted.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, const QTreeWidget* list) : window_(window), list_(list)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool painted() const { return rows_ >= 0; }
    int rows() const { return rows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (rows_ < 0 && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_)
            rows_ = list_->topLevelItemCount();
        return false;
    }

private:
    QPointer<QWidget> window_;
    const QTreeWidget* list_;
    int rows_ = -1;
};

} // namespace

TEST(FirstShow, TheWindowIsPaintedBeforeALargeLastFolderIsListed)
{
    constexpr int kFiles = 400;
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    QImage small(48, 32, QImage::Format_RGB32);
    small.fill(qRgb(40, 120, 200));
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(small.save(photos.filePath(QStringLiteral("p%1.png").arg(i, 4, 10, QLatin1Char('0')))));
    SettingsRecordType settings = DefaultSettings();
    settings.LastFolder.Path = photos.path();
    {
        QFile f(AppPath() + QStringLiteral("/zeraduvir.settings"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SettingsToBytes(settings));
    }

    auto w = std::make_unique<frmMain>();
    ASSERT_FALSE(w->refused());
    FirstPaint first(w.get(), w->folderPane()->lvFolder);
    w->resize(1024, 700);
    w->show();
    // Not a measure of speed: a listing that never ends fails here instead of hanging.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w->folderPane()->lvFolder->topLevelItemCount() == kFiles && w->basketPane()->pbQueue->isHidden();
        },
        300000));
    ASSERT_TRUE(first.painted());
    EXPECT_LT(first.rows(), kFiles) << "the whole folder was listed before the window was first painted";
    EXPECT_EQ(w->folderPane()->ftvBrowse->SelectedFolder(), photos.path());
    w->close();
}
