// Files dropped from a file manager: which drops are taken, and the exact bytes of each path,
// through real drag-and-drop events.
#include "databasewindow/FileDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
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
        : target(new FileDropTarget(widget, [this](ChunkedEntries paths) {
              Paths each;
              for (std::size_t i = 0; i < paths.Count(); ++i) {
                  each.emplace_back(paths.EntryAt(i));
              }
              appended.push_back(each);
          })) {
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
    void everyDragIsReadAnew();
    void longListsLandWholeOrNotAtAll_data();
    void longListsLandWholeOrNotAtAll();
    void pathsOfManyChunksComeInOrderWithTheRoomAsked_data();
    void pathsOfManyChunksComeInOrderWithTheRoomAsked();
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
    // Plain URLs are read without QUrl; these are the edges where a reading of its own could
    // part from QUrl's tolerant one.
    const auto one = [](const char* path) { return std::optional<Paths>(Paths{path}); };
    QTest::newRow("escaped letters, either case")
        << QByteArray("file:///a/%41%62c%c3%bC\r\n") << one("/a/Abc\xc3\xbc");
    QTest::newRow("escaped slash and percent")
        << QByteArray("file:///a%2Fb/100%25") << one("/a/b/100%");
    QTest::newRow("scheme and host in capitals") << QByteArray("FILE://LocalHost/a") << one("/a");
    QTest::newRow("no authority") << QByteArray("file:/a/b") << one("/a/b");
    QTest::newRow("a lone percent") << QByteArray("file:///a%/b%G1/c%4") << one("/a%/b%G1/c%4");
    QTest::newRow("a raw space and brackets") << QByteArray("file:///a b/[c]") << one("/a b/[c]");
    QTest::newRow("raw UTF-8") << QByteArray("file:///m/Gr\xc3\xbc\xc3\x9f")
                               << one("/m/Gr\xc3\xbc\xc3\x9f");
    QTest::newRow("dot segments kept") << QByteArray("file:///a/./b/../c") << one("/a/./b/../c");
    QTest::newRow("sub-delimiters")
        << QByteArray("file:///a!$&'()*+,;=:@~_-.z") << one("/a!$&'()*+,;=:@~_-.z");
    QTest::newRow("user at localhost") << QByteArray("file://ann@localhost/a") << one("/a");
    QTest::newRow("tab around the URL") << QByteArray("\tfile:///a\t\r\n") << one("/a");
    QTest::newRow("with a fragment") << QByteArray("file:///a.txt#x\r\n") << refused;
    QTest::newRow("relative path") << QByteArray("file:a.txt\r\n") << refused;
    QTest::newRow("host and port") << QByteArray("file://localhost:80/a\r\n") << one("/a");
    QTest::newRow("empty host, no path") << QByteArray("file://\r\n") << refused;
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

// The paths are read once a drag, when it enters: a later drag brings its own, even in the same
// data object (a drag source may reuse it), and a drag that left drops nothing of its own.
void FileDropTest::everyDragIsReadAnew() {
    DropFixture fixture;
    const auto mime = UriList("file:///first.txt\r\n");
    QVERIFY(fixture.Drop(*mime).first);
    mime->setData(QStringLiteral("text/uri-list"), "file:///second.txt\r\nfile:///third.txt\r\n");
    QVERIFY(fixture.Drop(*mime).first);
    mime->setData(QStringLiteral("text/uri-list"), "https://example.org/a.txt\r\n");
    QVERIFY(!fixture.Drop(*mime).first);
    QCOMPARE(fixture.appended,
             (std::vector<Paths>{Paths{"/first.txt"}, Paths{"/second.txt", "/third.txt"}}));
}

// A list of thousands of files, long enough to be read beside the window's thread: all of it
// arrives, in order, or (one URL in it not a local file) none of it, however soon the drop
// comes after the drag entered; the drop says which.
void FileDropTest::longListsLandWholeOrNotAtAll_data() {
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<bool>("movedFirst");
    QTest::newRow("files, dropped at once") << QByteArray("file:///z/last") << false;
    QTest::newRow("files, moved over first") << QByteArray("file:///z/last") << true;
    QTest::newRow("a web address last, dropped at once")
        << QByteArray("https://example.org/a") << false;
    QTest::newRow("a web address last, moved over first")
        << QByteArray("https://example.org/a") << true;
}

void FileDropTest::longListsLandWholeOrNotAtAll() {
    QFETCH(QByteArray, last);
    QFETCH(bool, movedFirst);
    constexpr int kFiles = 5000;
    QByteArray list;
    Paths expected;
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray name = "/folder%20" + QByteArray::number(i % 7) + "/file-" +
                                QByteArray::number(kFiles - i) + ".txt";
        list += "file://" + name + "\r\n";
        expected.push_back(QByteArray::fromPercentEncoding(name).toStdString());
    }
    list += last + "\r\n";
    expected.push_back("/z/last");
    QVERIFY(list.size() > FileDropTarget::kReadAtOnceBytes);
    const auto mime = UriList(list);
    const bool local = last.startsWith("file:");

    DropFixture fixture;
    const QPoint at(50, 50);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&fixture.widget, &enter);
    if (movedFirst) {
        // Moves until the reading has ended: from then on the cursor says what the drop does.
        QElapsedTimer waited;
        waited.start();
        bool accepted = true;
        while (waited.elapsed() < (local ? 100 : 5000)) {
            QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&fixture.widget, &move);
            accepted = move.isAccepted();
            if (!local && !accepted) {
                break;
            }
            QTest::qWait(5);
        }
        QCOMPARE(accepted, local);
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&fixture.widget, &drop);

    QCOMPARE(drop.isAccepted(), local);
    QCOMPARE(fixture.appended, local ? std::vector<Paths>{expected} : std::vector<Paths>{});
}

// Lists of more paths than one chunk holds: every path arrives once and in order, whether
// a chunk ends before it or on it, and the last chunk has the room that was asked for, for the
// rest of a chunk the drop lands in.
void FileDropTest::pathsOfManyChunksComeInOrderWithTheRoomAsked_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<qsizetype>("room");
    QTest::newRow("three chunks' worth, no room asked") << 110000 << qsizetype{0};
    QTest::newRow("three chunks' worth, a chunk's room asked")
        << 110000 << static_cast<qsizetype>(ChunkedEntries::kChunkBytes);
    QTest::newRow("a few paths, a chunk's room asked")
        << 3 << static_cast<qsizetype>(ChunkedEntries::kChunkBytes);
}

void FileDropTest::pathsOfManyChunksComeInOrderWithTheRoomAsked() {
    QFETCH(int, files);
    QFETCH(qsizetype, room);
    std::string list;
    Paths expected;
    for (int i = 0; i < files; ++i) {
        const std::string name = "/music/folder-" + std::to_string(i % 97) +
                                 "/a%20rather%20long%20name%20for%20file%20number-" +
                                 std::to_string(i) + ".flac";
        list += "file://" + name + "\r\n";
        expected.push_back(
            QByteArray::fromPercentEncoding(QByteArray::fromStdString(name)).toStdString());
    }
    const std::optional<ChunkedEntries> read =
        FileDropTarget::ReadLocalPaths(list, static_cast<std::size_t>(room));
    QVERIFY(read.has_value());
    QCOMPARE(read->ToVector(), expected);
    if (files > 100000) {
        QVERIFY(read->ChunkCount() > 1);
    }
    const EntryChunk& last = read->ChunkAt(read->ChunkCount() - 1);
    QVERIFY(last.Capacity() - last.Bytes() >= static_cast<std::size_t>(room));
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
