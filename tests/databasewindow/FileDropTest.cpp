// Files dropped from a file manager: which drops are taken, and the exact bytes of each path,
// through real drag-and-drop events.
#include "databasewindow/FileDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include <optional>
#include <string>
#include <vector>

using namespace tessaryn;

using Paths = std::vector<std::string>;

namespace {

std::unique_ptr<QMimeData> UriList(const QByteArray& list) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("text/uri-list"), list);
    return mime;
}

// A widget that takes drops, recording what it was handed.
struct DropFixture {
    QWidget widget;
    std::vector<Paths> appended;
    FileDropTarget* target;

    DropFixture()
        : target(new FileDropTarget(widget,
                                    [this](const Paths& paths) { appended.push_back(paths); })) {
        widget.resize(200, 200);
    }

    // Enter, move and drop, as the window system delivers them; returns whether the drop
    // cursor said yes, and the action the target chose.
    std::pair<bool, Qt::DropAction> Drop(const QMimeData& mime,
                                         Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction |
                                                                   Qt::LinkAction,
                                         Qt::KeyboardModifiers held = Qt::NoModifier) {
        const QPointF at(50, 50);
        QDragEnterEvent enter(at.toPoint(), offered, &mime, Qt::LeftButton, held);
        QApplication::sendEvent(&widget, &enter);
        QDragMoveEvent move(at.toPoint(), offered, &mime, Qt::LeftButton, held);
        QApplication::sendEvent(&widget, &move);
        QDropEvent drop(at, offered, &mime, Qt::LeftButton, held);
        QApplication::sendEvent(&widget, &drop);
        if (enter.isAccepted() != drop.isAccepted() || move.isAccepted() != drop.isAccepted()) {
            qWarning("enter, move and drop disagree");
            return {false, Qt::IgnoreAction};
        }
        return {drop.isAccepted(), drop.dropAction()};
    }
};

} // namespace

class FileDropTest : public QObject {
    Q_OBJECT

private slots:
    void localPathsOf_data();
    void localPathsOf();
    void droppedFilesAreAppendedInOrderAsCopies();
    void nonUtf8NameArrivesByteForByte_data();
    void nonUtf8NameArrivesByteForByte();
    void refusedDropsAppendNothing_data();
    void refusedDropsAppendNothing();
};

void FileDropTest::localPathsOf_data() {
    QTest::addColumn<QByteArray>("uriList");
    QTest::addColumn<std::optional<Paths>>("expected");
    const std::optional<Paths> refused;
    QTest::newRow("one file") << QByteArray("file:///home/ann/a.txt\r\n")
                              << std::optional<Paths>(Paths{"/home/ann/a.txt"});
    QTest::newRow("files and a folder, in order")
        << QByteArray("file:///z/last.txt\r\nfile:///a/first%20one.txt\r\nfile:///m/folder\r\n")
        << std::optional<Paths>(Paths{"/z/last.txt", "/a/first one.txt", "/m/folder"});
    QTest::newRow("UTF-8 name") << QByteArray("file:///m/Gr%C3%BC%C3%9Fe.mp3\r\n")
                                << std::optional<Paths>(Paths{"/m/Grüße.mp3"});
    QTest::newRow("Latin-1 name, not UTF-8")
        << QByteArray("file:///m/caf%E9.txt") << std::optional<Paths>(Paths{"/m/caf\xe9.txt"});
    QTest::newRow("reserved characters")
        << QByteArray("file:///x/a%23b%3Fc%25d%0A.txt\r\n")
        << std::optional<Paths>(Paths{std::string("/x/a#b?c%d\n.txt")});
    QTest::newRow("localhost, comments and a bare LF")
        << QByteArray("# from a file manager\r\nfile://localhost/etc/hosts\nfile:///tmp\r\n")
        << std::optional<Paths>(Paths{"/etc/hosts", "/tmp"});
    QTest::newRow("web address") << QByteArray("https://example.org/a.txt\r\n") << refused;
    QTest::newRow("a file beside a web address")
        << QByteArray("file:///a.txt\r\nhttp://example.org/b.txt\r\n") << refused;
    QTest::newRow("file on another host") << QByteArray("file://nas/share/a.txt\r\n") << refused;
    QTest::newRow("with a query") << QByteArray("file:///a.txt?x=1\r\n") << refused;
    QTest::newRow("no URL at all") << QByteArray("\r\n# nothing\r\n") << refused;
}

void FileDropTest::localPathsOf() {
    QFETCH(QByteArray, uriList);
    QFETCH(std::optional<Paths>, expected);
    QCOMPARE(FileDropTarget::LocalPathsOf(*UriList(uriList)), expected);
}

void FileDropTest::droppedFilesAreAppendedInOrderAsCopies() {
    DropFixture fixture;
    const auto mime = UriList("file:///b/2.txt\r\nfile:///a/1.txt\r\n");

    // Shift asks for a move; a move would let the file manager delete the files it handed over.
    const auto [accepted, action] =
        fixture.Drop(*mime, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::ShiftModifier);

    QVERIFY(accepted);
    QCOMPARE(action, Qt::CopyAction);
    QCOMPARE(fixture.appended, std::vector<Paths>{(Paths{"/b/2.txt", "/a/1.txt"})});

    // A source that offers only links is still taken, as a link.
    const auto [linked, linkAction] = fixture.Drop(*mime, Qt::LinkAction);
    QVERIFY(linked);
    QCOMPARE(linkAction, Qt::LinkAction);
    QCOMPARE(fixture.appended.size(), 2u);
}

// Both ways a file manager hands over a name: as uri-list bytes (GTK) and as QUrl objects
// (a Qt file manager), whose uri-list Qt then writes itself.
void FileDropTest::nonUtf8NameArrivesByteForByte_data() {
    QTest::addColumn<bool>("asQUrls");
    QTest::newRow("uri-list bytes") << false;
    QTest::newRow("QUrl objects") << true;
}

void FileDropTest::nonUtf8NameArrivesByteForByte() {
    QFETCH(bool, asQUrls);
    const QByteArray encoded("file:///home/ann/Caf%E9%20%FF%80.txt");
    QMimeData mime;
    if (asQUrls) {
        mime.setUrls({QUrl::fromEncoded(encoded)});
    } else {
        mime.setData(QStringLiteral("text/uri-list"), encoded + "\r\n");
    }
    DropFixture fixture;

    QVERIFY(fixture.Drop(mime).first);

    QCOMPARE(fixture.appended,
             std::vector<Paths>{Paths{std::string("/home/ann/Caf\xe9 \xff\x80.txt")}});
}

void FileDropTest::refusedDropsAppendNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("web address") << "http";
    QTest::newRow("plain text") << "text";
    QTest::newRow("while not allowed") << "busy";
    QTest::newRow("only a move offered") << "move";
}

void FileDropTest::refusedDropsAppendNothing() {
    QFETCH(QString, kind);
    DropFixture fixture;
    QMimeData mime;
    Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    if (kind == QLatin1String("http")) {
        mime.setUrls({QUrl(QStringLiteral("http://example.org/a.txt"))});
    } else if (kind == QLatin1String("text")) {
        mime.setText(QStringLiteral("/home/ann/a.txt"));
    } else {
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/ann/a.txt"))});
        if (kind == QLatin1String("busy")) {
            fixture.target->SetAllowed([] { return false; });
        } else {
            offered = Qt::MoveAction;
        }
    }

    QVERIFY(!fixture.Drop(mime, offered).first);
    QVERIFY(fixture.appended.empty());
}

QTEST_MAIN(FileDropTest)
#include "FileDropTest.moc"
