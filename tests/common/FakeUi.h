#pragma once
// A UiService for tests: records every message box and dialog, answers from a
// queue, and never waits for a person.
#include "platform/UiService.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

struct RecordedMessage {
    QString prompt;
    int style = 0;
    QString title;
    QWidget* parent = nullptr;
};

class FakeUi : public UiService {
public:
    std::vector<RecordedMessage> messages;
    std::deque<int> answers;               // answers for the next message boxes; empty: the default button
    std::function<int(QDialog*)> onDialog; // runs a modal dialog; unset: records it and rejects
    std::function<void(const RecordedMessage&)> onMessage; // sees each message box as it is shown
    QStringList dialogs;                   // objectName or class name of every dialog run
    std::vector<QUrl> openedUrls;
    bool openUrlResult = true;

    int messageBox(QWidget*, const QString& prompt, int style, const QString& title) override;
    int execDialog(QDialog* dialog) override;
    bool openUrl(const QUrl& url) override;

    void clear();
};

// The fake installed by the test main for every test; cleared before each test.
FakeUi& fakeUi();
// A fresh temporary program folder for this test (the test main sets one per test).
QString testProgramFolder();
