// The floor for start-up: the least a Qt Widgets program does to show a main window of the same
// size, started the same way. With --text it also shows one line of text, which is what makes
// Qt load its fonts (fontconfig), a cost any window with a caption on a button pays.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(447, 250);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        window.setCentralWidget(new QLabel(QStringLiteral("Bare"), &window));
    }
    window.show();
    return QApplication::exec();
}
