#include "WindowDriver.h"

#include "core/FreedMemory.h"
#include "databasewindow/EntryListModel.h"
#include "databasewindow/frmDTB.h"
#include "mainwindow/frmMain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListView>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>

namespace tessaryn::bench {

namespace {

class PaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void UseOffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

void WaitForPaint(QWidget& widget) {
    PaintWatch watch;
    widget.installEventFilter(&watch);
    while (!watch.painted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    widget.removeEventFilter(&watch);
}

CommandLineStart::CommandLineStart(const std::string& appFolder, const std::string& database) {
    MapLargeBlocksApart(); // as the program's main() does
    platform_.context.folder = appFolder;
    platform_.context.commandLine = database;
    main_ = std::make_unique<frmMain>(platform_.Get());
    main_->Load();
    if (main_->DatabaseWindow() == nullptr || !main_->DatabaseWindow()->isVisible()) {
        std::fprintf(stderr, "the database window did not open for %s\n", database.c_str());
        std::exit(2);
    }
}

CommandLineStart::~CommandLineStart() = default;

void CommandLineStart::WaitForListPaint() {
    // Showing only asks for an expose; the first paint comes from the event loop, so the
    // filter can go on after the window was shown.
    WaitForPaint(
        *main_->DatabaseWindow()->findChild<QListView*>(QStringLiteral("List1"))->viewport());
}

void CommandLineStart::WaitForFullLayout() {
    QListView& list = *main_->DatabaseWindow()->findChild<QListView*>(QStringLiteral("List1"));
    const int rows = list.model()->rowCount();
    // Scrolled by items, the bar's range plus one page is the number of rows placed.
    while (list.verticalScrollBar()->maximum() + list.verticalScrollBar()->pageStep() < rows) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void CommandLineStart::WaitForEntries(std::size_t count) {
    while (main_->DatabaseWindow()->Entries().Count() < count) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace tessaryn::bench
