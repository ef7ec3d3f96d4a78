#include "AppFolder.h"
#include "TestPlatform.h"

#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QDir>
#include <QtTest>

using namespace tessaryn;
using namespace tessaryn::test;

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void plainStartShowsOnlyTheMainWindow();
};

void MainWindowTest::plainStartShowsOnlyTheMainWindow() {
    AppFolder folder;
    TestPlatform platform;
    platform.context.folder = folder.Path();
    frmMain window(platform.Get());
    window.Load();

    QVERIFY(window.isVisible());
    QCOMPARE(window.DatabaseWindow(), nullptr);
    QCOMPARE(folder.HandOffFileBytes(), QByteArray("\r\n"));
    QVERIFY(QDir(folder.DatabasesPath()).exists());
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
