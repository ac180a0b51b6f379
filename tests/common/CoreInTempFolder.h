#pragma once
// An engine core whose work files go to a temporary folder of the test's own,
// for tests that write pages and look at what the folder holds afterwards.
#include "engine/ImageCore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class CoreInTempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        core.setWorkFolder(dir.path());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    ImageCore core;
};
