// The floor for start-up: the least a Qt Widgets program does to show a main window of the same
// size, started the same way. With --text it also shows one line of text, which is what makes
// Qt load its fonts (fontconfig), a cost any window with a caption on a button pays. With --list
// it holds what the database window holds: a list and six buttons with captions.
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QStringListModel>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(447, 250);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        window.setCentralWidget(new QLabel(QStringLiteral("Bare"), &window));
    }
    QStringListModel rows(QStringList{QStringLiteral("DATABASE")});
    if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
        auto* client = new QWidget(&window);
        window.setCentralWidget(client);
        auto* list = new QListView(client);
        list->setGeometry(0, 0, 297, 277);
        list->setModel(&rows);
        for (int i = 0; i < 6; ++i) {
            auto* button = new QPushButton(QStringLiteral("Button %1").arg(i), client);
            button->setGeometry(312, 8 + 32 * i, 129, 25);
        }
    }
    window.show();
    return QApplication::exec();
}
